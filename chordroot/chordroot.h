// chordroot: the stationary point of a cubic on [0, 6] by the method of chords.
#pragma once

#include "platform/real.h"

// V(L1) = 0.03125 L1^3 - 0.4125 L1^2 + 1.36125 L1, unrounded.
ext V(single L1);

// Its derivative, Pr_V(L1) = 0.09375 L1^2 - 0.825 L1 + 1.36125, unrounded.
ext Pr_V(single L1);

// The chord run on [L10, L11] with the tolerance e on |Pr_V| at the right
// end: a line per chord point and the final two lines, or the one message
// when Pr_V does not change sign.
void Hord(single L10, single L11, single e);
