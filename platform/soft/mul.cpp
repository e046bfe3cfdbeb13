#include "soft.h"

namespace soft {

result mul(ext x, ext y)
{
    unsigned flags = 0;
    unpacked a = unpack(x), b = unpack(y);
    if (a.what == kind::unsupported || b.what == kind::unsupported)
        return result{0xc000000000000000u, 0xffff, invalid};
    if (a.what == kind::quiet_nan || a.what == kind::signalling_nan || b.what == kind::quiet_nan ||
        b.what == kind::signalling_nan)
        return propagate(x, y, flags);
    bool sign = a.sign != b.sign;
    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::zero || b.what == kind::zero)
            return result{0xc000000000000000u, 0xffff, invalid};  // 0 * inf
        return pack_infinity(sign);
    }
    if (a.what == kind::zero || b.what == kind::zero)
        return pack_zero(sign);
    u128 P = u128(a.m) * b.m;  // exact
    result r = pack(round(sign, P, a.e - 16446 + b.e - 16446, false, extended, flags));
    r.flags = flags;
    return r;
}

} // namespace soft
