// Report lines straight to the descriptor: the stream library would add its
// set-up, a buffer on the heap and a flush per line to a process this short.
// The web side writes the same way (WASI has write()), so it builds this file.
#include "../output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "../held_output.h"
#include "../ready.h"

namespace held_output {

long system_write(const char* text, std::size_t n)
{
    return static_cast<long>(write(STDOUT_FILENO, text, n));
}

bool again(long k)
{
    // Standard output handed over non-blocking (a supervisor's pipe): the
    // bytes wait for room rather than being dropped.
    return k < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(STDOUT_FILENO, true)));
}

int failure(long k)
{
    return k < 0 && errno ? errno : EIO;
}

int settled(int e)
{
    return e;
}

int ended(int e)
{
    return e;
}

bool start()
{
    return isatty(STDOUT_FILENO) == 1;
}

// write(2) and poll(2) alone.
void write_at_fault(const char* text, std::size_t n)
{
    while (n > 0) {
        ssize_t k = write(STDOUT_FILENO, text, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, -1) >= 0)
                continue;
        }
        if (k <= 0)
            return;
        text += k;
        n -= static_cast<std::size_t>(k);
    }
}

} // namespace held_output

void output_lf()
{
}

// A POSIX stream is bytes already.
void input_bytes()
{
}
