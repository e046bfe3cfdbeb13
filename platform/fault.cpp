/*
 * Ends the process on a floating-point fault: a registered record's text for that kind goes to
 * standard output, then the fault's lines to standard error, by bare write calls that bypass
 * stream buffers.
 */
#include "platform/fault.h"

#include <cerrno>
#include <unistd.h>

namespace {

const fault_record* volatile pending = nullptr;

void put(int fd, const char* text)
{
    const char* end = text;
    while (*end)
        ++end;
    while (text < end) {
        ssize_t n = write(fd, text, static_cast<size_t>(end - text));
        if (n < 0 && errno == EINTR)
            continue;
        // Gives up on the remaining text, so a failed output cannot keep fp_fault from exiting.
        if (n <= 0)
            return;
        text += n;
    }
}

} // namespace

void fp_fault(fp_kind kind)
{
    const char* line = "Floating point error: Domain.\n";
    if (kind == fp_kind::divide)
        line = "Floating point error: Divide by 0.\n";
    else if (kind == fp_kind::overflow)
        line = "Floating point error: Overflow.\n";
    const fault_record* record = pending;
    if (record && record->text[static_cast<int>(kind)])
        put(STDOUT_FILENO, record->text[static_cast<int>(kind)]);
    put(STDERR_FILENO, line);
    put(STDERR_FILENO, "Abnormal program termination\n");
    _exit(3);
}

void fp_fault_record(const fault_record* record)
{
    // Only the pointer is kept, so the record must outlive its registration; null clears it.
    pending = record;
}

void fp_check(unsigned flags)
{
    // fp_fault never returns, so the first match decides: invalid with overflow reports Domain.
    if (flags & fp_invalid)
        fp_fault(fp_kind::domain);
    if (flags & fp_divide_by_zero)
        fp_fault(fp_kind::divide);
    if (flags & fp_overflow)
        fp_fault(fp_kind::overflow);
}
