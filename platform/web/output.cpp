// Report lines straight to the descriptor, as on POSIX systems.  WASI has
// no signals, so there is nothing to unblock at the start: a fault of the
// software real ends the process itself.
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
