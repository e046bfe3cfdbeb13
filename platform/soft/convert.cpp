// Widening to extended (exact) and narrowing to double and single (rounded):
// the special operands.  Normal ones take the inline path.
#include <cstring>

#include "soft.h"

namespace soft {

namespace {

// A NaN narrowed: the top of its significand as the payload, quieted.
std::uint64_t narrow_nan(const unpacked& a, int fraction_bits, unsigned& flags)
{
    if (a.what == kind::signalling_nan)
        flags |= invalid;
    std::uint64_t fraction = (a.x.m << 1) >> (64 - fraction_bits);
    return fraction | (std::uint64_t(1) << (fraction_bits - 1));
}

// Narrowed to `F`: the sign, the biased exponent and the fraction.
struct narrowed {
    bool sign;
    std::uint64_t biased;
    std::uint64_t fraction;
    unsigned flags;
};

template <class F>
narrowed narrow(ext x)
{
    const int fraction_bits = F::precision - 1;
    const std::uint64_t all_ones = F::top + 1;
    const std::uint64_t mask = (std::uint64_t(1) << fraction_bits) - 1;
    unsigned flags = 0;
    unpacked a = unpack(x);
    switch (a.what) {
    case kind::unsupported:
        return narrowed{true, all_ones, std::uint64_t(1) << (fraction_bits - 1), invalid};
    case kind::quiet_nan:
    case kind::signalling_nan: {
        std::uint64_t fr = narrow_nan(a, fraction_bits, flags);
        return narrowed{a.x.sign, all_ones, fr, flags};
    }
    case kind::infinity:
        return narrowed{a.x.sign, all_ones, 0, 0};
    case kind::zero:
        return narrowed{a.x.sign, 0, 0, 0};
    case kind::finite:
        break;
    }
    rounded r = round<F>(a.x.e - extended_format::bias + F::bias, a.x.m, 0, flags);
    return narrowed{a.x.sign, static_cast<std::uint64_t>(r.biased), r.sig & mask, flags};
}

} // namespace

// An infinity, a NaN, a zero or a subnormal of a binary format with
// `fraction_bits` stored fraction bits, widened exactly.
result widen_special(bool sign, int biased, std::uint64_t fraction, int fraction_bits, int bias)
{
    std::uint16_t s = sign ? 0x8000 : 0;
    if (biased == 2 * bias + 1) {
        if (fraction == 0)
            return pack_infinity(sign);
        // A NaN keeps its payload at the top of the significand; a
        // signalling one is quieted and reported.
        std::uint64_t m = (std::uint64_t(1) << 63) | (fraction << (63 - fraction_bits));
        unsigned flags = (m >> 62) & 1 ? 0u : unsigned(invalid);
        return result{m | (std::uint64_t(1) << 62), static_cast<std::uint16_t>(s | 0x7fff), flags};
    }
    if (fraction == 0)
        return pack_zero(sign);
    int z = w128::clz64(fraction);  // a subnormal: normal in the extended format
    int e = 1 - bias - fraction_bits + 63 - z + extended_format::bias;
    return result{fraction << z, static_cast<std::uint16_t>(s | e), 0};
}

float_result to_float_special(ext x)
{
    narrowed n = narrow<single_format>(x);
    std::uint32_t u = (n.sign ? 0x80000000u : 0) | static_cast<std::uint32_t>(n.biased << 23) |
                      static_cast<std::uint32_t>(n.fraction);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return float_result{v, n.flags};
}

double_result to_double_special(ext x)
{
    narrowed n = narrow<double_format>(x);
    std::uint64_t u = (n.sign ? std::uint64_t(1) << 63 : 0) | (n.biased << 52) | n.fraction;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return double_result{v, n.flags};
}

} // namespace soft
