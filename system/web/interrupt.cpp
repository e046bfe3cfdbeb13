// A WebAssembly command gets no signals: the page ends its worker instead.
#include "system/interrupt.h"

void interrupts_catch()
{
}

int interrupted()
{
    return 0;
}

const char* signal_name(int)
{
    return "a signal";
}
