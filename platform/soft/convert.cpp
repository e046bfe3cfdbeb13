// Widening to extended (exact) and narrowing to double and single (rounded).
#include <cstring>

#include "soft.h"

namespace soft {

namespace {

// An IEEE binary value of `f` with `fraction_bits` stored fraction bits,
// widened exactly.
result widen(bool sign, int biased, std::uint64_t fraction, int fraction_bits, const format& f)
{
    unsigned flags = 0;
    if (biased == 2 * f.emax + 1) {
        if (fraction == 0)
            return pack_infinity(sign);
        // A NaN keeps its payload at the top of the significand; a
        // signalling one is quieted and reported.
        std::uint64_t m = (std::uint64_t(1) << 63) | (fraction << (63 - fraction_bits));
        if (!((m >> 62) & 1))
            flags |= invalid;
        return result{m | (std::uint64_t(1) << 62), static_cast<std::uint16_t>((sign ? 0x8000 : 0) | 0x7fff), flags};
    }
    if (biased == 0 && fraction == 0)
        return pack_zero(sign);
    std::uint64_t sig = biased ? fraction | (std::uint64_t(1) << fraction_bits) : fraction;
    int e = (biased ? biased : 1) - f.emax - fraction_bits;
    return round_extended(sign, sig, e, false);
}

// A NaN narrowed: the top of its significand as the payload, quieted.
std::uint64_t narrow_nan(const unpacked& a, int fraction_bits, unsigned& flags)
{
    if (a.what == kind::signalling_nan)
        flags |= invalid;
    std::uint64_t fraction = (a.m << 1) >> (64 - fraction_bits);
    return fraction | (std::uint64_t(1) << (fraction_bits - 1));
}

// Narrowed to `f`: the sign, biased exponent and fraction of the result.
struct narrowed {
    bool sign;
    std::uint64_t biased;
    std::uint64_t fraction;
    unsigned flags;
};

narrowed narrow(ext x, const format& f)
{
    const int fraction_bits = f.precision - 1;
    const std::uint64_t top = 2 * f.emax + 1;
    const std::uint64_t mask = (std::uint64_t(1) << fraction_bits) - 1;
    unsigned flags = 0;
    unpacked a = unpack(x);
    switch (a.what) {
    case kind::unsupported:
        return narrowed{true, top, std::uint64_t(1) << (fraction_bits - 1), invalid};
    case kind::quiet_nan:
    case kind::signalling_nan: {
        std::uint64_t fr = narrow_nan(a, fraction_bits, flags);
        return narrowed{a.sign, top, fr, flags};
    }
    case kind::infinity:
        return narrowed{a.sign, top, 0, 0};
    case kind::zero:
        return narrowed{a.sign, 0, 0, 0};
    case kind::finite:
        break;
    }
    rounded r = round(a.sign, a.m, a.e - 16446, false, f, flags);
    if (r.biased == static_cast<int>(top))
        return narrowed{a.sign, top, 0, flags};
    return narrowed{a.sign, static_cast<std::uint64_t>(r.biased), r.sig & mask, flags};
}

} // namespace

result from_float(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return widen(u >> 31, (u >> 23) & 0xff, u & 0x7fffff, 23, binary32);
}

result from_double(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return widen(u >> 63, static_cast<int>((u >> 52) & 0x7ff), u & 0xfffffffffffffu, 52, binary64);
}

result from_int16(std::int16_t n)
{
    if (n == 0)
        return pack_zero(false);
    int magnitude = n < 0 ? -n : n;
    return round_extended(n < 0, static_cast<u128>(magnitude), 0, false);
}

float_result to_float(ext x)
{
    narrowed n = narrow(x, binary32);
    std::uint32_t u = (n.sign ? 0x80000000u : 0) | static_cast<std::uint32_t>(n.biased << 23) |
                      static_cast<std::uint32_t>(n.fraction);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return float_result{v, n.flags};
}

double_result to_double(ext x)
{
    narrowed n = narrow(x, binary64);
    std::uint64_t u = (n.sign ? std::uint64_t(1) << 63 : 0) | (n.biased << 52) | n.fraction;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return double_result{v, n.flags};
}

} // namespace soft
