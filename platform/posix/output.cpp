// Report lines straight to the descriptor: the stream library would add its
// set-up, a buffer on the heap and a flush per line to a process this short.
#include "../output.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

void output_start()
{
    // A SIGFPE blocked by the parent would turn a trapped fault into a
    // silent death by that signal, without the fault's message.
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &fpe, nullptr);
}

int output_line(const char* text, std::size_t n)
{
    while (n > 0) {
        ssize_t k = write(STDOUT_FILENO, text, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return k < 0 && errno ? errno : EIO;
        text += k;
        n -= static_cast<std::size_t>(k);
    }
    return 0;
}

int output_end()
{
    return 0;
}

void output_lf()
{
}
