/*
 * Answers from isatty and the monotonic clock.
 */
#include "system/terminal.h"

#include <ctime>
#include <unistd.h>

bool error_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::uint64_t clock_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Rounds down: 2 s and 1999999 ns give 2001.
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}
