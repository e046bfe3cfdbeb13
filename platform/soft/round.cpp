#include "soft.h"

namespace soft {

namespace {

int leading_zeros(u128 x)
{
    std::uint64_t hi = static_cast<std::uint64_t>(x >> 64);
    if (hi)
        return __builtin_clzll(hi);
    return 64 + __builtin_clzll(static_cast<std::uint64_t>(x));
}

// x >> s, the bits shifted out gathered into `sticky`.
u128 shift_right(u128 x, int s, bool& sticky)
{
    if (s <= 0)
        return x;
    if (s >= 128) {
        sticky = sticky || x != 0;
        return 0;
    }
    sticky = sticky || (x & ((u128(1) << s) - 1)) != 0;
    return x >> s;
}

} // namespace

rounded round(bool sign, u128 sig, int k, bool sticky, const format& f, unsigned& flags)
{
    // Normalise: the leading bit to bit 127, whose weight is then 2^e.
    if (sig != 0) {
        int z = leading_zeros(sig);
        sig <<= z;
        k -= z;
    }
    int e = k + 127;
    bool tiny = sig == 0 || e < f.emin;
    if (e < f.emin) {
        sig = shift_right(sig, f.emin - e, sticky);
        e = f.emin;
    }

    // Keep `precision` bits; the first bit below decides, the rest and the
    // sticky bits break the tie.
    const int drop = 128 - f.precision;
    u128 kept = sig >> drop;  // wide enough to hold the carry of a 64-bit significand
    u128 rest = sig & ((u128(1) << drop) - 1);
    bool half = (rest >> (drop - 1)) & 1;
    bool below = (rest & ((u128(1) << (drop - 1)) - 1)) != 0 || sticky;
    if (half || below) {
        flags |= inexact;
        if (tiny)
            flags |= underflow;
    }
    if (half && (below || (kept & 1)))
        kept++;
    if (kept >> f.precision) {  // carried out of the significand
        kept >>= 1;
        e++;
    }
    if (e > f.emax) {
        flags |= overflow | inexact;
        return rounded{sign, 2 * f.emax + 1, 0};
    }
    bool normal = (kept >> (f.precision - 1)) & 1;
    return rounded{sign, normal ? e + f.emax : 0, static_cast<std::uint64_t>(kept)};
}

result round_extended(bool sign, u128 sig, int k, bool sticky)
{
    unsigned flags = 0;
    result r = pack(round(sign, sig, k, sticky, extended, flags));
    r.flags = flags;
    return r;
}

unpacked unpack(ext x)
{
    bool sign = x.se >> 15;
    int e = x.se & 0x7fff;
    bool integer_bit = x.m >> 63;
    if (e == 0x7fff) {
        if (!integer_bit)
            return unpacked{kind::unsupported, sign, e, x.m};  // pseudo-infinity or pseudo-NaN
        if ((x.m << 1) == 0)
            return unpacked{kind::infinity, sign, e, x.m};
        bool quiet = (x.m >> 62) & 1;
        return unpacked{quiet ? kind::quiet_nan : kind::signalling_nan, sign, e, x.m};
    }
    if (e == 0)
        return unpacked{x.m == 0 ? kind::zero : kind::finite, sign, 1, x.m};
    if (!integer_bit)
        return unpacked{kind::unsupported, sign, e, x.m};  // unnormal
    return unpacked{kind::finite, sign, e, x.m};
}

result pack(const rounded& r)
{
    if (r.biased == 2 * extended.emax + 1)
        return pack_infinity(r.sign);
    return result{r.sig, static_cast<std::uint16_t>((r.sign ? 0x8000 : 0) | r.biased), 0};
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

bool not_a_number(ext x, ext y, result& r)
{
    unpacked a = unpack(x), b = unpack(y);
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
        std::uint64_t ma = a.m | quiet, mb = b.m | quiet;
        n = ma > mb ? x : mb > ma ? y : (a.sign ? y : x);
    } else if (nan(b.what)) {
        n = y;
    }
    r = result{n.m | quiet, n.se, flags};
    return true;
}

} // namespace soft
