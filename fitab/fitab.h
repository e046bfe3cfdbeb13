// fitab: the fit of y = sin(a x^2) / (1 + b x) to four points by direct search.
#pragma once

#include <cstdint>

#include "platform/real.h"

extern single d;  // the step length: set and halved by the search, read by the probe
extern std::int16_t napr_a, napr_b;  // directions found by the probe: -1, 0 or 1

// The sum of squared residuals at (a, b), unrounded.
ext W(single a, single b);

// Sets napr_a and napr_b by probing a and b one step d either way.
void Poisk_Napr(single a, single b);

// The search from (a, b) with the first step length d0 and the tolerance e;
// writes a line per accepted step and the three final lines.
void Poisk(single a, single b, single d0, single e);
