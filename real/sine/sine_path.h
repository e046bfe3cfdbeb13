// The two paths of sin_ext, cos_ext and tan_ext, for the tests, the
// benchmark and the search for their hardest arguments.  The functions
// themselves are declared in real/real.h.
#pragma once

#include "real/ext_bits.h"
#include "real/w128.h"

namespace sine_path {

// For finite u with 2^-32 <= |u|: the correctly rounded sine, or false when
// the quick evaluation lies too near a rounding boundary to decide.  The
// search for hard cases widens the error allowance by 2^widen.
bool quick(double u, ext_bits& r, int widen = 0);

// The same in the form chosen: `limbs` the 32-bit form of the step from the
// table (which WebAssembly and the 32-bit targets ship), else the 64-bit
// one (the others), so that every target tests both.
bool quick_in(bool limbs, double u, ext_bits& r);

// For the same u, |sin u| (or, with `cosine`, |cos u|) by the quick
// evaluation, unrounded: y 2^k, within 2^24.7 units of 2^k where the
// reduced argument lies below 2^-9 + 2^-54 and the sine is formed relative
// to it, else within 2^38 units of 2^-127; false where that tiny argument
// cannot be placed (the slow path's case).  `limbs` as for quick_in.
bool quick_value(double u, bool cosine, w128::u128& y, int& k, bool limbs);

// The slow path at one width: `words` (4, 8 or 16) 64-bit words of
// fraction.  r is its rounded result; true when the rounding test at this
// width vouches for r, false when it does not (or for another width).
bool slow_at(double u, int words, ext_bits& r);

// The slow path as sin_ext takes it: each width in turn until one decides,
// the last taken as it comes; `words` is set to the width that gave r.
ext_bits slow(double u, int& words);

} // namespace sine_path

// The same two paths for cos_ext and tan_ext, each for finite u with
// 2^-32 <= |u|.
namespace cos_path {
bool quick(double u, ext_bits& r, int widen = 0);
bool quick_in(bool limbs, double u, ext_bits& r);
bool slow_at(double u, int words, ext_bits& r);
ext_bits slow(double u, int& words);
} // namespace cos_path

namespace tan_path {
bool quick(double u, ext_bits& r, int widen = 0);
bool slow_at(double u, int words, ext_bits& r);
ext_bits slow(double u, int& words);
} // namespace tan_path
