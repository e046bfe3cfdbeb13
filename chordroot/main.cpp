/*
 * Runs the chord method on [0, 6] and exits with program_end's status.
 */
#include "chordroot/chordroot.h"
#include "system/console.h"

int main()
{
    program_start("chordroot");
    const single L10 = 0.0f;
    const single L11 = 6.0f;
    const single e = 0.001f;
    Hord(L10, L11, e);
    return program_end();
}
