// exp_ext: the exponential of a double, correctly rounded to the extended
// format (64-bit significand, to nearest, ties to even), subnormal results
// included, in integer arithmetic only: the same bits on every platform
// and both backends.
//
// Special arguments.  +-0 gives 1 exactly; +infinity gives +infinity and
// -infinity +0; a NaN gives itself widened and quieted, without a fault.
// A result beyond the largest extended value (an argument from about
// 11356.5234 on) is the Overflow fault; a result below the smallest
// normal rounds to a subnormal or to +0, without a fault.  For 0 < |u| <
// 2^-70 the result is 1: exp u lies within 2^-69 of 1, and the neighbours
// of 1 are 1 + 2^-63 and 1 - 2^-64, so the midpoints 1 + 2^-64 and
// 1 - 2^-65 are farther.  From 11400 on the result overflows (from
// 11356.53 on it does, found by the slow path); up to -11400 it is below
// 2^-16446.7, under half the smallest subnormal, and rounds to +0.
//
// Quick path (errors beside each step).  n, the integer nearest u 256/ln 2,
// and r = u - n ln2/256, |r| < 2^-9.52; exp u = 2^(n div 256) 2^((n mod
// 256)/256) exp r with the middle factor T from a table (2^-127 truncated)
// and exp r - 1 by its Taylor polynomial of degree 7 in 128-bit fixed
// point.  The error of the result Y (in [1, 2.006)) is below 2^-90.4; the
// rounding test allows 2^-90.  The quick path takes only results in the
// normal range: 2^(n div 256) from 2^-16381 to 2^16382.
//
// Rounding test.  The true value lies within err of Y; rounding to
// nearest is monotonic, so when Y - err and Y + err round to the same
// extended value the true value rounds to it too.  Otherwise the slow
// path decides.
//
// Slow path: with w = 4, 8, 16 words of fraction in turn, r = u - n ln 2
// (n now the integer nearest u/ln 2, so |r| < 0.35), exp(r 2^-8) by its
// series, squared eight times, times 2^n, and the same rounding test with
// the allowance derived beside it.  The exponential of a nonzero double is
// transcendental (Lindemann), never an extended value or a midpoint, so
// some width decides; the last, 1024 bits, is taken as it comes: it would
// err only for a result within 2^-1000 (relative) of a midpoint.
#include <cstdint>

#include "elem_parts.h"
#include "elem_tables.h"
#include "fixed.h"
#include "real/double_bits.h"
#include "real/functions/elem_path.h"
#include "real/fault.h"
#include "real/real.h"
#include "real/w128.h"

namespace {

using std::uint64_t;
using w128::u128;
namespace tb = elem_tables;
using fixed::fx;
using fixed::rounded_ext;

// |u| = m 2^e, m < 2^53, of a finite nonzero u.
struct parts {
    bool neg;
    uint64_t m;
    int e;
};

parts take_apart(uint64_t b)
{
    int biased = static_cast<int>((b >> 52) & 0x7ff);
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    return parts{(b >> 63) != 0, biased ? f | (uint64_t(1) << 52) : f, (biased ? biased : 1) - 1075};
}

u128 neg128(u128 x) { return w128::sub(u128{0, 0}, x); }
bool negative(u128 x) { return x.hi >> 63; }

// a b 2^-128 for unsigned a, b, truncated: short by less than 3 units.
inline u128 mulhi(u128 a, u128 b)
{
    u128 p = w128::mul(a.hi, b.hi);
    u128 c = w128::add(u128{0, w128::mulhi(a.hi, b.lo)}, u128{0, w128::mulhi(a.lo, b.hi)});
    return w128::add(p, c);
}

// The same for a signed (two's complement) a and an unsigned b: within 3
// units, toward zero.
inline u128 mulhi_signed(u128 a, u128 b)
{
    return negative(a) ? neg128(mulhi(neg128(a), b)) : mulhi(a, b);
}

// n, the integer nearest |u| 2^s/ln 2 (s = 8 or 0), from 2^63/ln 2
// truncated: m inv_ln2 = |u|/ln 2 2^(63 - e) (relative 2^-63 short), so n
// is the nearest or, within 2^-40 of a half, one below it.
inline long nearest_multiple(const parts& x, int s)
{
    u128 p = w128::mul(x.m, tb::inv_ln2);
    int sh = 63 - s - x.e;  // |u| 2^s/ln 2 = p 2^-sh
    if (sh >= 128)
        return 0;
    if (sh <= 0)
        return static_cast<long>(p.lo << -sh);  // not reached: |u| < 11400
    u128 half = w128::shl(u128{0, 1}, sh - 1);
    return static_cast<long>(w128::shr(w128::add(p, half), sh).lo);
}

// The result rounded, and whether the rounding test at this accuracy
// vouches for it.
struct outcome {
    rounded_ext r;
    bool decided;
};

// y 2^k for y > 0 rounded to 64 bits, nearest, ties to even, for a
// result in the normal range: the significand and the unbiased exponent.
inline ext_bits round_normal(u128 y, int k)
{
    int n = w128::clz(y);
    u128 v = w128::shl(y, n);
    uint64_t sig = v.hi;
    int e = k + 127 - n;
    const uint64_t half = uint64_t(1) << 63;
    if ((v.lo > half || (v.lo == half && (sig & 1))) && ++sig == 0) {
        sig = half;
        e++;
    }
    return ext_bits{sig, static_cast<std::uint16_t>(e + 16383)};
}

// y 2^k, within err (both in units of 2^k), rounded in the normal range,
// and whether both ends round alike.
outcome round_within(u128 y, u128 err, int k)
{
    ext_bits r = round_normal(y, k);
    bool decided = round_normal(w128::sub(y, err), k) == r && round_normal(w128::add(y, err), k) == r;
    return outcome{rounded_ext{r, false}, decided};
}

} // namespace

// The quick path's evaluation, shared with pow_ext: exp(+-a) for a >= 0
// given as uw = a 2^192 modulo 2^192 (the most significant word first,
// within one unit) and n, an integer within 1/2 + 2^-20 of a 256/ln 2
// (so |r| below stays under 2^-9.52); false when the result is outside the normal range or the
// rounding test, allowing 2^(36 + widen) + extra units of 2^-126 of Y
// below, cannot decide.  Errors in units of 2^-128 unless said.
namespace {

// The evaluation itself: Y at 2^-126 with exp(+-a) = Y 2^k, within 2^35.6
// units; false when 2^k is outside the normal range.
inline bool quick_value(const std::uint64_t uw[3], long n, bool neg, u128& Y, long& k)
{
    // r 2^128 = a 2^128 - n (ln 2/256) 2^128, modulo 2^192 and then the top
    // 128 bits: r is small, so the wrapped difference is r itself, signed.
    // ln2 2^184 is truncated to 3 words (short by under 1 unit of 2^-192),
    // so n ln2 2^184 is short by under 2^22.1 units of 2^-192: with a's own
    // unit and the final truncation r is within 2 units.
    uint64_t L[3] = {tb::ln2[0] >> 8, (tb::ln2[0] << 56) | (tb::ln2[1] >> 8), (tb::ln2[1] << 56) | (tb::ln2[2] >> 8)};
    uint64_t an = static_cast<uint64_t>(n);
    // n L modulo 2^192, least significant word first in the product.
    u128 p2 = w128::mul(an, L[2]), p1 = w128::mul(an, L[1]);
    uint64_t nl2 = p2.lo;
    u128 mid = w128::add(p1, u128{0, p2.hi});
    uint64_t nl1 = mid.lo;
    uint64_t nl0 = mid.hi + an * L[0];
    // d = a - n L (mod 2^192), the sign applied to both.
    uint64_t borrow = uw[2] < nl2;  // the low word itself is dropped
    uint64_t d1 = uw[1] - nl1 - borrow;
    borrow = uw[1] < nl1 || (uw[1] == nl1 && borrow);
    uint64_t d0 = uw[0] - nl0 - borrow;
    u128 r{d0, d1};  // a - n ln2/256, at 2^-128, signed
    if (neg) {
        r = neg128(r);
        n = -n;
    }
    k = n >> 8;  // floor(n/256)
    unsigned j = static_cast<unsigned>(n & 255);
    if (k < -16381 || k > 16382)
        return false;
    // exp r - 1 = r (1 + r (1/2! + r (1/3! + ... + r/7!))): Horner in 2^-127
    // with r at 2^-128.  Each step adds a coefficient (short by under one
    // unit) to a product (within 3 units, and |r| < 2^-9.5 times the
    // error carried): every q within 4.1 units.  The omitted terms from
    // r^8/8! on are below 2^-91.4 (relative).
    u128 q{tb::inv_factorial[7][0], tb::inv_factorial[7][1]};
    for (int i = 6; i >= 1; i--)
        q = w128::add(u128{tb::inv_factorial[i][0], tb::inv_factorial[i][1]}, mulhi_signed(r, q));
    // p = (exp r - 1) 2^127 = r q, within 3.1 units; Y = T (1 + p) at
    // 2^-126: T/2 (under 1 unit of 2^-126 lost) plus T p (3 + 2 units).
    // Y in [1, 2.006); in all, from Y 2^126: 6 units, 2^35.6 for the
    // omitted terms (2^-91.4 of exp r, times T < 2.006): below 2^35.6,
    // 2^-90.4 absolute, as allowed (2^36).
    u128 T{tb::exp2_256[j][0], tb::exp2_256[j][1]};
    u128 p = mulhi_signed(r, q);
    Y = w128::add(w128::shr(T, 1), mulhi_signed(p, T));
    return true;
}

} // namespace

bool exp_quick_fixed(const std::uint64_t uw[3], long n, bool neg, w128::u128 extra, int widen, ext_bits& out)
{
    u128 Y;
    long k;
    if (!quick_value(uw, n, neg, Y, k))
        return false;
    outcome o = round_within(Y, w128::add(w128::shl(u128{0, 1}, 36 + widen), extra), static_cast<int>(k) - 126);
    if (!o.decided)
        return false;
    out = o.r.b;
    return true;
}

namespace {

// The quick path: false when the argument is outside its range or the
// rounding test cannot decide.
// |u| 2^192 modulo 2^192, exact (e >= -122 here), most significant word
// first.
inline void scaled(const parts& x, uint64_t uw[3])
{
    int s = x.e + 192;  // m 2^s, s from 70 to 192 + 14 - 53
    int word = 2 - (s >> 6), b = s & 63;
    uw[0] = uw[1] = uw[2] = 0;
    if (word >= 0)
        uw[word] = x.m << b;
    if (b && word - 1 >= 0)
        uw[word - 1] = x.m >> (64 - b);
}

bool quick(const parts& x, rounded_ext& out, int widen)
{
    long n = nearest_multiple(x, 8);  // |n| <= 11400 256/ln 2 < 2^22.1
    uint64_t uw[3];
    scaled(x, uw);
    ext_bits r;
    if (!exp_quick_fixed(uw, n, x.neg, u128{0, 0}, widen, r))
        return false;
    out = rounded_ext{r, false};
    return true;
}

// One width of the slow path: N - 1 = w words of fraction, F = 64 w bits.
template <int N>
outcome slow_step(const parts& x)
{
    constexpr int F = 64 * (N - 1);
    long n = nearest_multiple(x, 0);  // |n| <= 16447
    uint64_t an = static_cast<uint64_t>(n);
    // |u| 2^F exactly: m 2^(e + F), e + F >= 134.
    fx<N> U{};
    {
        int sh = x.e + F, word = sh >> 6, b = sh & 63;
        U.w[word] = x.m << b;
        if (b && word + 1 < N)
            U.w[word + 1] = x.m >> (64 - b);
    }
    // |n| ln 2 2^F: short by under 1 + |n| 2^-64 units.
    fx<N> nL = fixed::ln2_times<N>(an);
    // r = |u| - |n| ln 2 within 2 units, its magnitude and sign.
    bool r_neg = fixed::less(U, nL);
    fx<N> R = r_neg ? fixed::sub(nL, U) : fixed::sub(U, nL);
    r_neg ^= x.neg;
    if (x.neg)
        n = -n;
    // exp(+-r): r's 2 units move it by under 2 1.42 units (fixed::exp_small
    // for the rest).
    uint64_t e;
    fx<N> sum = fixed::exp_small(R, r_neg, e);
    fx<N> err{};
    err.w[0] = e + 3;
    int k = static_cast<int>(n) - F;
    rounded_ext r;
    bool decided = fixed::round_within(sum, err, k, false, r);
    return outcome{r, decided};
}

outcome slow_at(const parts& x, int words)
{
    switch (words) {
    case 4:
        return slow_step<5>(x);
    case 8:
        return slow_step<9>(x);
    case 16:
        return slow_step<17>(x);
    default:
        return outcome{rounded_ext{ext_bits{0, 0}, false}, false};
    }
}

rounded_ext slow(const parts& x, int& words)
{
    outcome o{};
    for (words = 4; words <= 16; words *= 2) {
        o = slow_at(x, words);
        if (o.decided)
            break;
    }
    if (words > 16)
        words = 16;
    return o.r;
}

// The arguments the two paths take: finite, 2^-70 <= |u| < 11400.
bool in_range(uint64_t b)
{
    uint64_t a = b & ~(uint64_t(1) << 63);
    return a >= 0x3b90000000000000u && a < 0x40c6440000000000u;  // 2^-70, 11400
}

ext_bits result(const rounded_ext& r)
{
    if (r.overflow)
        fp_fault(fp_kind::overflow);
    return r.b;
}

} // namespace

bool exp_quick_value(std::uint64_t b, w128::u128& Y, long& k)
{
    if (!in_range(b))
        return false;
    parts x = take_apart(b);
    uint64_t uw[3];
    scaled(x, uw);
    return quick_value(uw, nearest_multiple(x, 8), x.neg, Y, k);
}

bool exp_path::quick(double u, ext_bits& r, int widen)
{
    uint64_t b = bits_of(u);
    rounded_ext o;
    if (!in_range(b) || !::quick(take_apart(b), o, widen) || o.overflow)
        return false;
    r = o.b;
    return true;
}

bool exp_path::slow_at(double u, int words, ext_bits& r, bool& overflow)
{
    outcome o = ::slow_at(take_apart(bits_of(u)), words);
    r = o.r.b;
    overflow = o.r.overflow;
    return o.decided;
}

ext exp_ext(double u)
{
    uint64_t b = bits_of(u);
    bool neg = b >> 63;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    const ext_bits one{uint64_t(1) << 63, 16383};
    if (biased == 0x7ff) {
        if (f != 0)  // a NaN, widened and quieted
            return from_bits(widened_nan(b));
        return from_bits(neg ? ext_bits{0, 0} : ext_bits{uint64_t(1) << 63, 0x7fff});
    }
    uint64_t a = b & ~(uint64_t(1) << 63);
    if (a < 0x3b90000000000000u)  // |u| < 2^-70, zero included
        return from_bits(one);
    if (a >= 0x40c6440000000000u) {  // |u| >= 11400
        if (!neg)
            fp_fault(fp_kind::overflow);
        return from_bits(ext_bits{0, 0});
    }
    parts x = take_apart(b);
    rounded_ext r;
    if (!quick(x, r, 0)) {
        int words;
        r = slow(x, words);
    }
    return from_bits(result(r));
}
