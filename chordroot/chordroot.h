// chordroot: the stationary point of a cubic on an interval by the method of chords.
#pragma once

#include "methods/chords.h"
#include "real/real.h"

// V(L) = C3 L^3 + C2 L^2 + C1 L, and its derivative written out with
// coefficients of its own, Pr_V(L) = P2 L^2 + P1 L + C1 (P2 = 3 C3, P1 = 2 C2).
struct cubic {
    double C3, C2, C1, P2, P1;
};

// chordroot's cubic: 0.03125 L^3 - 0.4125 L^2 + 1.36125 L.
extern const cubic builtin_cubic;

// Both unrounded.
ext V(const cubic& c, single L1);
ext Pr_V(const cubic& c, single L1);
ext V(single L1);     // of chordroot's cubic
ext Pr_V(single L1);

// The cubic's Pr_V and V as the chords take them; `c` must outlast the run.
chord_function Pr_V_of(const cubic& c);
chord_function V_of(const cubic& c);

// chordroot's lines: " L11 = %e" per chord, then L1 and V(L1), or the one
// message when Pr_V does not change sign.  A point that left the interval
// is a chord's line and no result; a run without V has no V(L1) line.
void chord_report(const chord_event& event);

// chordroot's run on [L10, L11]: its cubic, the left end fixed, no limit,
// its lines.
void Hord(single L10, single L11, single e);
