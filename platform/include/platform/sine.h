// The two paths of sin_ext, for the tests that search for its hardest
// arguments and check them.  sin_ext itself is declared by the backend.
#pragma once

#include "platform/ext_bits.h"

namespace sine_path {

// How many calls the rounding test has sent to the slow path.
extern unsigned long slow_runs;

// For finite u with 2^-32 <= |u|: the correctly rounded sine, or false when
// the quick evaluation lies too near a rounding boundary to decide.  The
// search for hard cases widens the error allowance by 2^widen.
bool fast(double u, ext_bits& r, int widen = 0);

// For the same u: the correctly rounded sine by the exact-enough path;
// `limbs` is set to the width (in 64-bit words) that decided it.
ext_bits slow(double u, int& limbs);

} // namespace sine_path
