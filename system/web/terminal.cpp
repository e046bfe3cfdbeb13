// A WebAssembly command writes its standard error to the page or script
// that ran it, never to a terminal, so it shows no progress and needs no
// clock for one.
#include "system/terminal.h"

bool error_is_terminal()
{
    return false;
}

std::uint64_t clock_ms()
{
    return 0;
}
