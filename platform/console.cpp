#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/e_format.h"
#include "platform/real.h"

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

const char* program_name = "";
int write_errno = 0;  // the cause of the first line that could not be written

void note_error(int e)
{
    if (write_errno == 0)
        write_errno = e ? e : EIO;
}

#ifdef _WIN32
// The error indicator as well as the result: one C runtime reports success
// for a line whose write failed, with errno and the indicator set.
void note_write(int result)
{
    if (result < 0 || std::ferror(stdout))
        note_error(errno);
}
#endif

// One line, handed to the system before the call returns: a fault must not
// lose a line already written.  Where standard output is a descriptor the
// line goes straight to it; the stream library would add its set-up, a
// buffer on the heap and a flush per line to a process this short.
void put_line(const char* text, std::size_t n)
{
#ifdef _WIN32
    // One C runtime takes _IOLBF for full buffering: the flush is needed.
    note_write(std::fwrite(text, 1, n, stdout) == n ? 0 : -1);
    note_write(std::fflush(stdout));
#else
    while (n > 0) {
        ssize_t k = write(STDOUT_FILENO, text, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            note_error(k < 0 ? errno : EIO);
            return;
        }
        text += k;
        n -= static_cast<std::size_t>(k);
    }
#endif
}

} // namespace

void program_start(const char* name)
{
    program_name = name;
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#else
    // A SIGFPE blocked by the parent would turn a trapped fault into a
    // silent death by that signal, without the fault's message.
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &fpe, nullptr);
#endif
    fpu_start();
}

// The format's text with its one "%e" replaced by the value ("%%" gives a
// percent sign), written as one line.
void report(const char* format, double value)
{
    char line[256];
    std::size_t n = 0;
    for (const char* f = format; *f; f++) {
        if (n + e_format_max > sizeof line) {
            put_line(line, n);
            n = 0;
        }
        if (f[0] == '%' && f[1] == 'e') {
            n += e_format(value, line + n);
            f++;
        } else {
            if (f[0] == '%' && f[1] == '%')
                f++;
            line[n++] = *f;
        }
    }
    put_line(line, n);
}

void message(const char* text)
{
    put_line(text, std::strlen(text));
}

int program_end()
{
#ifdef _WIN32
    note_write(std::fflush(stdout));
    if (std::ferror(stdout))
        note_error(EIO);
#endif
    key_wait();
    if (write_errno == 0)
        return 0;
    std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(write_errno));
    return 1;
}
