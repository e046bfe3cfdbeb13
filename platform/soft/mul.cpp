#include "soft.h"

namespace soft {

result mul(ext x, ext y)
{
    result nan;
    if (not_a_number(x, y, nan))
        return nan;
    unpacked a = unpack(x), b = unpack(y);
    bool sign = a.sign != b.sign;
    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::zero || b.what == kind::zero)
            return invalid_operation();  // 0 * inf
        return pack_infinity(sign);
    }
    if (a.what == kind::zero || b.what == kind::zero)
        return pack_zero(sign);
    u128 P = u128(a.m) * b.m;  // exact
    return round_extended(sign, P, a.e - 16446 + b.e - 16446, false);
}

} // namespace soft
