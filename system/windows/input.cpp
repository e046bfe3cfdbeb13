// Through the C runtime's stream, as the data files are read: standard
// input is set to bytes (input_bytes) before the first read.
#include "system/input.h"

#include <cerrno>
#include <cstdio>

#include "../output.h"

long read_input(char* buffer, std::size_t n, int& cause)
{
    // The lines so far are out before the program waits on input.
    output_before_input();
    errno = 0;
    std::size_t k = std::fread(buffer, 1, n, stdin);
    if (k == 0 && std::ferror(stdin)) {
        cause = errno ? errno : EIO;
        return -1;
    }
    return static_cast<long>(k);
}
