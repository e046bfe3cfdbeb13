/*
 * Settles products with a NaN, infinity or zero operand, and passes the rest to mul_operands.
 */
#include "soft.h"

namespace soft {

result mul_special(ext x, ext y)
{
    unpacked a = unpack(x), b = unpack(y);
    result nan;
    if (not_a_number(x, y, a, b, nan))
        return nan;
    bool sign = a.x.sign != b.x.sign;
    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::zero || b.what == kind::zero)
            return invalid_operation();  // 0 * inf
        return pack_infinity(sign);
    }
    if (a.what == kind::zero || b.what == kind::zero)
        return pack_zero(sign);
    // The unpacked operands are passed, not x and y, because unpack has normalised any subnormal.
    return mul_operands(a.x, b.x);
}

} // namespace soft
