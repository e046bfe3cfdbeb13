// The logarithm in fixed point, shared by log_ext's slow path and pow_ext.
#pragma once

#include <cstdint>

#include "fixed.h"

// log u for the double of bits b, finite, positive and not 1, at F = 64 (N -
// 1) bits of fraction (N = 3, 5, 9 or 17): within err units of 2^-F.
template <int N>
fixed::sfx<N> log_fixed(std::uint64_t b, std::uint64_t& err);
