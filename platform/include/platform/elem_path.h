// The paths of exp_ext, for the tests and the benchmark.  exp_ext itself
// is declared in platform/real.h.
#pragma once

#include "platform/ext_bits.h"

namespace exp_path {

// The correctly rounded exponential by the quick path, or false when u is
// outside its range (|u| < 2^-70, a result beyond the normal range, or not
// finite) or its evaluation lies too near a rounding boundary to decide.
// widen enlarges its error allowance by 2^widen, for a search.
bool quick(double u, ext_bits& r, int widen = 0);

// The slow path at one width, `words` (4, 8 or 16) 64-bit words of
// fraction, for finite 2^-70 <= |u| < 11400: r its rounded result (or
// `overflow` set), and true when its rounding test vouches for it.
bool slow_at(double u, int words, ext_bits& r, bool& overflow);

} // namespace exp_path
