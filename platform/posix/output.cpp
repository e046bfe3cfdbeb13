// Report lines straight to the descriptor: the stream library would add its
// set-up, a buffer on the heap and a flush per line to a process this short.
// The web side writes the same way (WASI has write()), so it builds this file.
#include "../output.h"

#include <cerrno>
#include <unistd.h>

void output_start()
{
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

// A POSIX stream is bytes already.
void input_bytes()
{
}
