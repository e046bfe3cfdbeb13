#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/real.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

const char* program_name = "";
int write_errno = 0;  // the cause of the first line that could not be written

// The error indicator as well as the result: one C runtime's printf reports
// success for a line whose write failed, with errno and the indicator set.
void note_write(int result)
{
    if ((result < 0 || std::ferror(stdout)) && write_errno == 0)
        write_errno = errno ? errno : EIO;
}

} // namespace

void program_start(const char* name)
{
    program_name = name;
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#ifndef _WIN32
    // A SIGFPE blocked by the parent would turn a trapped fault into a
    // silent death by that signal, without the fault's message.
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &fpe, nullptr);
#endif
    fpu_start();
}

// Each line is handed to the system before the call returns, line
// buffering or not: one C runtime takes _IOLBF for full buffering, and a
// fault must not lose a line already written.
void report(const char* format, double value)
{
    note_write(std::printf(format, value));
    note_write(std::fflush(stdout));
}

void message(const char* text)
{
    note_write(std::fputs(text, stdout));
    note_write(std::fflush(stdout));
}

int program_end()
{
    note_write(std::fflush(stdout));
    if (std::ferror(stdout) && write_errno == 0)
        write_errno = EIO;
    key_wait();
    if (write_errno == 0)
        return 0;
    std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(write_errno));
    return 1;
}
