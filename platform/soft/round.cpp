/*
 * Sorts extended encodings into kinds and builds the special results that the arithmetic shares.
 * unpack comes first, since not_a_number relies on its classification; finite operands leave it
 * with the top significand bit set.
 */
#include "soft.h"

namespace soft {

// Needs s of at least 64, so the high word of the result is zero. Bits shifted out are ORed into
// the lowest bit: x.hi = 4, x.lo = 0, s = 67 gives lo = 0 with sticky set, hence 1.
w128::u128 shift_right_far(w128::u128 x, int s)
{
    bool sticky = x.lo != 0;
    std::uint64_t lo = 0;
    // Kept apart because the general branch would shift a 64-bit word by 64, which is undefined.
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

result round_outside(std::uint16_t sign, int e, std::uint64_t sig, std::uint64_t extra)
{
    return round_pack(sign != 0, e, sig, extra);
}

unpacked unpack(ext x)
{
    bool sign = x.se >> 15;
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
        // The exponent may fall below 1: significand 1 gives z = 63 and exponent -62.
        int z = w128::clz64(x.m);  // a subnormal weighs as exponent 1
        return unpacked{kind::finite, operand{sign, 1 - z, x.m << z}};
    }
    if (!integer_bit)
        return unpacked{kind::unsupported, raw};  // unnormal
    return unpacked{kind::finite, raw};
}

result pack_zero(bool sign)
{
    return result{0, static_cast<std::uint16_t>(sign ? 0x8000 : 0), 0};
}

result pack_infinity(bool sign)
{
    return result{std::uint64_t(1) << 63, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | 0x7fff), 0};
}

result invalid_operation()
{
    return result{0xc000000000000000u, 0xffff, invalid};
}

bool not_a_number(ext x, ext y, const unpacked& a, const unpacked& b, result& r)
{
    if (a.what == kind::unsupported || b.what == kind::unsupported) {
        r = invalid_operation();
        return true;
    }
    auto nan = [](kind k) { return k == kind::quiet_nan || k == kind::signalling_nan; };
    if (!nan(a.what) && !nan(b.what))
        return false;
    unsigned flags = a.what == kind::signalling_nan || b.what == kind::signalling_nan ? unsigned(invalid) : 0u;
    const std::uint64_t quiet = std::uint64_t(1) << 62;
    ext n = x;
    if (nan(a.what) && nan(b.what)) {
        std::uint64_t ma = x.m | quiet, mb = y.m | quiet;
        // On equal significands the positive operand wins, and y if both have the same negative
        // sign. Comparing with the quiet bit set makes only the remaining bits decide.
        n = ma > mb ? x : mb > ma ? y : (a.x.sign ? y : x);
    } else if (nan(b.what)) {
        n = y;
    }
    r = result{n.m | quiet, n.se, flags};
    return true;
}

} // namespace soft
