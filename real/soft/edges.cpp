// The encodings that the inline path of arith.h leaves out: zeros,
// subnormals and pseudo-denormals, infinities, NaNs, and the encodings the
// x87 unit does not support (unnormals, pseudo-infinities, pseudo-NaNs).
// Each function only decides what is special; a finite nonzero operand,
// normalised, goes back to the arithmetic of arith.h.
#include "real/real.h"

namespace soft {

namespace {

enum class kind { zero, finite, infinity, quiet_nan, signalling_nan, unsupported };

struct unpacked {
    kind what;
    operand x;  // a finite operand normalised; otherwise the raw significand
};

unpacked unpack(ext x, unsigned flip = 0)
{
    unsigned sign = (x.se & 0x8000u) ^ flip;
    int e = x.se & 0x7fff;
    bool integer_bit = x.m >> 63;
    operand raw{sign, e, x.m};
    if (e == 0x7fff) {
        if (!integer_bit)
            return unpacked{kind::unsupported, raw};  // pseudo-infinity or pseudo-NaN
        if ((x.m << 1) == 0)
            return unpacked{kind::infinity, raw};
        bool quiet = (x.m >> 62) & 1;
        return unpacked{quiet ? kind::quiet_nan : kind::signalling_nan, raw};
    }
    if (e == 0) {
        if (x.m == 0)
            return unpacked{kind::zero, raw};
        // A subnormal, or a pseudo-denormal (integer bit set), weighs as exponent 1.
        int z = w128::clz64(x.m);
        return unpacked{kind::finite, operand{sign, 1 - z, x.m << z}};
    }
    if (!integer_bit)
        return unpacked{kind::unsupported, raw};  // unnormal
    return unpacked{kind::finite, raw};
}

bool is_nan(kind k)
{
    return k == kind::quiet_nan || k == kind::signalling_nan;
}

result zero(unsigned sign)
{
    return result{0, static_cast<std::uint16_t>(sign), 0};
}

result infinity(unsigned sign)
{
    return result{std::uint64_t(1) << 63, static_cast<std::uint16_t>(sign | 0x7fff), 0};
}

// The result of an invalid operation: the default NaN, with the flag.
result invalid_operation()
{
    return result{0xc000000000000000u, 0xffff, invalid};
}

// x and y taken apart as a and b (y's sign flipped by `flip`); true when
// either is a NaN or an encoding the unit does not support, `r` then the
// result.  Of two NaNs the unit
// returns the quiet one when only one is quiet, else the one of larger
// significand, and of equal significands the positive one unless both are
// negative; always quieted.
bool not_a_number(ext x, ext y, unsigned flip, unpacked& a, unpacked& b, result& r)
{
    a = unpack(x);
    b = unpack(y, flip);
    if (a.what == kind::unsupported || b.what == kind::unsupported) {
        r = invalid_operation();
        return true;
    }
    if (!is_nan(a.what) && !is_nan(b.what))
        return false;
    unsigned flags = a.what == kind::signalling_nan || b.what == kind::signalling_nan ? unsigned(invalid) : 0u;
    ext n = x;
    if (is_nan(a.what) && is_nan(b.what)) {
        if (a.what != b.what)
            n = a.what == kind::quiet_nan ? x : y;
        else
            n = x.m > y.m ? x : y.m > x.m ? y : (x.se & 0x8000) ? y : x;
    } else if (is_nan(b.what)) {
        n = y;
    }
    r = result{n.m | (std::uint64_t(1) << 62), n.se, flags};
    return true;
}

} // namespace

result add_special(ext x, ext y, unsigned flip)
{
    unpacked a, b;
    result nan;
    if (not_a_number(x, y, flip, a, b, nan))
        return nan;
    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::infinity && b.what == kind::infinity && a.x.sign != b.x.sign)
            return invalid_operation();  // inf - inf
        return infinity(a.what == kind::infinity ? a.x.sign : b.x.sign);
    }
    if (a.what == kind::zero && b.what == kind::zero)
        return zero(a.x.sign & b.x.sign);  // -0 only from -0 + -0
    // A zero leaves the other operand's value, packed anew: a pseudo-denormal
    // comes out normal.
    if (b.what == kind::zero)
        return round_pack(a.x.sign, a.x.e, a.x.m, 0);
    if (a.what == kind::zero)
        return round_pack(b.x.sign, b.x.e, b.x.m, 0);
    return add_core<false>(a.x, b.x);
}

result mul_special(ext x, ext y)
{
    unpacked a, b;
    result nan;
    if (not_a_number(x, y, 0, a, b, nan))
        return nan;
    unsigned sign = a.x.sign ^ b.x.sign;
    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::zero || b.what == kind::zero)
            return invalid_operation();  // 0 * inf
        return infinity(sign);
    }
    if (a.what == kind::zero || b.what == kind::zero)
        return zero(sign);
    return mul_core(a.x, b.x);
}

result div_special(ext x, ext y)
{
    unpacked a, b;
    result nan;
    if (not_a_number(x, y, 0, a, b, nan))
        return nan;
    unsigned sign = a.x.sign ^ b.x.sign;
    if (a.what == kind::infinity) {
        if (b.what == kind::infinity)
            return invalid_operation();  // inf / inf
        return infinity(sign);
    }
    if (b.what == kind::infinity)
        return zero(sign);
    if (b.what == kind::zero) {
        if (a.what == kind::zero)
            return invalid_operation();  // 0 / 0
        result r = infinity(sign);
        r.flags = divide_by_zero;
        return r;
    }
    if (a.what == kind::zero)
        return zero(sign);
    return div_core(a.x, b.x, w128::reciprocal(b.x.m));
}

// Ordered by value: a pseudo-denormal weighs as the subnormal exponent 1
// with its integer bit, so 0000:8000000000000000 equals the smallest normal.
order compare_special(ext x, ext y, unsigned& flags)
{
    unpacked a = unpack(x), b = unpack(y);
    if (a.what == kind::signalling_nan || b.what == kind::signalling_nan || a.what == kind::unsupported ||
        b.what == kind::unsupported)
        flags |= invalid;
    if (is_nan(a.what) || is_nan(b.what) || a.what == kind::unsupported || b.what == kind::unsupported)
        return order::unordered;
    if (a.what == kind::zero && b.what == kind::zero)
        return order::equal;  // +0 = -0
    if (a.x.sign != b.x.sign)
        return a.x.sign ? order::less : order::greater;
    // The same sign: the magnitudes, a zero below every other value, an
    // infinity (exponent 0x7fff) above every finite one.
    auto smaller = [](const unpacked& p, const unpacked& q) {
        if (p.what == kind::zero || q.what == kind::zero)
            return p.what == kind::zero && q.what != kind::zero;
        return p.x.e < q.x.e || (p.x.e == q.x.e && p.x.m < q.x.m);
    };
    bool below = smaller(a, b), above = smaller(b, a);
    if (!below && !above)
        return order::equal;
    return below != bool(a.x.sign) ? order::less : order::greater;
}

template <class F>
encoded narrow_special(ext x)
{
    constexpr int fraction_bits = F::precision - 1;
    constexpr int all_ones = F::top + 1;
    unpacked a = unpack(x);
    switch (a.what) {
    case kind::unsupported:
        return encode<F>(0x8000, rounded{std::uint64_t(1) << (fraction_bits - 1), all_ones, invalid});
    case kind::quiet_nan:
    case kind::signalling_nan: {
        // The top of the significand as the payload, quieted.
        std::uint64_t payload = (a.x.m << 1) >> (64 - fraction_bits);
        unsigned flags = a.what == kind::signalling_nan ? unsigned(invalid) : 0u;
        return encode<F>(a.x.sign, rounded{payload | (std::uint64_t(1) << (fraction_bits - 1)), all_ones, flags});
    }
    case kind::infinity:
        return encode<F>(a.x.sign, rounded{0, all_ones, 0});
    case kind::zero:
        return encode<F>(a.x.sign, rounded{0, 0, 0});
    case kind::finite:
        break;
    }
    return encode<F>(a.x.sign, round<F>(a.x.e - extended_format::bias + F::bias, a.x.m, 0));
}

template encoded narrow_special<single_format>(ext x);
template encoded narrow_special<double_format>(ext x);

// A zero, a subnormal, an infinity or a NaN of format F, widened exactly.
template <class F>
result widen_special(unsigned sign, int biased, std::uint64_t fraction)
{
    constexpr int fraction_bits = F::precision - 1;
    if (biased == F::top + 1) {
        if (fraction == 0)
            return infinity(sign);
        // A NaN keeps its payload at the top of the significand; a
        // signalling one is quieted and reported.
        std::uint64_t m = (std::uint64_t(1) << 63) | (fraction << (63 - fraction_bits));
        unsigned flags = (m >> 62) & 1 ? 0u : unsigned(invalid);
        return result{m | (std::uint64_t(1) << 62), static_cast<std::uint16_t>(sign | 0x7fff), flags};
    }
    if (fraction == 0)
        return zero(sign);
    int z = w128::clz64(fraction);  // a subnormal: normal in the extended format
    int e = 1 - F::bias - fraction_bits + 63 - z + extended_format::bias;
    return result{fraction << z, static_cast<std::uint16_t>(sign | unsigned(e)), 0};
}

template <class F>
result mul_widened_special(std::uint64_t u, std::uint64_t v)
{
    result a = widen<F>(u), b = widen<double_format>(v);
    result r = mul(ext(result{a.m, a.se, 0}), ext(result{b.m, b.se, 0}));
    r.flags |= a.flags | b.flags;  // a signalling NaN quieted as it widens
    return r;
}

template result mul_widened_special<single_format>(std::uint64_t u, std::uint64_t v);
template result mul_widened_special<double_format>(std::uint64_t u, std::uint64_t v);

result sub_widened_special(std::uint64_t u, ext x)
{
    result a = widen<double_format>(u);
    result r = sub(ext(result{a.m, a.se, 0}), x);
    r.flags |= a.flags;
    return r;
}

template result widen_special<single_format>(unsigned sign, int biased, std::uint64_t fraction);
template result widen_special<double_format>(unsigned sign, int biased, std::uint64_t fraction);

} // namespace soft
