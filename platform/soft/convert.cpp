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

#if __LDBL_MANT_DIG__ == 113
namespace {

// Only for the platform's binary128 long double below, which goes when the
// sine is our own: its significand as a 128-bit integer on w128 with the
// few operators it uses, rounded by the one rounding routine.
struct u128 {
    w128::u128 v;
    u128(std::uint64_t x) : v{0, x} {}
    u128(w128::u128 x) : v(x) {}
    explicit operator std::uint64_t() const { return v.lo; }
};

u128 operator<<(u128 x, int s) { return w128::shl(x.v, s); }
u128 operator>>(u128 x, int s) { return w128::shr(x.v, s); }
u128 operator|(u128 x, u128 y) { return w128::u128{x.v.hi | y.v.hi, x.v.lo | y.v.lo}; }
bool operator==(u128 x, u128 y) { return x.v == y.v; }

result round_extended(bool sign, u128 sig, int k, bool sticky)
{
    int z = w128::clz(sig.v);
    w128::u128 w = w128::shl(sig.v, z);
    return round_pack(sign, k + 127 - z + extended_format::bias, w.hi, w.lo | sticky);
}

} // namespace
#endif

// The platform's long double: the extended format itself, binary128 (rounded
// once to the extended format) or double (widened exactly).
result from_long_double(long double x)
{
#if __LDBL_MANT_DIG__ == 64
    result r{0, 0, 0};
    std::memcpy(&r.m, &x, 8);
    std::memcpy(&r.se, reinterpret_cast<const char*>(&x) + 8, 2);
    return r;
#elif __LDBL_MANT_DIG__ == 113
    std::uint64_t w[2];
    std::memcpy(w, &x, 16);
    std::uint64_t lo = w[0], hi = w[1];  // little-endian binary128
    bool sign = hi >> 63;
    int biased = static_cast<int>((hi >> 48) & 0x7fff);
    u128 fraction = (u128(hi & 0xffffffffffffu) << 64) | lo;
    if (biased == 0x7fff) {
        if (fraction == 0)
            return pack_infinity(sign);
        std::uint64_t m = (std::uint64_t(1) << 63) | static_cast<std::uint64_t>(fraction >> 49);
        unsigned flags = (m >> 62) & 1 ? 0u : unsigned(invalid);
        return result{m | (std::uint64_t(1) << 62), static_cast<std::uint16_t>((sign ? 0x8000 : 0) | 0x7fff), flags};
    }
    if (biased == 0 && fraction == 0)
        return pack_zero(sign);
    u128 sig = biased ? fraction | (u128(1) << 112) : fraction;
    int e = (biased ? biased : 1) - 16383 - 112;
    result r = round_extended(sign, sig, e, false);
    r.flags &= overflow | invalid;
    return r;
#elif __LDBL_MANT_DIG__ == 53
    return from_double(static_cast<double>(x));
#else
#error "no conversion from this long double to the extended format"
#endif
}

} // namespace soft
