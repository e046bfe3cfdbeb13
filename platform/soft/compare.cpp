#include "soft.h"

namespace soft {

order compare(ext x, ext y, unsigned& flags)
{
    unpacked a = unpack(x), b = unpack(y);
    if (a.what == kind::signalling_nan || b.what == kind::signalling_nan || a.what == kind::unsupported ||
        b.what == kind::unsupported)
        flags |= invalid;
    if (a.what == kind::quiet_nan || a.what == kind::signalling_nan || a.what == kind::unsupported ||
        b.what == kind::quiet_nan || b.what == kind::signalling_nan || b.what == kind::unsupported)
        return order::unordered;
    if (a.what == kind::zero && b.what == kind::zero)
        return order::equal;  // +0 = -0
    if (a.sign != b.sign)
        return a.sign ? order::less : order::greater;
    // The same sign: the encodings order the magnitudes.
    std::uint16_t ea = x.se & 0x7fff, eb = y.se & 0x7fff;
    bool smaller = ea < eb || (ea == eb && x.m < y.m);
    bool same = ea == eb && x.m == y.m;
    if (same)
        return order::equal;
    return smaller != a.sign ? order::less : order::greater;
}

} // namespace soft
