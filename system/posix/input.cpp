#include "system/input.h"

#include <cerrno>
#include <unistd.h>

#include "../output.h"
#include "../ready.h"

long read_input(char* buffer, std::size_t n, int& cause)
{
    // A prompt or the lines so far are out before the program waits on input.
    output_before_input();
    for (;;) {
        ssize_t k = read(STDIN_FILENO, buffer, n);
        if (k >= 0)
            return static_cast<long>(k);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(STDIN_FILENO, false))
            continue;
        cause = errno;
        return -1;
    }
}
