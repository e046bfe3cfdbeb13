// The pieces of the logarithm and the exponential that pow_ext shares
// with log_ext and exp_ext, and the unrounded quick values of the
// exponential and the arctangent for the tests; their proofs stand beside
// their definitions.
#pragma once

#include <cstdint>

#include "fixed.h"
#include "real/ext_bits.h"
#include "real/w128.h"

// The double NaN of bits b widened to the extended format and quieted, its
// sign and payload kept: what a function gives for a NaN, with no fault.
inline ext_bits widened_nan(std::uint64_t b)
{
    const std::uint64_t f = b & ((std::uint64_t(1) << 52) - 1);
    return ext_bits{(std::uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>((b >> 63 ? 0x8000 : 0) | 0x7fff)};
}

// log u for the double of bits b, finite, positive and not 1, at F = 64 (N -
// 1) bits of fraction (N = 3, 5, 9 or 17): within err units of 2^-F.
template <int N>
fixed::sfx<N> log_fixed(std::uint64_t b, std::uint64_t& err);

// log u by the logarithm's quick evaluation, for u as above: |log u| =
// m 2^-s with m's top bit at 127, within 2^-103.4 of itself; neg its sign.
void log_quick_relative(std::uint64_t b, w128::u128& m, int& s, bool& neg);

// log u by the logarithm's first stage, unrounded, for u as above: S
// 2^-116, two's complement, within 2^30.56 units of 2^-116; false for u
// within 2^-8 of 1 (the first stage leaves those to the quick evaluation).
bool log_first_value(std::uint64_t b, w128::u128& S);

// exp(+-a) by the exponential's quick evaluation, for a >= 0 given as uw
// = a 2^192 modulo 2^192 (the most significant word first, within one
// unit) and n an integer within 1/2 + 2^-20 of a 256/ln 2: true
// with the rounded result when it is normal and the rounding test,
// allowing 2^(36 + widen) + extra units of 2^-126 of the result's
// significand Y in [1, 2.006), decides.
bool exp_quick_fixed(const std::uint64_t uw[3], long n, bool neg, w128::u128 extra, int widen, ext_bits& out);

// exp u by the exponential's quick evaluation, unrounded, for u of bits b:
// Y 2^(k - 126) with Y in [1, 2.006) 2^126, within 2^35.6 units of 2^-126
// of Y; false when u is outside 2^-70 <= |u| < 11400 or 2^k outside the
// normal range.
bool exp_quick_value(std::uint64_t b, w128::u128& Y, long& k);

// atan x by the arctangent's quick evaluation, unrounded, for x = |u| of
// bits a, 2^-32 <= x finite: y 2^k, within 17.3 units of 2^k for x < 1/64
// (relative to x) and 7.5 beyond.
void atan_quick_value(std::uint64_t a, w128::u128& y, int& k);
