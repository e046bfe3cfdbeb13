#include "soft.h"

namespace soft {

result add_special(ext x, ext y, bool negate_y)
{
    unpacked a = unpack(x), b = unpack(y);
    result nan;
    if (not_a_number(x, y, a, b, nan))
        return nan;
    b.x.sign = b.x.sign != negate_y;

    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::infinity && b.what == kind::infinity && a.x.sign != b.x.sign)
            return invalid_operation();  // inf - inf
        return pack_infinity(a.what == kind::infinity ? a.x.sign : b.x.sign);
    }
    if (a.what == kind::zero && b.what == kind::zero)
        return pack_zero(a.x.sign && b.x.sign);  // -0 only from -0 + -0
    // A zero leaves the other operand's value, packed anew: a subnormal
    // with its integer bit set comes out normal.
    if (b.what == kind::zero)
        return round_pack(a.x.sign, a.x.e, a.x.m, 0);
    if (a.what == kind::zero)
        return round_pack(b.x.sign, b.x.e, b.x.m, 0);
    return add_operands(a.x, b.x);
}

} // namespace soft
