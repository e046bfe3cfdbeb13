// Report lines straight to the descriptor: the stream library would add its
// set-up, a buffer on the heap and a flush per line to a process this short.
// The web side writes the same way (WASI has write()), so it builds this file.
#include "../output.h"

#include <cerrno>
#include <unistd.h>

#include "../ready.h"

namespace {

long system_write(const char* text, std::size_t n)
{
    return static_cast<long>(write(STDOUT_FILENO, text, n));
}

output_writer writer = system_write;

} // namespace

void output_start()
{
}

void output_write_with(output_writer w)
{
    writer = w ? w : system_write;
}

int output_line(const char* text, std::size_t n)
{
    while (n > 0) {
        long k = writer(text, n);
        if (k < 0 && errno == EINTR)
            continue;
        // Standard output handed over non-blocking (a supervisor's pipe):
        // the line waits for room rather than being dropped.
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(STDOUT_FILENO, true))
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

// A POSIX stream is bytes already.
void input_bytes()
{
}
