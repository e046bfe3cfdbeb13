// sin_ext and cos_ext: the sine and cosine of a double, correctly rounded to
// the extended format (64-bit significand, to nearest, ties to even), in
// integer arithmetic only, so that every platform and both backends give
// the same bits.  The cosine is the sine a quarter turn on, cos |u| =
// sin(|u| + pi/2): the same reduction with the quadrant one further and the
// argument's sign dropped, so both share every step and every bound below.
//
// Special arguments.  sin(+-0) = +-0, cos(+-0) = 1.  An infinity gives the
// invalid result (sign 1, exponent 0x7fff, significand 0xC000000000000000)
// and a NaN itself widened and quieted, both without a fault: the callers'
// next comparison raises it.  The argument's bits are taken as an integer,
// never through a floating-point load (bits_of).  For 0 < |u| < 2^-32 the
// sine is u: sin u lies below |u| by less than |u|^3/6 < 2^-66 |u|, less
// than half the gap below u (at least 2^-65 |u|, even at a power of two),
// and u has 53 bits, so u is the nearest extended value.  The cosine there
// is 1: 1 - u^2/2 < cos u < 1 with u^2/2 < 2^-65, half the gap below 1.
// Neither result is ever an extended subnormal: u is at least 2^-1074, and
// elsewhere |sin u|, |cos u| > 2^-64 (below).
//
// Reduction (trig.h).  |u| = m 2^e with m < 2^53.  For |u| >= pi/4, |u| 2/pi
// modulo 4 from W words of 2/pi (reduce) gives the quadrant q and the
// fraction phi; a fraction above 1/2 is folded to phi - 1 and q + 1; then
// r = phi pi/2, |r| <= pi/4, and sin |u| is sin r, cos r, -sin r, -cos r
// for q = 0, 1, 2, 3 (the cosine: q + 1).  A double comes no nearer a
// multiple of pi/2 than about 2^-61 (the classical continued-fraction
// search over every exponent), so |phi| > 2^-62 and both results exceed
// 2^-64; the code does not rely on it: a fraction below 2^-64 goes to the
// slow path, and the slow path's own error bound grows with the fraction's
// leading zeros.  Below pi/4, r = |u| exactly; for pi/4 <= |u| < 2^5 the
// quick path takes r = |u| - q pi/2 directly.
//
// Quick path.  r = j/256 + t with |t| <= 2^-9, and the sine or cosine of r
// from the tabled sine and cosine at j/256 and short series in t; for a
// sine with j = 0, relative to r.  Its error is below 2^-89 (relative
// 2^-103.3 with j = 0); the rounding test allows 2^-88 (2^28 units of the
// 128-bit significand with j = 0).  Each step's share is derived beside it
// in trig.h.
//
// Where a 64 x 64 -> 128-bit product is four 32-bit ones (WebAssembly and
// the 32-bit targets), the step from the table takes the same series in
// 32-bit limbs (sin_or_cos_limbs), a quarter quicker there and a little
// slower where the product is one instruction: within 2^-89.3, so the
// same test decides, and what it decides is the nearest either way.  Every
// target takes both forms in its tests.
//
// Rounding test.  The true value lies in [Y - E, Y + E].  Rounding to
// nearest is monotonic, so when Y - E and Y + E round to the same extended
// value the true value rounds to it too, ties or not; when the bits of Y
// below its 64-bit significand lie farther than E from the midpoint and
// from both ends, Y - E and Y + E visibly share that rounding.  Otherwise
// the slow path decides (the quick path's margin of 2^-88 against a
// rounding unit of 2^-64 for most results, 2^-73 at the smallest, 2^-9,
// makes that rare).
//
// Slow path: the same reduction with 2 w words of 2/pi and fixed point of
// w words of fraction, w = 4, 8, 16 in turn (slow_step; the error of r and
// of the series, and the allowance that sums them, beside each step).  The
// sine and cosine of a nonzero double are transcendental, never an extended
// value or a midpoint, so some width decides them; the last width, 1024
// bits, is taken as it comes: it would err only for a result within
// 2^-1000 of a midpoint.
#include <cstdint>

#include "real/double_bits.h"
#include "real/real.h"
#include "real/sine/sine_path.h"
#include "trig.h"

namespace {

using namespace trig;

// The form of the step from the table that sin_ext and cos_ext take: the
// 32-bit limbs where a 64 x 64-bit product is four multiplications.
constexpr bool limbs_shipped = !w128::wide_product;

// The quick evaluation, unrounded, inline in sin_ext and cos_ext: turn 0
// the sine, 1 the cosine; `limbs` the 32-bit form of the step from the
// table.  |result| near y 2^k, allow the log2 of the units of 2^k its
// rounding test allows; false where the longer window cannot place a tiny
// r.  Errors in units of 2^-128 unless said.
template <bool limbs>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool quick_value(uint64_t b, unsigned turn, u128& y, int& k, int& allow, bool& neg)
{
    parts x = take_apart(b);
    quick_reduced a = reduce_quick(x);
    unsigned q = (a.q + turn) & 3;
    bool cosine = q & 1;
    bool u_neg = x.neg && !turn;  // the cosine is even
    neg = u_neg ^ (q >= 2) ^ (a.r_neg && !cosine);
    split_r p = limbs ? split_t(a.rf) : split(a.rf);
    if (!cosine && p.j == 0) {
        if (limbs)
            p = split(a.rf);
        // Relative to r: 2^24.7 units of error (sin_small), the test allows
        // 2^28.  The quadrant and the sign of r by the longer window.
        small_reduced s;
        if (!reduce_small(x, s))
            return false;
        q = (s.q + turn) & 3;
        neg = u_neg ^ (q >= 2) ^ s.r_neg;
        y = sin_small(s.R, p);
        k = s.k;
        allow = 28;
        return true;
    }
    // Within 2^-89 (sin_or_cos, sin_or_cos_limbs): the test allows 2^-88,
    // 2^39 at 2^-127.
    y = limbs ? sin_or_cos_limbs(p, cosine) : sin_or_cos(p, cosine);
    k = -127;
    allow = 39;
    return true;
}

template <bool limbs = limbs_shipped>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool quick(uint64_t b, ext_bits& out, int widen, unsigned turn)
{
    u128 y;
    int k, allow;
    bool neg;
    rounded r;
    if (!quick_value<limbs>(b, turn, y, k, allow, neg) || !decide(y, k, allow + widen, r))
        return false;
    out = pack(neg, r);
    return true;
}

// One step of the slow path: w = N - 1 words of fraction (F = 64 w bits, a
// unit 2^-F) and an integer word, from W = 2 w words of 2/pi.  The result
// rounded in out, and true when the rounding test at this width vouches
// for it.
template <int N>
bool slow_step(const parts& x, unsigned turn, ext_bits& out)
{
    constexpr int F = 64 * (N - 1);
    slow_reduced<N> a = reduce_slow<N>(x);
    unsigned q = (a.q + turn) & 3;
    bool cosine = q & 1;
    bool u_neg = x.neg && !turn;
    if (a.empty) {
        // r = 0 as far as this width sees (see the top): undecided.
        std::uint16_t sign = (u_neg ^ (q >= 2)) ? 0x8000 : 0;
        out = cosine ? ext_bits{top_bit, static_cast<std::uint16_t>(sign | 16383)} : ext_bits{0, sign};
        return false;
    }
    bool neg = u_neg ^ (q >= 2) ^ (a.r_neg && !cosine);
    int terms;
    fx<N> Y = sin_cos_series(a.Rm, a.z, cosine, terms);
    int k = cosine ? -F : -F - a.z;
    rounded r = round_fx(Y, k);
    out = pack(neg, r);
    if (!a.trusted)
        return false;

    // The allowance: 4 units per term and 64 beside, with twice r's
    // relative error (the sine and cosine change by at most their own
    // size times it).
    fx<N> err{};
    err.w[0] = 4 * uint64_t(terms) + 64;
    int dr_log = a.dr_log;
    if (dr_log > 64 * N - 2)
        dr_log = 64 * N - 2;
    fx<N> dr{};
    dr.w[dr_log >> 6] = uint64_t(1) << (dr_log & 63);
    err = add(err, add(dr, dr));
    return round_fx(sub(Y, err), k) == r && round_fx(add(Y, err), k) == r;
}

bool slow_at(const parts& x, unsigned turn, int words, ext_bits& out)
{
    switch (words) {
    case 4:
        return slow_step<5>(x, turn, out);
    case 8:
        return slow_step<9>(x, turn, out);
    case 16:
        return slow_step<17>(x, turn, out);
    default:
        return false;
    }
}

ext_bits slow(const parts& x, unsigned turn, int& words)
{
    ext_bits r;
    for (words = 4; words < 16; words *= 2)
        if (slow_at(x, turn, words, r))
            return r;
    slow_at(x, turn, words, r);
    return r;
}

// Infinities and NaNs: the invalid result for an infinity, a NaN widened
// and quieted.
ext not_finite(uint64_t b)
{
    std::uint16_t sign = (b >> 63) ? 0x8000 : 0;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (f == 0)
        return from_bits(ext_bits{uint64_t(3) << 62, 0xffff});
    return from_bits(ext_bits{(uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>(sign | 0x7fff)});
}

} // namespace

bool sine_path::quick_value(double u, bool cosine, w128::u128& y, int& k, bool limbs)
{
    int allow;
    bool neg;
    uint64_t b = bits_of(u);
    return limbs ? ::quick_value<true>(b, cosine, y, k, allow, neg) : ::quick_value<false>(b, cosine, y, k, allow, neg);
}

bool sine_path::quick(double u, ext_bits& r, int widen)
{
    return ::quick(bits_of(u), r, widen, 0);
}

bool sine_path::quick_in(bool limbs, double u, ext_bits& r)
{
    return limbs ? ::quick<true>(bits_of(u), r, 0, 0) : ::quick<false>(bits_of(u), r, 0, 0);
}

bool sine_path::slow_at(double u, int words, ext_bits& r)
{
    return ::slow_at(take_apart(bits_of(u)), 0, words, r);
}

ext_bits sine_path::slow(double u, int& words)
{
    return ::slow(take_apart(bits_of(u)), 0, words);
}

bool cos_path::quick(double u, ext_bits& r, int widen)
{
    return ::quick(bits_of(u), r, widen, 1);
}

bool cos_path::quick_in(bool limbs, double u, ext_bits& r)
{
    return limbs ? ::quick<true>(bits_of(u), r, 0, 1) : ::quick<false>(bits_of(u), r, 0, 1);
}

bool cos_path::slow_at(double u, int words, ext_bits& r)
{
    return ::slow_at(take_apart(bits_of(u)), 1, words, r);
}

ext_bits cos_path::slow(double u, int& words)
{
    return ::slow(take_apart(bits_of(u)), 1, words);
}

ext sin_ext(double u)
{
    uint64_t b = bits_of(u);
    unsigned biased = (b >> 52) & 0x7ff;
    if (biased == 0x7ff)
        return not_finite(b);
    if ((b & ~top_bit) == 0)
        return from_bits(ext_bits{0, static_cast<std::uint16_t>((b >> 63) ? 0x8000 : 0)});
    if (biased < 1023 - 32) {
        // |u| < 2^-32: sin u = u within |u|^3/6, below half a unit of u.
        parts x = take_apart(b);
        int c = w128::clz64(x.m);
        return from_bits(pack(x.neg, rounded{x.m << c, x.e + 63 - c}));
    }
    ext_bits r;
    if (!quick(b, r, 0, 0)) {
        int words;
        r = slow(take_apart(b), 0, words);
    }
    return from_bits(r);
}

ext cos_ext(double u)
{
    uint64_t b = bits_of(u);
    unsigned biased = (b >> 52) & 0x7ff;
    if (biased == 0x7ff)
        return not_finite(b);
    if (biased < 1023 - 32) {
        // |u| < 2^-32, zeros and subnormals included: cos u = 1 within
        // u^2/2 < 2^-65, below half the gap under 1.
        return from_bits(ext_bits{top_bit, 16383});
    }
    ext_bits r;
    if (!quick(b, r, 0, 1)) {
        int words;
        r = slow(take_apart(b), 1, words);
    }
    return from_bits(r);
}
