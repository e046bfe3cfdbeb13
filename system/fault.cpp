/*
 * A fault ends here in messages and status 3, unless a diversion or handler leaves fp_fault first.
 * The record gives the text for standard output and the note tells where the run stood. Only their
 * pointers are stored, so what they point at has to stay alive until replaced. Text goes out by
 * write(2) without stdio, since a trap can bring control here in signal context.
 */
#include "real/fault.h"

#include <cerrno>
#include <unistd.h>

#include "output.h"

namespace {

const fault_record* volatile pending = nullptr;
const fault_note* volatile noted = nullptr;
fp_handler handler = nullptr;
thread_local void (*diverted)(fp_kind) = nullptr;

void put_n(int fd, const char* text, std::size_t length)
{
    const char* end = text + length;
    while (text < end) {
        ssize_t n = write(fd, text, static_cast<size_t>(end - text));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write goes on from where it stopped; any failure but an interrupt drops the
        // rest.
        if (n <= 0)
            return;
        text += n;
    }
}

void put(int fd, const char* text)
{
    const char* end = text;
    while (*end)
        ++end;
    put_n(fd, text, static_cast<std::size_t>(end - text));
}

// The note's own writers hand their pieces here, the descriptor in `out`.
void put_to(void* out, const char* text, std::size_t length)
{
    put_n(*static_cast<const int*>(out), text, length);
}

// The note's words, for the kind k.
void put_note(int fd, const fault_note* note, int k)
{
    if (note->lead_words)
        note->lead_words(note->context, put_to, &fd);
    else
        put(fd, note->lead);
    // The index is read through its pointer at the time of the fault: with a count of 3, 0 to 2
    // name an item and take inside[k], while 3 takes outside[k].
    if ((note->items || note->item_words) && note->at && *note->at < note->count) {
        if (note->item_words)
            note->item_words(*note->at, put_to, &fd);
        else
            put(fd, note->items[*note->at]);
        if (note->steps && note->step_at && *note->step_at < note->step_count)
            put(fd, note->steps[*note->step_at]);
        put(fd, note->inside[k]);
    } else {
        put(fd, note->outside[k]);
    }
}

} // namespace

void fp_fault(fp_kind kind)
{
    // The diversion belongs to this thread, the handler to all; one that returns falls through to
    // the next step.
    if (diverted)
        diverted(kind);
    if (handler)
        handler(kind);
    const char* line = "Floating point error: Domain.\n";
    if (kind == fp_kind::divide)
        line = "Floating point error: Divide by 0.\n";
    else if (kind == fp_kind::overflow)
        line = "Floating point error: Overflow.\n";
    const int k = static_cast<int>(kind);
    const fault_record* record = pending;
    const fault_note* note = noted;
    // The lines written before the fault come first, in their order.
    output_hand_over_at_fault();
    if (record && record->text[k]) {
        put(STDOUT_FILENO, record->text[k]);
        // A null tail means the text is complete alone; otherwise the note's words stand between
        // the two.
        if (record->tail[k]) {
            if (note)
                put_note(STDOUT_FILENO, note, k);
            put(STDOUT_FILENO, record->tail[k]);
        }
    }
    if (note) {
        put(STDERR_FILENO, note->head);
        put_note(STDERR_FILENO, note, k);
        put(STDERR_FILENO, "\n");
    }
    put(STDERR_FILENO, line);
    put(STDERR_FILENO, "Abnormal program termination\n");
    // _exit runs no atexit handlers and flushes no stdio, so the held lines had to go out above.
    _exit(3);
}

void fp_fault_divert(void (*to)(fp_kind))
{
    diverted = to;
}

void fp_fault_record(const fault_record* record)
{
    pending = record;
}

fp_handler fp_fault_handler(fp_handler h)
{
    fp_handler before = handler;
    handler = h;
    return before;
}

void fp_fault_note(const fault_note* note)
{
    noted = note;
}

void fp_check(unsigned flags)
{
    // fp_fault does not come back, so the first match decides: divide-by-zero and overflow
    // together are named as divide.
    if (flags & fp_invalid)
        fp_fault(fp_kind::domain);
    if (flags & fp_divide_by_zero)
        fp_fault(fp_kind::divide);
    if (flags & fp_overflow)
        fp_fault(fp_kind::overflow);
}
