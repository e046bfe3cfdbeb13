// tan_ext: the tangent of a double, correctly rounded to the extended
// format (64-bit significand, to nearest, ties to even), in integer
// arithmetic only, as sin_ext.cpp: the same reduction, the same sine and
// cosine of the reduced argument (trig.h), and their quotient.
//
// Special arguments.  tan(+-0) = +-0; an infinity gives the invalid result
// and a NaN itself widened and quieted, as the sine.  For 0 < |u| < 2^-32
// the result is u: tan u lies above |u| by less than |u|^3/3 + |u|^5 <
// 2^-65.5 |u|, below half the gap above u (at least 2^-65 |u|), and u has 53
// bits.
//
// Reduction.  |u| = (q + 4 n) pi/2 + r with |r| <= pi/4 (trig.h): tan |u|
// is tan r for even q and -cot r = -cos r / sin r for odd q; tan is odd, so
// the signs of u and of r each flip the result.  No double comes nearer a
// multiple of pi/2 than about 2^-61 (see sin_ext.cpp), so |r| > 2^-62 and
// 2^-62 < |tan u| < 2^62: never an overflow, never a subnormal.  The code
// does not rely on it: a fraction below 2^-64 goes to the slow path.
//
// Quick path.  S = sin r and C = cos r as trig.h gives them, and their
// quotient (div_128) normalised to 128 bits, within one unit (2^-127
// relative).  C >= cos(pi/4 + 2^-54) > 0.7071 is within 2^-89 absolute,
// relative 2^-88.49.  S: for j = 0 (r < 2^-9 + 2^-54) relative to r, within
// 2^-103.3; else r >= 2^-9 - 2^-54, sin r > 2^-9.0001, within 2^-89
// absolute, relative 2^-79.999.  The quotient's relative error is at most
// the sum of the two and its own 2^-126 (second-order terms aside): below
// 2^-88.48 with j = 0 (2^39.6 units of the 128-bit quotient; the test allows
// 2^40), below 2^-79.99 otherwise (2^48.01 units; the test allows 2^49).
// The larger allowance for j > 0 leaves about one argument in 2^14 to the
// slow path.
//
// Slow path: the slow reduction and the two series of trig.h at w = 4, 8,
// 16 words of fraction, their quotient by long division, the allowance
// beside it.  tan u is transcendental for a nonzero double, never an
// extended value or a midpoint; the last width is taken as it comes.
#include <cstdint>

#include "real/double_bits.h"
#include "real/real.h"
#include "real/sine/sine_path.h"
#include "trig.h"

namespace {

using namespace trig;

// One digit of a quotient: floor(n 2^64 / d) for n < d, d >= 2^127, with
// the remainder left in n.  The digit estimated from the top words of n and
// d is at most two above the true one (d normalised), and each excess
// shows as a negative remainder.
inline uint64_t div_digit(u128& n, u128 d, uint64_t v)
{
    uint64_t qd, rem;
    if (n.hi >= d.hi)
        qd = ~uint64_t(0);
    else
        qd = w128::div_normalised(n, d.hi, v, rem);
    // n 2^64 - qd d in three words, two's complement (above -2^130).
    u128 lo = w128::mul(qd, d.lo), hi = w128::add(w128::mul(qd, d.hi), u128{0, lo.hi});
    uint64_t r0 = 0 - lo.lo, b0 = lo.lo != 0;
    uint64_t r1 = n.lo - hi.lo - b0, b1 = n.lo < hi.lo || (n.lo == hi.lo && b0);
    uint64_t r2 = n.hi - hi.hi - b1;
    while (r2 >> 63) {
        qd--;
        uint64_t s0 = r0 + d.lo, c0 = s0 < r0;
        uint64_t s1 = r1 + d.hi, c1 = s1 < r1;
        uint64_t s1c = s1 + c0;
        c1 |= s1c < s1;
        r0 = s0, r1 = s1c, r2 += c1;
    }
    n = u128{r1, r0};
    return qd;
}

// floor(n 2^128 / d) for n < d, d >= 2^127: short by less than one unit.
inline u128 div_128(u128 n, u128 d)
{
    uint64_t v = w128::reciprocal(d.hi);
    uint64_t hi = div_digit(n, d, v);
    return u128{hi, div_digit(n, d, v)};
}

// The quick path; errors as derived at the top.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool quick(uint64_t b, ext_bits& out, int widen)
{
    parts x = take_apart(b);
    quick_reduced a = reduce_quick(x);
    unsigned q = a.q;
    bool r_neg = a.r_neg;
    split_r p = split(a.rf);
    u128 S, C = sin_or_cos(p, true);
    int ks, elog;
    if (p.j == 0) {
        small_reduced s;
        if (!reduce_small(x, s))
            return false;
        q = s.q;
        r_neg = s.r_neg;
        S = sin_small(s.R, p);
        ks = s.k;
        elog = 40;
    } else {
        S = sin_or_cos(p, false);
        ks = -127;
        elog = 49;
    }
    bool neg = x.neg ^ r_neg ^ (q & 1);
    // The quotient num / den, each normalised (exact shifts), num halved
    // (2^-127 relative) where it is not below den: Y = num 2^128 / den in
    // [2^127, 2^128), the value Y 2^k.
    bool odd = q & 1;
    u128 num = odd ? C : S, den = odd ? S : C;
    int k = odd ? -127 - ks : ks + 127;
    int nn = w128::clz(num), nd = w128::clz(den);
    num = w128::shl(num, nn);
    den = w128::shl(den, nd);
    k += nd - nn - 128;
    if (!(num < den)) {
        num = w128::shr(num, 1);
        k++;
    }
    rounded r;
    if (!decide(div_128(num, den), k, elog + widen, r))
        return false;
    out = pack(neg, r);
    return true;
}

// floor(a 2^F / b) for b > 0, a / b < 4 and a, b below 2^(F+1): the
// integer part by subtraction, then one bit of fraction at a time.
template <int N>
fx<N> quotient(fx<N> a, const fx<N>& b)
{
    constexpr int F = 64 * (N - 1);
    uint64_t whole = 0;
    while (!less(a, b)) {
        a = sub(a, b);
        whole++;
    }
    fx<N> q{};
    for (int i = 0; i < F; i++) {
        a = add(a, a);  // below 2 b < 2^(F+2)
        q = add(q, q);
        if (!less(a, b)) {
            a = sub(a, b);
            q.w[0] |= 1;
        }
    }
    q.w[N - 1] += whole;
    return q;
}

// One step of the slow path: w = N - 1 words of fraction (F = 64 w bits, a
// unit 2^-F).  The result rounded in out, and true when the rounding test
// at this width vouches for it.
template <int N>
bool slow_step(const parts& x, ext_bits& out)
{
    constexpr int F = 64 * (N - 1);
    slow_reduced<N> a = reduce_slow<N>(x);
    bool odd = a.q & 1;
    bool neg = x.neg ^ a.r_neg ^ odd;
    std::uint16_t sign = neg ? 0x8000 : 0;
    if (a.empty) {
        // r = 0 as far as this width sees (see the top): tan 0 or a pole,
        // the largest finite value in its place; undecided.
        out = odd ? ext_bits{~uint64_t(0), static_cast<std::uint16_t>(sign | 0x7ffe)} : ext_bits{0, sign};
        return false;
    }
    // sin r = S 2^(-F - z) with S >= 0.45 2^F (sin r / r >= 0.9003 and r 2^z
    // >= 1/2), cos r = C 2^-F with C >= 0.7071 2^F, each within 4 units a
    // term and 64 (trig.h) of its value for this r.
    int ts, tc;
    fx<N> S = sin_cos_series(a.Rm, a.z, false, ts);
    fx<N> C = sin_cos_series(a.Rm, a.z, true, tc);
    // Q = S/C 2^F or C/S 2^F, short by less than a unit; the ratio
    // sin r 2^z / cos r is at most tan r / r < 1.28, its inverse at most
    // (r / sin r) / (r 2^z) < 2.23, so Q < 2.3 2^F.
    fx<N> Q = odd ? quotient(C, S) : quotient(S, C);
    int k = odd ? -F + a.z : -F - a.z;
    rounded r = round_fx(Q, k);
    out = pack(neg, r);
    if (!a.trusted)
        return false;

    // The allowance.  S's error is relative 1/(0.45 2^F) a unit, C's
    // 1/(0.7071 2^F): in units of Q at most 2.3/0.45 < 5.2 and 2.3/0.7071
    // < 3.3 per unit, both below 8.  r's relative error, below 2 dr 2^-F,
    // moves tan r and cot r by at most 2r / sin 2r <= pi/2 times it: below
    // 2.3 pi dr < 7.3 dr units of Q.  And one unit for the division.
    fx<N> err{};
    err.w[0] = 8 * (4 * uint64_t(ts + tc) + 128) + 2;
    int dr_log = a.dr_log + 3;
    if (dr_log > 64 * N - 2)
        dr_log = 64 * N - 2;
    fx<N> dr{};
    dr.w[dr_log >> 6] = uint64_t(1) << (dr_log & 63);
    err = add(err, dr);
    return round_fx(sub(Q, err), k) == r && round_fx(add(Q, err), k) == r;
}

bool slow_at(const parts& x, int words, ext_bits& out)
{
    switch (words) {
    case 4:
        return slow_step<5>(x, out);
    case 8:
        return slow_step<9>(x, out);
    case 16:
        return slow_step<17>(x, out);
    default:
        return false;
    }
}

ext_bits slow(const parts& x, int& words)
{
    ext_bits r;
    for (words = 4; words < 16; words *= 2)
        if (slow_at(x, words, r))
            return r;
    slow_at(x, words, r);
    return r;
}

} // namespace

bool tan_path::quick(double u, ext_bits& r, int widen)
{
    return ::quick(bits_of(u), r, widen);
}

bool tan_path::slow_at(double u, int words, ext_bits& r)
{
    return ::slow_at(take_apart(bits_of(u)), words, r);
}

ext_bits tan_path::slow(double u, int& words)
{
    return ::slow(take_apart(bits_of(u)), words);
}

ext tan_ext(double u)
{
    uint64_t b = bits_of(u);
    std::uint16_t sign = (b >> 63) ? 0x8000 : 0;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff) {
        // The invalid result for an infinity; a NaN widened and quieted.
        if (f == 0)
            return from_bits(ext_bits{uint64_t(3) << 62, 0xffff});
        return from_bits(ext_bits{(uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>(sign | 0x7fff)});
    }
    if ((b & ~top_bit) == 0)
        return from_bits(ext_bits{0, sign});
    if (biased < 1023 - 32) {
        // |u| < 2^-32: tan u = u within |u|^3/3 + |u|^5, below half a unit.
        parts x = take_apart(b);
        int c = w128::clz64(x.m);
        return from_bits(pack(x.neg, rounded{x.m << c, x.e + 63 - c}));
    }
    ext_bits r;
    if (!quick(b, r, 0)) {
        int words;
        r = slow(take_apart(b), words);
    }
    return from_bits(r);
}
