/*
 * Orders two extended operands that may be special: NaNs and unsupported encodings are unordered,
 * two zeros are equal, and the rest goes to order_of.
 */
#include "soft.h"

namespace soft {

order compare_special(ext x, ext y, unsigned& flags)
{
    unpacked a = unpack(x), b = unpack(y);
    // A quiet NaN alone gives unordered without raising invalid.
    if (a.what == kind::signalling_nan || b.what == kind::signalling_nan || a.what == kind::unsupported ||
        b.what == kind::unsupported)
        flags |= invalid;
    if (a.what == kind::quiet_nan || a.what == kind::signalling_nan || a.what == kind::unsupported ||
        b.what == kind::quiet_nan || b.what == kind::signalling_nan || b.what == kind::unsupported)
        return order::unordered;
    if (a.what == kind::zero && b.what == kind::zero)
        return order::equal;  // +0 = -0
    return order_of(x, y);
}

} // namespace soft
