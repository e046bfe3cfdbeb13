// The elementary functions' own parts over the fixed point of
// real/fixed.h: signed values, ln 2 multiples, the exponential series and
// the rounding to the extended format.
#pragma once

#include <cstdint>

#include "elem_tables.h"
#include "real/ext_bits.h"
#include "real/fixed.h"
#include "real/w128.h"

namespace fixed {

using std::uint64_t;

// A signed fixed-point value: magnitude and sign.
template <int N>
struct sfx {
    fx<N> m;
    bool neg;
};

template <int N>
sfx<N> add_signed(const sfx<N>& a, const sfx<N>& b)
{
    if (a.neg == b.neg)
        return sfx<N>{add(a.m, b.m), a.neg};
    if (less(a.m, b.m))
        return sfx<N>{sub(b.m, a.m), b.neg};
    return sfx<N>{sub(a.m, b.m), a.neg};
}

// n ln 2 for a word n: ln 2 to N words of fraction times n, the word
// below the last dropped: short by under 1 + n 2^-64 units of 2^-F.
template <int N>
fx<N> ln2_times(uint64_t n)
{
    fx<N + 1> L{};
    for (int i = 0; i < N; i++)
        L.w[N - 1 - i] = elem_tables::ln2[i];
    L = mul_word(L, n);
    fx<N> r;
    for (int i = 0; i < N; i++)
        r.w[i] = L.w[i + 1];
    return r;
}

// exp(+-R) for R < 0.36 with F = 64 (N - 1) bits of fraction: the result,
// and in err an allowance in units of 2^-F that its error stays below.
// t = R 2^-8 (within 1 unit, and R's own error e: 2^-8 e); the sum of
// (+-t)^i/i!, each term the last times t over i, truncated twice, with
// the error carried from the last divided by at least 2 times 2^-9:
// within 3 units a term, the first omitted under 2, the rest under that
// again: E0 = 3 terms + 4 units, plus 1.1 units from t (relative, the sum
// being at least 1 - 2^-9).  Each of the eight squarings doubles the
// relative error and adds under 1.5 units (truncated below one unit of a
// value above 0.7), so the result is within 2^8 (E0 + 3) relative units,
// 2^9 (E0 + 3) units for a result below 1.44.  (R's own error, when it
// has one, the caller adds: e R moves the result by e times itself.)
template <int N>
fx<N> exp_small(const fx<N>& R, bool neg, uint64_t& err)
{
    constexpr int s = 8;
    fx<N> t = shr(R, s);
    fx<N> sum = of_int<N>(1), term = sum;
    uint64_t terms = 0;
    for (uint64_t i = 1;; i++) {
        term = div_word(mul(term, t), i);
        if (is_zero(term))
            break;
        sum = (neg && (i & 1)) ? sub(sum, term) : add(sum, term);
        terms++;
    }
    for (int i = 0; i < s; i++)
        sum = mul(sum, sum);
    err = (3 * terms + 7) << (s + 1);
    return sum;
}

// An extended value, or an overflow: the result of rounding.
struct rounded_ext {
    ext_bits b;
    bool overflow;
};

inline bool operator==(const rounded_ext& x, const rounded_ext& y)
{
    return x.overflow == y.overflow && (x.overflow || x.b == y.b);
}

// y 2^k, y > 0 an integer, rounded to nearest, ties to even, to the
// extended format: 64 bits where the result is normal, fewer below
// 2^-16382 (a subnormal, or zero), an overflow from 2^16384 on.
template <int N>
rounded_ext round_to_ext(const fx<N>& y, int k, bool neg = false)
{
    int top = N - 1;
    while (!y.w[top])
        top--;
    int msb = 64 * top + 63 - w128::clz64(y.w[top]);
    long e = long(k) + msb;  // y 2^k in [2^e, 2^(e+1))
    // Bits kept: 64 for a normal result; a subnormal's last bit is 2^-16445.
    long keep = e >= -16382 ? 64 : 64 - (-16382 - e);
    std::uint16_t sign = neg ? 0x8000 : 0;
    if (keep < 0)  // below a quarter of the smallest subnormal
        return rounded_ext{ext_bits{0, sign}, false};
    int low = msb - static_cast<int>(keep) + 1;  // the lowest bit kept
    uint64_t sig = 0;
    for (int i = msb; i >= low; i--)
        sig = (sig << 1) | bit(y, i);
    bool half = bit(y, low - 1), sticky = false;
    for (int i = low - 2; i >= 0 && !sticky; i--)
        sticky = bit(y, i);
    if (half && (sticky || (sig & 1)))
        sig++;
    if (keep == 64) {
        if (sig == 0) {  // carried out of 64 bits
            sig = uint64_t(1) << 63;
            e++;
        }
        if (e > 16383)
            return rounded_ext{ext_bits{0, 0}, true};
        return rounded_ext{ext_bits{sig, static_cast<std::uint16_t>(sign | (e + 16383))}, false};
    }
    // A subnormal: sig counts units of 2^-16445; 2^63 of them is the
    // smallest normal, which the encoding gives with exponent 1.
    if (sig >> 63)
        return rounded_ext{ext_bits{sig, static_cast<std::uint16_t>(sign | 1)}, false};
    return rounded_ext{ext_bits{sig, sign}, false};
}

// The rounding test: y 2^k (of the sign given) lies within err 2^k of the
// true value; rounding to nearest is monotonic, so when both ends round
// alike the true value rounds so too.  r is y's rounding either way.
template <int N>
bool round_within(const fx<N>& y, const fx<N>& err, int k, bool neg, rounded_ext& r)
{
    if (!less(err, y)) {
        r = rounded_ext{ext_bits{0, 0}, false};
        return false;
    }
    r = round_to_ext(y, k, neg);
    return round_to_ext(sub(y, err), k, neg) == r && round_to_ext(add(y, err), k, neg) == r;
}

} // namespace fixed
