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

result add_special(ext x, ext y, bool negate_y);
result mul_special(ext x, ext y);
result div_special(ext x, ext y);
order compare_special(ext x, ext y, unsigned& flags);
result widen_special(bool sign, int biased, std::uint64_t fraction, int fraction_bits, int bias);
double_result to_double_special(ext x);
float_result to_float_special(ext x);

inline result add(ext x, ext y)
{
    if (finite_normal(x) && finite_normal(y))
        return add_operands(operand_of(x), operand_of(y));
    return add_special(x, y, false);
}

inline result sub(ext x, ext y)
{
    if (finite_normal(x) && finite_normal(y)) {
        operand b = operand_of(y);
        b.sign = !b.sign;
        return add_operands(operand_of(x), b);
    }
    return add_special(x, y, true);
}

inline result mul(ext x, ext y)
{
    if (finite_normal(x) && finite_normal(y))
        return mul_operands(operand_of(x), operand_of(y));
    return mul_special(x, y);
}

inline result div(ext x, ext y)
{
    if (finite_normal(x) && finite_normal(y))
        return div_operands(operand_of(x), operand_of(y));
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
    if (finite_normal(x) && finite_normal(y))
        return order_of(x, y);
    return compare_special(x, y, flags);
}

// Widening is exact: a normal single or double is a normal extended value.
inline result from_double(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    int biased = static_cast<int>((u >> 52) & 0x7ff);
    std::uint16_t sign = static_cast<std::uint16_t>((u >> 63) << 15);
    if (unsigned(biased - 1) < 0x7feu)
        return result{(u << 11) | (std::uint64_t(1) << 63),
                      static_cast<std::uint16_t>(sign | (biased - 1023 + extended_format::bias)), 0};
    return widen_special(sign, biased, u & 0xfffffffffffffu, 52, 1023);
}

inline result from_float(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    int biased = static_cast<int>((u >> 23) & 0xff);
    std::uint16_t sign = static_cast<std::uint16_t>((u >> 31) << 15);
    if (unsigned(biased - 1) < 0xfeu)
        return result{(std::uint64_t(u) << 40) | (std::uint64_t(1) << 63),
                      static_cast<std::uint16_t>(sign | (biased - 127 + extended_format::bias)), 0};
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

inline double_result to_double(ext x)
{
    if (!finite_normal(x))
        return to_double_special(x);
    unsigned flags = 0;
    int e = (x.se & 0x7fff) - extended_format::bias + double_format::bias;
    rounded r = round<double_format>(e, x.m, 0, flags);
    std::uint64_t u = (std::uint64_t(x.se >> 15) << 63) | (std::uint64_t(r.biased) << 52) |
                      (r.sig & 0xfffffffffffffu);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return double_result{v, flags};
}

inline float_result to_float(ext x)
{
    if (!finite_normal(x))
        return to_float_special(x);
    unsigned flags = 0;
    int e = (x.se & 0x7fff) - extended_format::bias + single_format::bias;
    rounded r = round<single_format>(e, x.m, 0, flags);
    std::uint32_t u = (std::uint32_t(x.se >> 15) << 31) | (std::uint32_t(r.biased) << 23) |
                      static_cast<std::uint32_t>(r.sig & 0x7fffffu);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return float_result{v, flags};
}

} // namespace soft
