#include "soft.h"

namespace soft {

namespace {

result add_magnitudes(ext x, ext y, bool negate_y)
{
    result nan;
    if (not_a_number(x, y, nan))
        return nan;
    unpacked a = unpack(x), b = unpack(y);
    b.sign = b.sign != negate_y;

    if (a.what == kind::infinity || b.what == kind::infinity) {
        if (a.what == kind::infinity && b.what == kind::infinity && a.sign != b.sign)
            return invalid_operation();  // inf - inf
        return pack_infinity(a.what == kind::infinity ? a.sign : b.sign);
    }
    if (a.what == kind::zero && b.what == kind::zero)
        return pack_zero(a.sign && b.sign);  // -0 only from -0 + -0

    // |a| >= |b| from here on.
    if (a.e < b.e || (a.e == b.e && a.m < b.m)) {
        unpacked t = a;
        a = b;
        b = t;
    }
    // Both significands with 62 bits below them: the smaller is aligned
    // to the larger, the bits shifted out kept as a sticky bit.
    u128 A = u128(a.m) << 62, B = u128(b.m) << 62;
    bool sticky = false;
    int d = a.e - b.e;
    if (d >= 128) {
        sticky = B != 0;
        B = 0;
    } else if (d > 0) {
        sticky = (B & ((u128(1) << d) - 1)) != 0;
        B >>= d;
    }
    int k = a.e - 16446 - 62;
    u128 S;
    if (a.sign == b.sign) {
        S = A + B;
    } else {
        // A - (B + a fraction): one less, and the fraction's complement as sticky.
        S = A - B - (sticky ? 1 : 0);
        if (S == 0 && !sticky)
            return pack_zero(false);
    }
    return round_extended(a.sign, S, k, sticky);
}

} // namespace

result add(ext x, ext y)
{
    return add_magnitudes(x, y, false);
}

result sub(ext x, ext y)
{
    return add_magnitudes(x, y, true);
}

} // namespace soft
