// A WebAssembly command has no terminal to wait on and no one who reads
// its screen afterwards: the page or script that ran it holds the output.
#include "system/console.h"

void key_wait()
{
}
