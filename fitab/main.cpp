/*
 * Searches for the fit from a = 2.1, b = -0.4, then exits with program_end's status.
 */
#include "fitab/fitab.h"
#include "system/console.h"

int main()
{
    program_start("fitab");
    const single e = 0.001f;
    const single d0 = 0.1f;
    const single a = 2.1f;
    const single b = -0.4f;
    Poisk(a, b, d0, e);
    return program_end();
}
