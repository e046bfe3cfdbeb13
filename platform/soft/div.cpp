/*
 * Settles quotients with a NaN, infinity or zero operand, and passes the rest to div_operands.
 */
#include "soft.h"

namespace soft {

result div_special(ext x, ext y)
{
    unpacked a = unpack(x), b = unpack(y);
    result nan;
    if (not_a_number(x, y, a, b, nan))
        return nan;
    bool sign = a.x.sign != b.x.sign;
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
        // pack_infinity returns no flags, so the flag is added afterwards: -1 / 0 gives -infinity
        // with divide_by_zero.
        result r = pack_infinity(sign);
        r.flags = divide_by_zero;
        return r;
    }
    if (a.what == kind::zero)
        return pack_zero(sign);
    // Both are finite and nonzero here, with subnormals normalised by unpack.
    return div_operands(a.x, b.x);
}

} // namespace soft
