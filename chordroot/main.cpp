#include "chordroot/chordroot.h"
#include "platform/console.h"

int main()
{
    program_start("chordroot");
    const single L10 = 0.0f;
    const single L11 = 6.0f;
    const single e = 0.001f;
    Hord(builtin_cubic, L10, L11, e, no_chord_limit, chord_report);
    return program_end();
}
