// pow_ext: x to the power y for doubles x and y, correctly rounded to the
// extended format (64-bit significand, to nearest, ties to even),
// subnormal results included, in integer arithmetic only: the same bits
// on every platform and both backends.
//
// Special values (IEEE 754's pow).  y = +-0 gives 1 for every x, a NaN
// included, and x = +1 gives 1 for every y; otherwise a NaN operand gives
// itself widened and quieted (x's when both are).  For y = +-infinity:
// x = -1 gives 1, |x| < 1 gives +0 for +infinity and +infinity for
// -infinity, |x| > 1 the reverse.  For a finite y other than 0: x = +-0
// gives +-0 for an odd integer y > 0 and +0 for another y > 0, and is the
// Divide fault for y < 0 (pow(+-0, -infinity) is +infinity, without a
// fault); x = +-infinity gives +-infinity (y > 0) or +-0 (y < 0), the sign
// of x kept for an odd integer y only.  A negative finite x with a
// non-integral y is the Domain fault; with an integral y the result is
// |x|^y, negated for an odd y.  A result beyond the largest extended value
// is the Overflow fault; one below the smallest normal rounds to a
// subnormal or to zero of its sign, without a fault.
//
// Exact cases.  Write |x| = a 2^p and y = b 2^q with a, b odd.  When
// x^y is an extended value or a midpoint between two, it is a dyadic
// rational c 2^s, c odd, below 2^65.
//   - y an integer (q >= 0): for y < 0 and a > 1, a^y is not dyadic; for
//     y > 0, c = a^y, which stays below 2^65 only for y <= 41 (3^42 >
//     2^65); for a = 1 the result is 2^(p y) itself.
//   - y not an integer (q < 0, y = b/2^f, f = -q): x^y = c 2^s gives
//     c^(2^f) 2^(s 2^f) = a^b 2^(p b); b being odd, a must be a 2^f-th
//     power, a = z^(2^f) (every prime's exponent in a^b divisible by 2^f),
//     and 2^f must divide p; then x^y = z^b 2^(p b/2^f), dyadic only for
//     b > 0 (or z = 1).  An odd a > 1 below 2^53 is a 2^f-th power only
//     for f <= 5 (3^64 > 2^53); |p| <= 1074 bounds f by 10 for a = 1.
// So exact() tests just these: the odd part c computed exactly in 128
// bits (refused from 2^65 on, where c 2^s is neither a value nor a
// midpoint), then rounded once, ties to even, which rounds a midpoint
// right: 2^-16446, half the smallest subnormal, goes to +0, and 3^41,
// 65 bits, to the even one of its neighbours.  Every other x^y is irrational, or a
// dyadic number with an odd part of 66 bits or more: never a value, never
// a midpoint.
//
// Quick path.  log |x| from the logarithm's quick evaluation, as m 2^-s
// within 2^-103.4 of itself (log_quick_relative: the relative form near
// 1, elsewhere |log x| >= 2^-8.01 against its absolute 2^-111.4); t = L y
// with y's 53-bit significand, exact in 192 bits, so t carries the same
// relative error; from |t| = 2^14 on the result is certainly beyond the
// range (an overflow for t > 0, below half the smallest subnormal for t
// < 0).  Otherwise |t| 2^192 (truncated: one unit) and n nearest |t|
// 256/ln 2 (within 1/2 + 2^-20) go to the exponential's quick evaluation
// (exp_quick_fixed: its own error 2^-90.4 of the significand Y in [1,
// 2.006)), whose allowance is widened by t's error: for 2^g <= |t| it
// moves Y by under 2^1.01 2^(g + 1 - 103.4), 2^(g + 25) units of 2^-126.
// It takes only normal results; the rounding test decides or the general
// path runs.
//
// General path, at F = 64 w bits of fraction for w = 2, 4, 8 and 16
// words (errors in units of 2^-F unless said):
//   1. L = log |x| by log_fixed (the logarithm's own reduction and Newton
//      steps), within eL units; |L| in [2^-54, 745.2].
//   2. t = L y: L times b' (y = b' 2^e, b' < 2^53) exactly, then the
//      shift by 2^e, truncated: t within Et = eL b' 2^e + 2 units.  |t|
//      from 2^14 on is certainly beyond the range, as above (the error is
//      relative 2^(-F + 74) at most).
//   3. n nearest |t|/ln 2 within 2^-31 (t truncated to 2^-32 times 2^63/
//      ln 2 truncated), r = |t| - n ln 2 (ln2_times: 2 units more), so
//      |r| < 0.3467 + 2^-31 < 0.36 as fixed::exp_small needs; exp(+-r)
//      within its own e units, and r's error Er = Et + 2 moves it by
//      under exp(0.36) (exp(Er) - 1) < 2 Er for Er < 2^-4.
//   4. The result exp(+-r) 2^(+-n) within e + 2 Er units of 2^(+-n - F),
//      rounded by the rounding test: when both ends of the interval round
//      alike the true value rounds so too; otherwise the next width.
// The last width is taken as it comes: after the exact cases, it errs
// only for a result within about 2^-990 (relative) of a midpoint, which a
// search of the hard cases would have to rule out; none has been made.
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

using std::int64_t;
using std::uint64_t;
using w128::u128;
using fixed::fx;
using fixed::rounded_ext;

const uint64_t sign_bit = uint64_t(1) << 63;
const uint64_t inf_bits = 0x7ff0000000000000u;
const uint64_t one_bits = 0x3ff0000000000000u;

// |v| = m 2^e with m odd, of a finite nonzero v.
struct odd_parts {
    uint64_t m;
    int64_t e;
};

odd_parts odd_of(uint64_t b)
{
    int biased = static_cast<int>((b >> 52) & 0x7ff);
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    odd_parts o{biased ? f | (uint64_t(1) << 52) : f, (biased ? biased : 1) - 1075};
    while (!(o.m & 1)) {
        o.m >>= 1;
        o.e++;
    }
    return o;
}

// The floor of the square root of v, digit by digit.
uint64_t isqrt(uint64_t v)
{
    uint64_t r = 0, bit = uint64_t(1) << 62;
    while (bit > v)
        bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// c 2^k for c < 2^65 (c.hi <= 1) rounded once, of the sign given.
rounded_ext round_exact(u128 c, int64_t k, bool neg)
{
    if (k > 20000)
        return rounded_ext{ext_bits{0, 0}, true};
    if (k < -20000)
        return rounded_ext{ext_bits{0, static_cast<std::uint16_t>(neg ? 0x8000 : 0)}, false};
    fx<2> v{{c.lo, c.hi}};
    return fixed::round_to_ext(v, static_cast<int>(k), neg);
}

// x^y when it is an extended value or a midpoint (see the top of the
// file), for finite nonzero x and y, x != 1, and x > 0 unless y is an
// integer: true with its rounding, of the sign given.
bool exact(uint64_t xb, uint64_t yb, bool neg, rounded_ext& out)
{
    odd_parts X = odd_of(xb), Y = odd_of(yb);
    bool yneg = yb >> 63;
    if (X.m == 1) {
        // x^y = 2^(p y) when that exponent is an integer.
        if (X.e == 0) {  // |x| = 1
            out = rounded_ext{ext_bits{sign_bit, static_cast<std::uint16_t>((neg ? 0x8000 : 0) | 16383)}, false};
            return true;
        }
        int64_t k;
        if (Y.e >= 0 && (Y.e >= 20 || Y.m >= (uint64_t(1) << (20 - Y.e)))) {
            // |y| from 2^20 on gives |p y| >= 2^20: far beyond the range.
            k = (X.e > 0) != yneg ? 30000 : -30000;
        } else {
            if (Y.e >= 0) {
                k = X.e * static_cast<int64_t>(Y.m << Y.e);
            } else {
                int64_t f = -Y.e;
                if (f > 10 || X.e % (int64_t(1) << f) != 0)
                    return false;
                k = (X.e / (int64_t(1) << f)) * static_cast<int64_t>(Y.m);  // |k| < 2^63
            }
            if (yneg)
                k = -k;
        }
        out = round_exact(u128{0, 1}, k, neg);
        return true;
    }
    if (yneg)
        return false;  // a^-n is not dyadic for an odd a > 1
    uint64_t z = X.m, n;
    int64_t ez = X.e;
    if (Y.e >= 0) {
        if (Y.e > 6 || (Y.m << Y.e) > 41)
            return false;
        n = Y.m << Y.e;
    } else {
        int64_t f = -Y.e;
        if (f > 5 || ez % (int64_t(1) << f) != 0)
            return false;
        for (int64_t i = 0; i < f; i++) {
            uint64_t r = isqrt(z);
            if (r * r != z)
                return false;
            z = r;
        }
        ez /= int64_t(1) << f;
        n = Y.m;
        if (n > 41)
            return false;
    }
    // c = z^n, refused from 2^65 on.
    u128 c{0, 1};
    for (uint64_t i = 0; i < n; i++) {
        u128 lo = w128::mul(c.lo, z);
        u128 hi = w128::mul(c.hi, z);
        if (hi.hi || hi.lo > 1 || (hi.lo + lo.hi) > 1)
            return false;
        c = u128{hi.lo + lo.hi, lo.lo};
    }
    out = round_exact(c, ez * static_cast<int64_t>(n), neg);
    return true;
}

struct outcome {
    rounded_ext r;
    bool decided;
};

// One width of the general path: N - 1 = w words of fraction, F = 64 w
// bits, for |x| (bits xa) finite, nonzero, not 1, and y finite nonzero;
// the result of the sign given.  The steps are those at the top of the
// file.
template <int N>
outcome step(uint64_t xa, uint64_t yb, bool neg)
{
    constexpr int F = 64 * (N - 1);
    const std::uint16_t sign = neg ? 0x8000 : 0;
    // 1. L = log |x| within eL units.
    uint64_t eL;
    fixed::sfx<N> L = log_fixed<N>(xa, eL);
    // 2. t = L b' 2^e: the product exact (|L| b' < 745.2 2^53 < 2^63), the
    // error eL b' units exact as well.
    int biased = static_cast<int>((yb >> 52) & 0x7ff);
    uint64_t bm = (yb & ((uint64_t(1) << 52) - 1)) | (biased ? uint64_t(1) << 52 : 0);
    int ye = (biased ? biased : 1) - 1075;
    bool tneg = L.neg != ((yb >> 63) != 0);
    fx<N> T = fixed::mul_word(L.m, bm);
    fx<N> Et{};
    Et.w[0] = eL;
    Et = fixed::mul_word(Et, bm);
    int top = N - 1;
    while (!T.w[top])
        top--;
    int msb = 64 * top + 63 - w128::clz64(T.w[top]);  // |t| >= 2^(msb - F + ye)
    const outcome beyond{tneg ? rounded_ext{ext_bits{0, sign}, false} : rounded_ext{ext_bits{0, 0}, true}, true};
    if (msb - F + ye >= 14)
        return beyond;
    if (ye >= 0) {
        T = fixed::shl(T, ye);
        Et = fixed::shl(Et, ye);
    } else {
        T = fixed::shr(T, -ye);
        Et = fixed::shr(Et, -ye);
    }
    Et = fixed::add(Et, fixed::fx<N>{{2}});  // the two truncations
    if (T.w[N - 1] >= 16384)
        return beyond;
    // r's error Er = Et + 2; past 2^-4 the bound below fails: no decision.
    if (Et.w[N - 1] || Et.w[N - 2] >= uint64_t(1) << 59)
        return outcome{rounded_ext{ext_bits{0, 0}, false}, false};
    // 3. n and r.
    uint64_t a = (T.w[N - 1] << 32) | (T.w[N - 2] >> 32);  // |t| 2^32, truncated
    u128 p = w128::mul(a, elem_tables::inv_ln2);         // |t|/ln 2 2^95
    uint64_t n = w128::shr(w128::add(p, w128::shl(u128{0, 1}, 94)), 95).lo;
    fx<N> nL = fixed::ln2_times<N>(n);
    bool r_neg = fixed::less(T, nL);
    fx<N> R = r_neg ? fixed::sub(nL, T) : fixed::sub(T, nL);
    r_neg ^= tneg;
    // 4. exp(+-r) within e + 2 (Et + 2) units, times 2^(+-n).
    uint64_t e;
    fx<N> sum = fixed::exp_small(R, r_neg, e);
    fx<N> err = fixed::add(Et, Et);
    err = fixed::add(err, fixed::fx<N>{{e + 4}});
    int k = (tneg ? -static_cast<int>(n) : static_cast<int>(n)) - F;
    rounded_ext r;
    bool decided = fixed::round_within(sum, err, k, neg, r);
    return outcome{r, decided};
}

// The quick path: the logarithm's quick value (relative error 2^-103.4)
// times y exactly, and the exponential's quick evaluation of that, for
// |x| (bits xa) and y as the general path takes them; false when the
// result is not normal or the rounding test cannot decide.  From |t| =
// 2^14 on (the error being relative 2^-103.4) the result is certainly an
// overflow (t > 0) or below half the smallest subnormal (t < 0).
bool quick(uint64_t xa, uint64_t yb, bool neg, int widen, rounded_ext& out)
{
    u128 m;
    int s;
    bool lneg;
    log_quick_relative(xa, m, s, lneg);
    int biased = static_cast<int>((yb >> 52) & 0x7ff);
    uint64_t bm = (yb & ((uint64_t(1) << 52) - 1)) | (biased ? uint64_t(1) << 52 : 0);
    int ye = (biased ? biased : 1) - 1075;
    bool tneg = lneg != ((yb >> 63) != 0);
    // |t| = W 2^(ye - s) with W = m b' exactly (192 bits): t's error is
    // the logarithm's, 2^-103.4 of |t|.
    u128 lo = w128::mul(m.lo, bm), hi = w128::mul(m.hi, bm);
    u128 mid = w128::add(hi, u128{0, lo.hi});
    fx<4> W{{lo.lo, mid.lo, mid.hi, 0}};
    int msb = mid.hi ? 191 - w128::clz64(mid.hi) : 127 - w128::clz64(mid.lo);
    int g = msb + ye - s;  // 2^g <= |t| < 2^(g + 1)
    if (g >= 14) {
        out = tneg ? rounded_ext{ext_bits{0, static_cast<std::uint16_t>(neg ? 0x8000 : 0)}, false}
                   : rounded_ext{ext_bits{0, 0}, true};
        return true;
    }
    // |t| 2^192, truncated (one unit), in four words: below 2^206.
    int sh = ye - s + 192;
    fx<4> A = sh >= 0 ? fixed::shl(W, sh) : fixed::shr(W, -sh);
    const uint64_t uw[3] = {A.w[2], A.w[1], A.w[0]};
    // n nearest |t| 256/ln 2: |t| 2^32 truncated (2^-22.5 off in n) times
    // 2^63/ln 2 truncated (2^-41 more): within 1/2 + 2^-20.
    uint64_t a32 = (A.w[3] << 32) | (A.w[2] >> 32);
    u128 p = w128::mul(a32, elem_tables::inv_ln2);  // |t| 2^95/ln 2
    long n = static_cast<long>(w128::shr(w128::add(p, w128::shl(u128{0, 1}, 86)), 87).lo);
    // t's error moves Y (below 2.006) by under 2.006 (exp(dt) - 1) < 2^1.01
    // dt with dt < 2^(g + 1 - 103.4): 2^(g + 24.6) units of 2^-126.
    u128 extra = g + 25 >= 0 ? w128::shl(u128{0, 1}, g + 25) : u128{0, 1};
    ext_bits r;
    if (!exp_quick_fixed(uw, n, tneg, extra, widen, r))
        return false;
    if (neg)
        r.sign_exponent |= 0x8000;
    out = rounded_ext{r, false};
    return true;
}

outcome step_at(uint64_t xa, uint64_t yb, bool neg, int words)
{
    switch (words) {
    case 2:
        return step<3>(xa, yb, neg);
    case 4:
        return step<5>(xa, yb, neg);
    case 8:
        return step<9>(xa, yb, neg);
    case 16:
        return step<17>(xa, yb, neg);
    default:
        return outcome{rounded_ext{ext_bits{0, 0}, false}, false};
    }
}

// y an odd integer (1), an even one (2), or not an integer (0), of a
// finite nonzero y.
int integer_kind(uint64_t yb)
{
    int64_t e = odd_of(yb).e;
    return e < 0 ? 0 : e == 0 ? 1 : 2;
}

// The cases the general path takes: x and y finite and nonzero, |x| != 1,
// x > 0 unless y is an integer.  neg: the result's sign.
bool general_case(uint64_t xb, uint64_t yb, bool& neg)
{
    uint64_t xa = xb & ~sign_bit, ya = yb & ~sign_bit;
    if (xa == 0 || xa >= inf_bits || ya == 0 || ya >= inf_bits || xa == one_bits)
        return false;
    int kind = integer_kind(yb);
    if ((xb >> 63) && kind == 0)
        return false;
    neg = (xb >> 63) && kind == 1;
    return true;
}

bool path_result(const outcome& o, ext_bits& r, bool& overflow)
{
    r = o.r.b;
    overflow = o.r.overflow;
    return o.decided;
}

ext_bits nan_of(uint64_t b)
{
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    return ext_bits{(uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>(((b >> 63) ? 0x8000 : 0) | 0x7fff)};
}

} // namespace

bool pow_path::exact(double x, double y, ext_bits& r, bool& overflow)
{
    uint64_t xb = bits_of(x), yb = bits_of(y);
    bool neg;
    rounded_ext o;
    if (!general_case(xb, yb, neg) || !::exact(xb, yb, neg, o))
        return false;
    r = o.b;
    overflow = o.overflow;
    return true;
}

bool pow_path::quick(double x, double y, ext_bits& r, bool& overflow, int widen)
{
    uint64_t xb = bits_of(x), yb = bits_of(y);
    bool neg;
    rounded_ext o;
    if (!general_case(xb, yb, neg) || ::exact(xb, yb, neg, o) || !::quick(xb & ~sign_bit, yb, neg, widen, o))
        return false;
    r = o.b;
    overflow = o.overflow;
    return true;
}

bool pow_path::slow_at(double x, double y, int words, ext_bits& r, bool& overflow)
{
    uint64_t xb = bits_of(x), yb = bits_of(y);
    bool neg;
    if (!general_case(xb, yb, neg))
        return false;
    return path_result(step_at(xb & ~sign_bit, yb, neg, words), r, overflow);
}

ext pow_ext(double x, double y)
{
    uint64_t xb = bits_of(x), yb = bits_of(y);
    uint64_t xa = xb & ~sign_bit, ya = yb & ~sign_bit;
    bool xneg = xb >> 63, yneg = yb >> 63;
    const ext_bits one{sign_bit, 16383};
    const ext_bits inf{sign_bit, 0x7fff}, minus_inf{sign_bit, 0xffff};
    const ext_bits zero{0, 0}, minus_zero{0, 0x8000};
    if (ya == 0 || xb == one_bits)
        return from_bits(one);
    if (xa > inf_bits)
        return from_bits(nan_of(xb));
    if (ya > inf_bits)
        return from_bits(nan_of(yb));
    if (ya == inf_bits) {
        if (xa == one_bits)  // x = -1
            return from_bits(one);
        return from_bits((xa > one_bits) != yneg ? inf : zero);
    }
    int kind = integer_kind(yb);
    bool odd = xneg && kind == 1;
    if (xa == 0) {
        if (yneg)
            fp_fault(fp_kind::divide);
        return from_bits(odd ? minus_zero : zero);
    }
    if (xa == inf_bits)
        return from_bits(yneg ? (odd ? minus_zero : zero) : (odd ? minus_inf : inf));
    if (xneg && kind == 0)
        fp_fault(fp_kind::domain);
    rounded_ext r{};
    if (!::exact(xb, yb, odd, r) && !quick(xa, yb, odd, 0, r)) {
        outcome o{};
        for (int words = 2; words <= 16; words *= 2) {
            o = step_at(xa, yb, odd, words);
            if (o.decided)
                break;
        }
        r = o.r;
    }
    if (r.overflow)
        fp_fault(fp_kind::overflow);
    return from_bits(r.b);
}
