// Linked into the benchmarks in place of the report line of the platform
// layer, so that a whole run is timed without its output.  The count keeps
// the calls from being optimised away.
#include "system/console.h"

long lines_reported = 0;

void report(const char*, double value)
{
    lines_reported += value != 0.0;
}

void message(const char*)
{
    lines_reported++;
}
