/*
 * Answers from the C runtime's descriptor check and the milliseconds since Windows started.
 */
#include "system/terminal.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

bool error_is_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::uint64_t clock_ms()
{
    return GetTickCount64();
}
