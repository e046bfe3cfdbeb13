// The arithmetic of the software extended real, included by ext_backend.h:
// the rounding routine, the exact operations on finite nonzero operands,
// and the inline path for finite normal ones.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/w128.h"

namespace soft {

// A binary format: significand bits (integer bit included), the exponent
// bias and the largest biased exponent of a finite number.
struct extended_format {
    static constexpr int precision = 64, bias = 16383, top = 0x7ffe;
};
struct double_format {
    static constexpr int precision = 53, bias = 1023, top = 0x7fe;
};
struct single_format {
    static constexpr int precision = 24, bias = 127, top = 0xfe;
};

// A rounded value: the significand in `precision` bits, integer bit
// included, and the biased exponent, 0 for a subnormal or zero.  An
// overflow is the infinity: exponent top + 1, the integer bit alone.
struct rounded {
    std::uint64_t sig;
    int biased;
};

// (sig, extra) >> s for s >= 64, the bits shifted out gathered into the
// lowest bit of the lower word.
w128::u128 shift_right_far(w128::u128 x, int s);

// (sig, extra) >> s for s >= 1, the same.  The gathered bit stays far below
// the rounding position, so it only breaks ties.
inline w128::u128 shift_right_jam(w128::u128 x, int s)
{
    if (s >= 64)
        return shift_right_far(x, s);
    return w128::u128{x.hi >> s, (x.hi << (64 - s)) | (x.lo != 0)};
}

// The one rounding routine.  The exact value is (sig + extra / 2^64)
// * 2^(e - bias - 63) with bit 63 of sig set: e is the biased exponent of
// the leading bit, below 1 for a result in the subnormal range.  Sets
// inexact, underflow and overflow in `flags`.
template <class F>
inline rounded round(int e, std::uint64_t sig, std::uint64_t extra, unsigned& flags)
{
    constexpr int drop = 64 - F::precision;
    constexpr std::uint64_t lead = std::uint64_t(1) << (F::precision - 1);
    const rounded infinity{lead, F::top + 1};
    bool tiny = false;
    if (unsigned(e - 1) >= unsigned(F::top)) {  // outside the normal exponents
        if (e > F::top) {
            flags |= overflow | inexact;
            return infinity;
        }
        w128::u128 x = shift_right_jam(w128::u128{sig, extra}, 1 - e);
        sig = x.hi;
        extra = x.lo;
        e = 1;
        tiny = true;
    }
    // The first bit below the kept ones decides; the rest break the tie.
    std::uint64_t kept, half, below;
    if constexpr (drop == 0) {
        kept = sig;
        half = extra >> 63;
        below = extra << 1;
    } else {
        kept = sig >> drop;
        half = (sig >> (drop - 1)) & 1;
        below = (sig << (65 - drop)) | extra;
    }
    if (half || below)
        flags |= tiny ? inexact | underflow : inexact;
    if (half && (below || (kept & 1))) {
        kept++;
        if (kept == (drop ? lead << 1 : 0)) {  // carried out of the significand
            kept = lead;
            if (++e > F::top) {
                flags |= overflow;
                return infinity;
            }
        }
    }
    return rounded{kept, kept & lead ? e : 0};
}

inline result round_pack(bool sign, int e, std::uint64_t sig, std::uint64_t extra)
{
    unsigned flags = 0;
    rounded r = round<extended_format>(e, sig, extra, flags);
    return result{r.sig, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | r.biased), flags};
}

// A result whose leading bit lies outside the normal exponents: the
// subnormal range or beyond the largest finite value.
SOFT_COLD result round_outside(std::uint16_t sign, int e, std::uint64_t sig, std::uint64_t extra);

// round_pack with the sign in bit 15 of `sign`, for the common case
// inline: a normal result, the carry out of the significand rare.
inline result round_normal(std::uint16_t sign, int e, std::uint64_t sig, std::uint64_t extra)
{
    if (SOFT_UNLIKELY(unsigned(e - 1) >= unsigned(extended_format::top)))
        return round_outside(sign, e, sig, extra);
    // Up when the rest is above half, or half and the kept part odd.
    const std::uint64_t half = std::uint64_t(1) << 63;
    unsigned flags = extra ? unsigned(inexact) : 0u;
    if (extra > half - (sig & 1)) {
        if (SOFT_UNLIKELY(++sig == 0)) {  // all ones rounded up: 2^64, the next binade
            sig = half;
            if (++e > extended_format::top)
                flags |= overflow;  // the carry reached the infinity's encoding
        }
    }
    return result{sig, static_cast<std::uint16_t>(sign | e), flags};
}

// A finite nonzero operand: bit 63 of m set, e the biased exponent of that
// bit (below 1 for a subnormal brought to this form).
struct operand {
    bool sign;
    int e;
    std::uint64_t m;
};

inline result add_magnitudes(operand a, operand b)
{
    if (a.e < b.e) {
        operand t = a;
        a = b;
        b = t;
    }
    w128::u128 x{b.m, 0};
    if (a.e > b.e)
        x = shift_right_jam(x, a.e - b.e);
    std::uint64_t s = x.hi + a.m, extra = x.lo;
    int e = a.e;
    if (s < a.m) {  // carried into bit 64
        extra = (extra >> 1) | (extra & 1) | (s << 63);
        s = (s >> 1) | (std::uint64_t(1) << 63);
        e++;
    }
    return round_pack(a.sign, e, s, extra);
}

inline result subtract_magnitudes(operand a, operand b)
{
    if (a.e < b.e || (a.e == b.e && a.m < b.m)) {
        operand t = a;
        a = b;
        b = t;
    }
    if (a.e == b.e) {
        std::uint64_t m = a.m - b.m;  // exact
        if (m == 0)
            return result{0, 0, 0};  // x - x is +0
        int z = w128::clz64(m);
        return round_pack(a.sign, a.e - z, m << z, 0);
    }
    w128::u128 x = shift_right_jam(w128::u128{b.m, 0}, a.e - b.e);
    // a - b over two words: the lower one borrows when b has bits there.
    w128::u128 r{a.m - x.hi - (x.lo != 0), 0 - x.lo};
    int e = a.e;
    if (!(r.hi >> 63)) {  // one bit lost, or more when b was within a factor of two
        int z = w128::clz(r);
        r = w128::shl(r, z);
        e -= z;
    }
    return round_pack(a.sign, e, r.hi, r.lo);
}

inline result add_operands(operand a, operand b)
{
    return a.sign == b.sign ? add_magnitudes(a, b) : subtract_magnitudes(a, b);
}

inline result mul_operands(operand a, operand b)
{
    w128::u128 p = w128::mul(a.m, b.m);  // exact
    int e = a.e + b.e - extended_format::bias + 1;
    if (!(p.hi >> 63)) {
        p = w128::u128{(p.hi << 1) | (p.lo >> 63), p.lo << 1};
        e--;
    }
    return round_pack(a.sign != b.sign, e, p.hi, p.lo);
}

inline result div_operands(operand a, operand b)
{
    // The dividend placed so that the quotient has exactly 64 bits.
    int e = a.e - b.e + extended_format::bias;
    w128::u128 n{a.m >> 1, a.m << 63};
    if (a.m < b.m) {
        n = w128::u128{a.m, 0};
        e--;
    }
    std::uint64_t r;
    std::uint64_t q = w128::div_normalised(n, b.m, w128::reciprocal(b.m), r);
    // The remainder against half the divisor gives the rounding bit.  It is
    // never exactly half: 2 n = (2 q + 1) b would put an odd factor of at
    // least 2^64 + 1 into the 64-bit a.
    const std::uint64_t half = std::uint64_t(1) << 63;
    std::uint64_t extra = r == 0 ? 0 : r < b.m - r ? 1 : half | 1;
    return round_pack(a.sign != b.sign, e, q, extra);
}

inline bool finite_normal(ext x)
{
    return unsigned((x.se & 0x7fff) - 1) < 0x7ffeu && (x.m >> 63);
}

inline operand operand_of(ext x)
{
    return operand{bool(x.se >> 15), x.se & 0x7fff, x.m};
}

// The special operands, out of line.
SOFT_COLD result add_special(ext x, ext y, bool negate_y);
SOFT_COLD result mul_special(ext x, ext y);
SOFT_COLD result div_special(ext x, ext y);
SOFT_COLD order compare_special(ext x, ext y, unsigned& flags);
SOFT_COLD result widen_special(bool sign, int biased, std::uint64_t fraction, int fraction_bits, int bias);
SOFT_COLD double_result to_double_special(ext x);
SOFT_COLD float_result to_float_special(ext x);

// Finite normal x and y, the sign of y flipped by `flip` (0x8000 for a
// difference).  An alignment of 64 bits or more, and a difference whose
// upper word cancels, go the general way.
inline result add_normal(ext x, ext y, unsigned flip, bool negate_y)
{
    unsigned sx = x.se, sy = y.se ^ flip;
    int ex = static_cast<int>(sx & 0x7fff), ey = static_cast<int>(sy & 0x7fff);
    // a the operand of larger magnitude: (exponent, significand) compared
    // as one number, the borrow of the lower word carried into the upper.
    std::uint64_t am = x.m, bm = y.m;
    unsigned sa = sx;
    int ea = ex, eb = ey;
    if (ex - ey - int(x.m < y.m) < 0) {
        am = y.m;
        bm = x.m;
        sa = sy;
        ea = ey;
        eb = ex;
    }
    unsigned d = static_cast<unsigned>(ea - eb);
    if (SOFT_UNLIKELY(d > 63))
        return add_special(x, y, negate_y);
    std::uint64_t bh = bm >> d, bl = (bm << 1) << (63 - d);  // b aligned, exactly
    std::uint16_t sign = static_cast<std::uint16_t>(sa & 0x8000);
    if (!((sx ^ sy) & 0x8000)) {
        std::uint64_t s = am + bh, extra = bl;
        if (s < am) {  // carried into bit 64: one place right
            extra = (extra >> 1) | (extra & 1) | (s << 63);
            s = (s >> 1) | (std::uint64_t(1) << 63);
            ea++;
        }
        return round_normal(sign, ea, s, extra);
    }
    std::uint64_t hi = am - bh - (bl != 0), lo = 0 - bl;  // exact
    if (!(hi >> 63)) {  // one bit lost, or more when b was within a factor of two
        if (SOFT_UNLIKELY(hi == 0))
            return add_special(x, y, negate_y);
        unsigned z = static_cast<unsigned>(w128::clz64(hi));
        hi = (hi << z) | ((lo >> 1) >> (63 - z));
        lo <<= z;
        ea -= static_cast<int>(z);
    }
    return round_normal(sign, ea, hi, lo);
}

inline result mul_normal(ext x, ext y)
{
    w128::u128 p = w128::mul(x.m, y.m);  // exact
    int e = (x.se & 0x7fff) + (y.se & 0x7fff) - extended_format::bias + 1;
    if (!(p.hi >> 63)) {  // the product below 2: one place left
        p = w128::u128{(p.hi << 1) | (p.lo >> 63), p.lo << 1};
        e--;
    }
    return round_normal(static_cast<std::uint16_t>((x.se ^ y.se) & 0x8000), e, p.hi, p.lo);
}

inline result div_normal(ext x, ext y)
{
    // The dividend placed so that the quotient has exactly 64 bits: halved
    // when its significand is not below the divisor's.
    int e = (x.se & 0x7fff) - (y.se & 0x7fff) + extended_format::bias;
    w128::u128 n{x.m >> 1, x.m << 63};
    if (x.m < y.m) {
        n = w128::u128{x.m, 0};
        e--;
    }
    std::uint64_t r;
    std::uint64_t q = w128::div_normalised(n, y.m, w128::reciprocal(y.m), r);
    // The remainder against half the divisor gives the rounding bit; it is
    // never exactly half (see div_operands).
    std::uint64_t extra = std::uint64_t(r != 0) | (std::uint64_t(r >= y.m - r) << 63);
    return round_normal(static_cast<std::uint16_t>((x.se ^ y.se) & 0x8000), e, q, extra);
}

inline bool both_finite_normal(ext x, ext y)
{
    unsigned ex = (x.se & 0x7fffu) - 1, ey = (y.se & 0x7fffu) - 1;
    return (ex < 0x7ffeu) & (ey < 0x7ffeu) & static_cast<unsigned>((x.m & y.m) >> 63);
}

inline bool is_zero(ext x)
{
    return (x.se & 0x7fff) == 0 && x.m == 0;
}

// A sum that starts at zero: zero plus a normal value is that value.
inline result add_zero_or_special(ext x, ext y, unsigned flip, bool negate_y)
{
    if (is_zero(x) && finite_normal(y))
        return result{y.m, static_cast<std::uint16_t>(y.se ^ flip), 0};
    return add_special(x, y, negate_y);
}

inline result add(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return add_normal(x, y, 0, false);
    return add_zero_or_special(x, y, 0, false);
}

inline result sub(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return add_normal(x, y, 0x8000, true);
    return add_zero_or_special(x, y, 0x8000, true);
}

inline result mul(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return mul_normal(x, y);
    return mul_special(x, y);
}

inline result div(ext x, ext y)
{
    if (SOFT_LIKELY(both_finite_normal(x, y)))
        return div_normal(x, y);
    return div_special(x, y);
}

// Two ordered values of the same sign: the encodings order the magnitudes.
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

// Widening is exact: a normal single or double is a normal extended value.
inline result from_double(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    int biased = static_cast<int>((u >> 52) & 0x7ff);
    std::uint16_t sign = static_cast<std::uint16_t>((u >> 63) << 15);
    if (SOFT_LIKELY(unsigned(biased - 1) < 0x7feu))
        return result{(u << 11) | (std::uint64_t(1) << 63),
                      static_cast<std::uint16_t>(sign | (biased - 1023 + extended_format::bias)), 0};
    if ((u << 1) == 0)
        return result{0, sign, 0};
    return widen_special(sign, biased, u & 0xfffffffffffffu, 52, 1023);
}

inline result from_float(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    int biased = static_cast<int>((u >> 23) & 0xff);
    std::uint16_t sign = static_cast<std::uint16_t>((u >> 31) << 15);
    if (SOFT_LIKELY(unsigned(biased - 1) < 0xfeu))
        return result{(std::uint64_t(u) << 40) | (std::uint64_t(1) << 63),
                      static_cast<std::uint16_t>(sign | (biased - 127 + extended_format::bias)), 0};
    if ((u << 1) == 0)
        return result{0, sign, 0};
    return widen_special(sign, biased, u & 0x7fffffu, 23, 127);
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

// Narrowed to a normal result: the significand's kept bits added to the
// exponent field, so that a carry out of the significand steps the exponent,
// up to the infinity's encoding.  Values outside the normal range go the
// general way.
inline double_result to_double(ext x)
{
    int e = (x.se & 0x7fff) - extended_format::bias + double_format::bias;
    if (SOFT_UNLIKELY(unsigned(e - 1) >= unsigned(double_format::top) || !(x.m >> 63)))
        return to_double_special(x);
    const std::uint64_t half = std::uint64_t(1) << 63;
    std::uint64_t kept = x.m >> 11, rest = x.m << 53;
    std::uint64_t u = (std::uint64_t(e - 1) << 52) + kept + (rest > half - (kept & 1));
    unsigned flags = rest ? unsigned(inexact) : 0u;
    if ((u >> 52) == 0x7ff)
        flags |= overflow;
    u |= std::uint64_t(x.se >> 15) << 63;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return double_result{v, flags};
}

inline float_result to_float(ext x)
{
    int e = (x.se & 0x7fff) - extended_format::bias + single_format::bias;
    if (SOFT_UNLIKELY(unsigned(e - 1) >= unsigned(single_format::top) || !(x.m >> 63)))
        return to_float_special(x);
    const std::uint64_t half = std::uint64_t(1) << 63;
    std::uint64_t kept = x.m >> 40, rest = x.m << 24;
    std::uint32_t u = static_cast<std::uint32_t>((std::uint64_t(e - 1) << 23) + kept + (rest > half - (kept & 1)));
    unsigned flags = rest ? unsigned(inexact) : 0u;
    if ((u >> 23) == 0xff)
        flags |= overflow;
    u |= std::uint32_t(x.se >> 15) << 31;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return float_result{v, flags};
}

} // namespace soft
