// The arithmetic of the software extended real, included by ext_backend.h:
// one rounding routine for the three formats, the exact operation for each
// of + - * / on finite nonzero operands, and one narrowing and one widening
// for both binary formats.  Finite normal operands reach them inline; every
// other encoding goes through edges.cpp, which decides what is special and
// hands a finite nonzero pair back to the same functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "real/w128.h"

namespace soft {

// A binary format: significand bits (integer bit included), exponent bits,
// the exponent bias and the largest biased exponent of a finite number.
struct extended_format {
    static constexpr int precision = 64, exponent_bits = 15, bias = 16383, top = 0x7ffe;
};
struct double_format {
    static constexpr int precision = 53, exponent_bits = 11, bias = 1023, top = 0x7fe;
};
struct single_format {
    static constexpr int precision = 24, exponent_bits = 8, bias = 127, top = 0xfe;
};

// A finite nonzero value: bit 63 of m set, e the biased exponent of that bit
// (below 1 for a value in the subnormal range), the sign in bit 15.
struct operand {
    unsigned sign;
    int e;
    std::uint64_t m;
};

// (hi, lo) >> s for s >= 64, the bits shifted out gathered into the lowest
// bit, which stays far below the rounding position and only breaks ties.
inline w128::u128 shift_right_far(w128::u128 x, int s)
{
    bool sticky = x.lo != 0;
    std::uint64_t lo = 0;
    if (s == 64) {
        lo = x.hi;
    } else if (s < 128) {
        sticky = sticky || (x.hi << (128 - s)) != 0;
        lo = x.hi >> (s - 64);
    } else {
        sticky = sticky || x.hi != 0;
    }
    return w128::u128{0, lo | sticky};
}

// The same for any s >= 1.
inline w128::u128 shift_right_jam(w128::u128 x, int s)
{
    if (s >= 64)
        return shift_right_far(x, s);
    return w128::u128{x.hi >> s, (x.hi << (64 - s)) | (x.lo != 0)};
}

// The significand (sig, extra) cut at F's precision: the kept bits, and the
// rest as a fraction of one unit in the last place, its lowest bit set when
// anything below it is nonzero.
template <class F>
SOFT_INLINE void split(std::uint64_t sig, std::uint64_t extra, std::uint64_t& kept, std::uint64_t& rest)
{
    constexpr int drop = 64 - F::precision;
    if constexpr (drop == 0) {
        kept = sig;
        rest = extra;
    } else {
        kept = sig >> drop;
        rest = (sig << (64 - drop)) | (extra != 0);
    }
}

// A rounded value: the significand in F::precision bits, integer bit
// included; the biased exponent, 0 for a subnormal or zero, top + 1 with the
// integer bit alone for the infinity of an overflow; the flags raised.
struct rounded {
    std::uint64_t sig;
    int biased;
    unsigned flags;
};

// The one rounding routine: to nearest, ties to even, in format F.  The
// exact value is (sig + extra / 2^64) * 2^(e - bias - 63) with bit 63 of sig
// set.  Sets inexact, and underflow and overflow as the x87 unit does with
// those exceptions masked.  `subnormal` when the significand has been
// shifted to exponent 1 (round_outside), `tiny` then whether it underflows.
template <class F, bool subnormal>
SOFT_INLINE rounded round_nearest(int e, std::uint64_t sig, std::uint64_t extra, bool tiny)
{
    constexpr std::uint64_t lead = std::uint64_t(1) << (F::precision - 1), half = std::uint64_t(1) << 63;
    std::uint64_t kept, rest;
    split<F>(sig, extra, kept, rest);
    unsigned lost = unsigned(rest != 0);
    unsigned flags = lost * (subnormal && tiny ? unsigned(inexact | underflow) : unsigned(inexact));
    // Up by one above half, or at half with the kept part odd: an added 0
    // or 1, not a branch, as the direction is a coin toss on data that do
    // not repeat.
    std::uint64_t up = std::uint64_t(rest > half - (kept & 1)), k = kept + up;
    // Carried out of the significand (for 64 bits: wrapped to 0), which
    // only an all-ones significand does.
    bool carry = F::precision == 64 ? k < kept : k == lead << 1;
    if (SOFT_UNLIKELY(carry)) {
        k = lead;
        if (++e > F::top)
            flags |= overflow;  // the carry reached the infinity's encoding
    }
    // A subnormal's integer bit is clear; rounded up to the smallest normal, it is set.
    return rounded{k, subnormal ? e - 1 + static_cast<int>(k >> (F::precision - 1)) : e, flags};
}

// The leading bit outside the normal exponents: beyond the largest finite
// value, or below the smallest normal, where the significand is shifted to
// exponent 1.  The unit judges tininess after rounding: a value in the binade
// just below the smallest normal that rounds, at full precision, up to that
// normal is not tiny.
template <class F>
SOFT_COLD rounded round_outside(int e, std::uint64_t sig, std::uint64_t extra)
{
    if (e > F::top)
        return rounded{std::uint64_t(1) << (F::precision - 1), F::top + 1, overflow | inexact};
    constexpr std::uint64_t all_ones = (std::uint64_t(1) << (F::precision - 1) << 1) - 1;
    std::uint64_t kept, rest;
    split<F>(sig, extra, kept, rest);
    bool tiny = e < 0 || kept != all_ones || rest < (std::uint64_t(1) << 63);
    w128::u128 x = shift_right_jam(w128::u128{sig, extra}, 1 - e);
    return round_nearest<F, true>(1, x.hi, x.lo, tiny);
}

template <class F>
SOFT_INLINE rounded round(int e, std::uint64_t sig, std::uint64_t extra)
{
    if (SOFT_UNLIKELY(unsigned(e - 1) >= unsigned(F::top)))
        return round_outside<F>(e, sig, extra);
    return round_nearest<F, false>(e, sig, extra, false);
}

SOFT_INLINE result round_pack(unsigned sign, int e, std::uint64_t sig, std::uint64_t extra)
{
    rounded r = round<extended_format>(e, sig, extra);
    return result{r.sig, static_cast<std::uint16_t>(sign | static_cast<unsigned>(r.biased)), r.flags};
}

// The exact operations on finite nonzero operands, each handing its exact
// result to the rounding routine.

// A significand 64 places or more to the right, out of the inline path.
SOFT_COLD inline w128::u128 align_far(std::uint64_t m, unsigned d)
{
    return shift_right_far(w128::u128{m, 0}, static_cast<int>(d));
}

// An exact sum before its rounding: (hi + lo / 2^64) * 2^(e - bias - 63)
// with bit 63 of hi set, or, `zero`, a difference of equal operands.
struct unrounded {
    unsigned sign;
    int e;
    std::uint64_t hi, lo;
    bool zero;
};

// a + b; a difference is a sum with b's sign flipped.  `masked`: the
// larger operand taken under a mask, for a residual, where which one it
// is is a coin toss on data that do not repeat; otherwise by a branch,
// which a sum that grows term by term, or a constant's, takes the same
// way every time and which costs fewer instructions.
template <bool masked>
SOFT_INLINE unrounded add_exact(operand a, operand b)
{
    // a the operand of larger magnitude: (exponent, significand) compared
    // as one number, the borrow of the lower word carried into the upper.
    int de = a.e - b.e;
    bool swap = de - int(a.m < b.m) < 0;
    unsigned differ = a.sign ^ b.sign;  // whether the signs differ does not depend on the order
    unsigned d;
    if (masked) {
        // g++ turns a choice of values back into a branch: the exchange
        // is by xor under the mask, and only the larger one's sign and
        // exponent are needed, and |de|.
        std::uint64_t mask = 0 - std::uint64_t(swap);
        std::uint64_t xm = (a.m ^ b.m) & mask;
        a.m ^= xm;
        b.m ^= xm;
        int imask = -int(swap);
        a.sign ^= differ & static_cast<unsigned>(imask);
        a.e -= de & imask;
        d = static_cast<unsigned>((de ^ imask) - imask);
    } else {
        if (swap) {
            operand t = a;
            a = b;
            b = t;
            de = -de;
        }
        d = static_cast<unsigned>(de);
    }
    std::uint64_t bh, bl;  // b aligned to a: exactly below 64 places, else jammed
    if (SOFT_LIKELY(d < 64)) {
        bh = b.m >> d;
        bl = (b.m << 1) << (63 - d);
    } else {
        w128::u128 x = align_far(b.m, d);
        bh = x.hi;
        bl = x.lo;
    }
    int e = a.e;
    if (differ == 0) {
        std::uint64_t s = a.m + bh, extra = bl;
        if (s < a.m) {  // carried into bit 64: one place right
            extra = (extra >> 1) | (extra & 1) | (s << 63);
            s = (s >> 1) | (std::uint64_t(1) << 63);
            e++;
        }
        return unrounded{a.sign, e, s, extra, false};
    }
    std::uint64_t hi = a.m - bh - (bl != 0), lo = 0 - bl;  // exact
    // Normalised by the leading zeros, none when no bit was lost: whether
    // one was lost is a coin toss on data that do not repeat.  hi is zero
    // only for a difference below 2^-63 a.
    if (SOFT_UNLIKELY(hi == 0)) {
        if (lo == 0)
            return unrounded{0, 0, 0, 0, true};  // x - x is +0
        hi = lo;
        lo = 0;
        e -= 64;
    }
    unsigned z = static_cast<unsigned>(w128::clz64(hi));
    hi = (hi << z) | ((lo >> 1) >> (63 - z));
    lo <<= z;
    e -= static_cast<int>(z);
    return unrounded{a.sign, e, hi, lo, false};
}

// The same, rounded.
template <bool masked>
SOFT_INLINE result add_core(operand a, operand b)
{
    unrounded x = add_exact<masked>(a, b);
    if (x.zero)
        return result{0, 0, 0};
    return round_pack(x.sign, x.e, x.hi, x.lo);
}

SOFT_INLINE result mul_core(operand a, operand b)
{
    w128::u128 p = w128::mul(a.m, b.m);  // exact
    int e = a.e + b.e - extended_format::bias + 1;
    // The product below 2: one place left, by a shift of 0 or 1.
    std::uint64_t below = (~p.hi) >> 63;
    std::uint64_t hi = (p.hi << below) | ((p.lo >> 63) & below), lo = p.lo << below;
    return round_pack(a.sign ^ b.sign, e - static_cast<int>(below), hi, lo);
}

// The operations whose operands are a widened single or double, named in
// real.h.  A normal single or double is a normal extended value, and a
// product or sum of two such lies far inside the extended range: taken
// straight from the operands' bits, with no test of the extended encodings
// and no test of the exponent's range before rounding.  Everything else
// (zeros, subnormals, infinities, NaNs) takes the general operation.

// A single or double's biased exponent neither 0 nor all ones.
template <class F>
SOFT_INLINE bool normal_bits(std::uint64_t u)
{
    unsigned biased = static_cast<unsigned>(u >> (F::precision - 1)) & unsigned(F::top + 1);
    return biased - 1 < unsigned(F::top);
}

// A normal single or double as an operand, exactly: its fraction shifted
// under the integer bit (for a single the exponent's lowest bit lands on
// bit 63, which is set anyway), the exponent rebiased.
template <class F>
SOFT_INLINE operand operand_of_bits(std::uint64_t u)
{
    constexpr int fraction_bits = F::precision - 1;
    int biased = static_cast<int>((u >> fraction_bits) & unsigned(F::top + 1));
    return operand{static_cast<unsigned>(u >> (fraction_bits + F::exponent_bits)) << 15,
                   biased - F::bias + extended_format::bias, (u << (64 - F::precision)) | (std::uint64_t(1) << 63)};
}

// a * b rounded to extended where the exact product's exponent is known to
// be inside the normal range, as it is for two widened normal values: a
// double's exponents span 2^-1022 to 2^1024, a product of two at most
// 2^-2044 to 2^2048.  Only a significand of all ones can carry on
// rounding, and it stays in range.
SOFT_INLINE result mul_in_range(operand a, operand b)
{
    w128::u128 p = w128::mul(a.m, b.m);
    int e = a.e + b.e - extended_format::bias + 1;
    std::uint64_t below = (~p.hi) >> 63;
    std::uint64_t hi = (p.hi << below) | ((p.lo >> 63) & below), lo = p.lo << below;
    e -= static_cast<int>(below);
    constexpr std::uint64_t half = std::uint64_t(1) << 63;
    std::uint64_t k = hi + std::uint64_t(lo > half - (hi & 1));
    if (SOFT_UNLIKELY(k < hi)) {  // all ones rounded up: 2^64, one place right
        k = half;
        e++;
    }
    return result{k, static_cast<std::uint16_t>((a.sign ^ b.sign) | static_cast<unsigned>(e)),
                  lo != 0 ? unsigned(inexact) : 0u};
}

// The general operations on the widened values, out of line (edges.cpp).
template <class F>
SOFT_COLD result mul_widened_special(std::uint64_t u, std::uint64_t v);
SOFT_COLD result sub_widened_special(std::uint64_t u, ext x);

// The rare path's faults raised where it rejoins, `trap` set: what is
// left are flags that trap nothing, and the test of the common path's
// flags folds away.
template <bool trap>
SOFT_INLINE result raised_here(result r)
{
    if (trap) {
        raise(r.flags);
        r.flags &= ~unsigned(invalid | divide_by_zero | overflow);
    }
    return r;
}

// u * v for the bits u of a single or double and v of a double, each
// widened exactly.
template <class F, bool trap = false>
SOFT_INLINE result mul_widened(std::uint64_t u, std::uint64_t v)
{
    if (SOFT_LIKELY(normal_bits<F>(u) && normal_bits<double_format>(v)))
        return mul_in_range(operand_of_bits<F>(u), operand_of_bits<double_format>(v));
    return raised_here<trap>(mul_widened_special<F>(u, v));
}

// n / d and n % d for a normalised d and n.hi < d: the reciprocal's
// quotient estimate and its two corrections as in w128::div_normalised,
// the first, which random operands take two times in three, by a mask.
SOFT_INLINE std::uint64_t quotient(w128::u128 n, std::uint64_t d, std::uint64_t v, std::uint64_t& remainder)
{
    w128::u128 q = w128::add(w128::mul(v, n.hi), n);
    std::uint64_t q1 = q.hi + 1, r = n.lo - q1 * d;
    std::uint64_t over = 0 - std::uint64_t(r > q.lo);
    q1 += over;
    r += d & over;
    if (SOFT_UNLIKELY(r >= d)) {
        q1++;
        r -= d;
    }
    remainder = r;
    return q1;
}

// a / b, v the reciprocal of b's significand (w128::reciprocal).
SOFT_INLINE result div_core(operand a, operand b, std::uint64_t v)
{
    // The dividend placed so that the quotient has exactly 64 bits: halved
    // (shifted by 1, not 0) when its significand is not below the divisor's.
    std::uint64_t halve = std::uint64_t(a.m >= b.m);
    int e = a.e - b.e + extended_format::bias - 1 + static_cast<int>(halve);
    w128::u128 n{a.m >> halve, (a.m & halve) << 63};
    std::uint64_t r;
    std::uint64_t q = quotient(n, b.m, v, r);
    unsigned sign = a.sign ^ b.sign;
    // The remainder against half the divisor gives the rounding bit.  It is
    // never exactly half: 2 n = (2 q + 1) b would put an odd factor of at
    // least 2^64 + 1 into the 64-bit a.  So there is no tie, and in range
    // the quotient rounds up exactly when r > b - r, inexact when r != 0.
    // Nor does q + 1 carry out: unhalved, a.m < b leaves q below 2^64 - 1;
    // halved, q = 2^64 - 1 needs a.m 2^63 >= (2^64 - 1) b, so a.m >= 2 b - 1,
    // which only a.m = 2^64 - 1 over b = 2^63 meets, with r = 0.
    bool up = r >= b.m - r;
    if (SOFT_LIKELY(unsigned(e - 1) < unsigned(extended_format::top)))
        return result{q + std::uint64_t(up), static_cast<std::uint16_t>(sign | static_cast<unsigned>(e)),
                      r != 0 ? unsigned(inexact) : 0u};
    // Outside the normal exponents: the one rounding routine.
    std::uint64_t extra = std::uint64_t(r != 0) | (std::uint64_t(up) << 63);
    return round_pack(sign, e, q, extra);
}

// The exponent field neither 0 nor all ones: with 1 added, sign or no
// sign, those two and only those leave bits 1 to 14 clear.  One addition
// and one test an operand; the tests are branches that always go the same
// way on the inline path.
inline bool exponent_normal(std::uint16_t se)
{
    return ((se + 1u) & 0x7ffeu) != 0;
}

inline bool finite_normal(ext x)
{
    return exponent_normal(x.se) && (x.m >> 63);
}

inline bool both_finite_normal(ext x, ext y)
{
    return exponent_normal(x.se) && exponent_normal(y.se) && ((x.m & y.m) >> 63);
}

// A finite normal ext as an operand, its sign flipped by `flip` (0x8000).
inline operand operand_of(ext x, unsigned flip = 0)
{
    return operand{(x.se & 0x8000u) ^ flip, x.se & 0x7fff, x.m};
}

// The other encodings (edges.cpp), out of line.
SOFT_COLD result add_special(ext x, ext y, unsigned flip);
SOFT_COLD result mul_special(ext x, ext y);
SOFT_COLD result div_special(ext x, ext y);
SOFT_COLD order compare_special(ext x, ext y, unsigned& flags);

inline result add(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return add_core<false>(operand_of(x), operand_of(y));
    return add_special(x, y, 0);
}

inline result sub(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return add_core<false>(operand_of(x), operand_of(y, 0x8000));
    return add_special(x, y, 0x8000);
}

// u - x for the bits u of a double, widened exactly.
template <bool trap = false>
SOFT_INLINE result sub_widened(std::uint64_t u, ext x)
{
    if (SOFT_LIKELY(normal_bits<double_format>(u) && finite_normal(x)))
        return add_core<true>(operand_of_bits<double_format>(u), operand_of(x, 0x8000));
    return raised_here<trap>(sub_widened_special(u, x));
}

inline result mul(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return mul_core(operand_of(x), operand_of(y));
    return mul_special(x, y);
}

inline result div(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return div_core(operand_of(x), operand_of(y), w128::reciprocal(y.m));
    return div_special(x, y);
}

// The reciprocal of a divisor's significand, taken before the divisor is
// known to be normal (its integer bit forced; the value is read only when
// it is): a divisor formed before a call, and its reciprocal with it, is
// ready when the dividend comes back, the reciprocal's chain of products
// done beside the call's work rather than after it.
inline std::uint64_t divisor_reciprocal(ext y)
{
    return w128::reciprocal(y.m | (std::uint64_t(1) << 63));
}

inline result div(ext x, ext y, std::uint64_t v)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return div_core(operand_of(x), operand_of(y), v);
    return div_special(x, y);
}

// Two finite normal values: the sign, then the encodings order the magnitudes.
inline order order_of(ext x, ext y)
{
    bool sx = x.se >> 15, sy = y.se >> 15;
    if (sx != sy)
        return sx ? order::less : order::greater;
    unsigned ex = x.se & 0x7fff, ey = y.se & 0x7fff;
    if (ex == ey && x.m == y.m)
        return order::equal;
    bool smaller = ex < ey || (ex == ey && x.m < y.m);
    return smaller != sx ? order::less : order::greater;
}

inline order compare(ext x, ext y, unsigned& flags)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return order_of(x, y);
    return compare_special(x, y, flags);
}

// x < y for finite normal x and y: the magnitudes compared as one number
// each, (exponent, significand), by the borrow through both words.
inline bool less_normal(ext x, ext y)
{
    int ex = x.se & 0x7fff, ey = y.se & 0x7fff;
    bool below = ex - ey - int(x.m < y.m) < 0, above = ey - ex - int(y.m < x.m) < 0;
    bool sx = x.se >> 15, sy = y.se >> 15;
    return sx != sy ? sx : sx ? above : below;
}

// A binary format's encoding in the low bits of `bits`, with the flags raised.
struct encoded {
    std::uint64_t bits;
    unsigned flags;
};

template <class F>
SOFT_INLINE encoded encode(unsigned sign, rounded r)
{
    constexpr int fraction_bits = F::precision - 1;
    std::uint64_t fraction = r.sig & ((std::uint64_t(1) << fraction_bits) - 1);
    return encoded{(std::uint64_t(sign >> 15) << (fraction_bits + F::exponent_bits)) |
                       (std::uint64_t(r.biased) << fraction_bits) | fraction,
                   r.flags};
}

template <class F>
SOFT_COLD encoded narrow_special(ext x);

// The one narrowing: to single or double, rounded.  Inline only for a
// normal value whose exponent is one of F's normal ones, which one test
// of the exponent settles (it leaves out the extended zeros, subnormals,
// infinities and NaNs as well); the integer bit rules out an unnormal.
// The rest, in range or not, goes through narrow_special.
template <class F>
SOFT_INLINE encoded narrow(ext x)
{
    int e = (x.se & 0x7fff) - extended_format::bias + F::bias;
    if (SOFT_LIKELY(unsigned(e - 1) < unsigned(F::top) && (x.m >> 63)))
        return encode<F>(x.se & 0x8000u, round_nearest<F, false>(e, x.m, 0, false));
    return narrow_special<F>(x);
}

inline float_result to_float(ext x)
{
    encoded n = narrow<single_format>(x);
    std::uint32_t u = static_cast<std::uint32_t>(n.bits);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return float_result{v, n.flags};
}

inline double_result to_double(ext x)
{
    encoded n = narrow<double_format>(x);
    double v;
    std::memcpy(&v, &n.bits, sizeof v);
    return double_result{v, n.flags};
}

// u - x rounded to extended, then to double, for the bits u of a double:
// both roundings, the extended one kept in registers for the second, not
// packed and taken apart again.  Inline when both operands are normal and
// the difference lies among the double's normal exponents, which puts it
// far inside the extended range: no test of that range before the first
// rounding, and one after it for a carry into the double's infinity.  The
// rest (zero, subnormal, infinite or NaN operands, a zero difference, one
// outside the double's normal range) takes the general difference and
// narrowing, the difference's faults raised first, `trap` set.
template <bool trap>
SOFT_COLD encoded sub_widened_narrowed_special(std::uint64_t u, ext x)
{
    result d = raised_here<trap>(sub_widened_special(u, x));
    ext v;
    v.m = d.m;
    v.se = d.se;
    encoded n = narrow<double_format>(v);
    n.flags |= d.flags;
    return n;
}

template <bool trap = false>
SOFT_INLINE encoded sub_widened_narrowed(std::uint64_t u, ext x)
{
    constexpr int rebias = extended_format::bias - double_format::bias;
    if (SOFT_LIKELY(normal_bits<double_format>(u) && finite_normal(x))) {
        unrounded d = add_exact<true>(operand_of_bits<double_format>(u), operand_of(x, 0x8000));
        // A zero difference has e = 0, outside the double's range.
        if (SOFT_LIKELY(unsigned(d.e - rebias - 1) < unsigned(double_format::top))) {
            rounded r = round_nearest<extended_format, false>(d.e, d.hi, d.lo, false);
            int e = r.biased - rebias;
            if (SOFT_LIKELY(e <= double_format::top)) {
                rounded n = round_nearest<double_format, false>(e, r.sig, 0, false);
                encoded v = encode<double_format>(d.sign, n);
                v.flags |= r.flags;
                return v;
            }
        }
    }
    return sub_widened_narrowed_special<trap>(u, x);
}

// s + u^2 for the bits u of a double, the square rounded to extended and
// then the sum: a sum of squares, as the terms come.  Inline when s is
// positive and normal and u normal: the square lies far inside the
// extended range (mul_in_range), and both operands of the sum are
// positive, so that the sum's difference path folds away and its
// operands need no test; an s of +0 gives the square.  The rest (a zero,
// subnormal, infinite or NaN u; an s that is -0, subnormal, infinite,
// NaN or negative) takes the general product and sum, the product's
// faults raised first, `trap` set.
template <bool trap>
SOFT_COLD result add_square_special(ext s, std::uint64_t u)
{
    result t = raised_here<trap>(mul_widened<double_format>(u, u));
    ext v;
    v.m = t.m;
    v.se = t.se;
    result r = add(s, v);
    r.flags |= t.flags;
    return r;
}

template <bool trap = false>
SOFT_INLINE result add_square(ext s, std::uint64_t u)
{
    if (SOFT_LIKELY(normal_bits<double_format>(u))) {
        operand a = operand_of_bits<double_format>(u);
        a.sign = 0;
        result t = mul_in_range(a, a);
        if (SOFT_LIKELY(unsigned(s.se) - 1 < unsigned(extended_format::top) && (s.m >> 63))) {
            result r = add_core<false>(operand{0, s.se, s.m}, operand{0, t.se, t.m});
            r.flags |= t.flags;
            return r;
        }
        // +0 + t is t, exactly: a sum's start, inline, as a sum over a
        // few points starts often.
        if ((s.se | s.m) == 0)
            return t;
    }
    return add_square_special<trap>(s, u);
}

template <class F>
SOFT_COLD result widen_special(unsigned sign, int biased, std::uint64_t fraction);

// The one widening, exact: a normal single or double is a normal extended value.
template <class F>
SOFT_INLINE result widen(std::uint64_t u)
{
    constexpr int fraction_bits = F::precision - 1;
    int biased = static_cast<int>((u >> fraction_bits) & unsigned(F::top + 1));
    unsigned sign = static_cast<unsigned>(u >> (fraction_bits + F::exponent_bits)) << 15;
    std::uint64_t fraction = u & ((std::uint64_t(1) << fraction_bits) - 1);
    if (SOFT_LIKELY(unsigned(biased - 1) < unsigned(F::top)))
        return result{(fraction << (64 - F::precision)) | (std::uint64_t(1) << 63),
                      static_cast<std::uint16_t>(sign | unsigned(biased - F::bias + extended_format::bias)), 0};
    // A zero inline: a constant zero (a sum's start) folds to its encoding
    // here.  Through the cold call it would mark the rest of its caller,
    // loop and all, as never run, and the compiler lays that out for size.
    if (biased == 0 && fraction == 0)
        return result{0, static_cast<std::uint16_t>(sign), 0};
    return widen_special<F>(sign, biased, fraction);
}

inline result from_double(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return widen<double_format>(u);
}

inline result from_float(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return widen<single_format>(u);
}

inline result from_int16(std::int16_t n)
{
    if (n == 0)
        return result{0, 0, 0};
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    int z = w128::clz64(magnitude);
    return result{magnitude << z, static_cast<std::uint16_t>((n < 0 ? 0x8000 : 0) | (extended_format::bias + 63 - z)),
                  0};
}

} // namespace soft
