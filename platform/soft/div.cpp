#include "soft.h"

namespace soft {

namespace {

// The significand with its leading bit in bit 63; the exponent lowered to match.
void normalise(unpacked& a)
{
    int z = __builtin_clzll(a.m);
    a.m <<= z;
    a.e -= z;
}

} // namespace

result div(ext x, ext y)
{
    result nan;
    if (not_a_number(x, y, nan))
        return nan;
    unpacked a = unpack(x), b = unpack(y);
    bool sign = a.sign != b.sign;
    if (a.what == kind::infinity) {
        if (b.what == kind::infinity)
            return invalid_operation();  // inf / inf
        return pack_infinity(sign);
    }
    if (b.what == kind::infinity)
        return pack_zero(sign);
    if (b.what == kind::zero) {
        if (a.what == kind::zero)
            return invalid_operation();  // 0 / 0
        result r = pack_infinity(sign);
        r.flags = divide_by_zero;
        return r;
    }
    if (a.what == kind::zero)
        return pack_zero(sign);

    normalise(a);
    normalise(b);
    // a/b * 2^127 = q1 * 2^64 + q2 + r2/b, both quotients below 2^64.
    u128 n = u128(a.m) << 63;
    std::uint64_t q1 = static_cast<std::uint64_t>(n / b.m);
    u128 r1 = n % b.m;
    u128 n2 = r1 << 64;
    std::uint64_t q2 = static_cast<std::uint64_t>(n2 / b.m);
    bool sticky = n2 % b.m != 0;
    u128 Q = (u128(q1) << 64) | q2;
    return round_extended(sign, Q, a.e - b.e - 127, sticky);
}

} // namespace soft
