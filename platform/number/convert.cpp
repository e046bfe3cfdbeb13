// One rounding from the exact value to a binary width, by integer
// arithmetic and bit assembly only.
//
// The value N 10^E (or N 2^E) is first placed against the width's range by
// bounds on its binary logarithm; only where it may round to a finite
// nonzero value is it formed: N 5^E 2^E, or N / (5^-E 2^-E), and the
// quotient taken to 64 bits with a sticky bit for the remainder.  There
// |E| <= (bit length of N + 1100) / 3.32, so the work is bounded by the
// size of N (a 1100-digit input: divisors below 2^3400).
//
// Why the digits read() drops cannot change a rounding: a boundary of the
// rounding (a midpoint between neighbours of the width, or a neighbour
// itself, subnormals included) is M 2^e with M < 2^55; for e < 0 it equals
// M 5^-e / 10^-e with -e <= 1075, and M 5^1075 < 10^768, so every boundary
// has at most 768 significant decimal digits (hexadecimal: 15).  A value
// whose first K >= 768 significant digits are those of T, with nonzero
// digits after them, lies strictly between T and T + u, u the unit of T's
// last digit; a boundary in that open interval would be a multiple of a
// power of ten at least u with more digits than K, which it has not.  So
// the value rounds as T plus any amount below u, which is what the sticky
// bit gives.  read() keeps 1100 digits.
#include "platform/number.h"

#include <cstring>

#include "big.h"

namespace number {
namespace {

using std::int64_t;
using std::uint32_t;
using std::uint64_t;

struct width {
    int precision;     // significand bits, the integer bit included
    int64_t emin_ulp;  // exponent of the smallest subnormal
    int64_t emax;      // 2^emax is the first power that overflows
};

const width single_width{24, -149, 128};
const width double_width{53, -1074, 1024};

// Rounds |x| to the width: the encoding without its sign, or false for an
// overflow.
bool round_bits(const exact& x, const width& w, uint64_t& bits)
{
    const auto& n = x.digits_or_limbs;
    if (n.empty()) {
        bits = 0;
        return true;
    }
    int64_t len = big::bit_length(n);
    // |E| beyond 2^40 decides the range for any N that fits in memory.
    const int64_t far = int64_t(1) << 40;
    int64_t e = x.exponent > far ? far : x.exponent < -far ? -far : x.exponent;
    // lo <= log2 |x| < hi; log2 10 lies in (33219/10000, 33220/10000).
    int64_t lo, hi;
    if (x.hex) {
        lo = len - 1 + e;
        hi = len + e;
    } else if (e >= 0) {
        lo = len - 1 + e * 33219 / 10000;
        hi = len + e * 33220 / 10000 + 1;
    } else {
        lo = len - 1 - (-e * 33220 / 10000) - 1;
        hi = len - (-e * 33219 / 10000);
    }
    if (lo >= w.emax + 1)
        return false;
    if (hi <= w.emin_ulp - 2) {
        bits = 0;
        return true;
    }

    // |x| = (q + f) 2^b with 2^62 <= q < 2^64, f < 1 recorded by sticky.
    bool sticky = x.truncated;
    uint64_t q;
    int64_t b;
    big::limbs a = n, d{1};
    int64_t b2 = e;
    if (!x.hex) {
        if (e >= 0)
            big::mul_pow5(a, e);
        else
            big::mul_pow5(d, -e);
    }
    int64_t s = 63 - (big::bit_length(a) - big::bit_length(d));
    if (s >= 0)
        big::shift_left(a, s);
    else
        big::shift_left(d, -s);
    q = big::div_to_word(a, d, sticky);
    b = b2 - s;
    if (!(q >> 63)) {
        q <<= 1;
        b--;
    }

    // Bit 63 of q is worth 2^(b + 63); the result's unit is 2^ulp.
    int64_t ulp = b + 63 - (w.precision - 1);
    if (ulp < w.emin_ulp)
        ulp = w.emin_ulp;
    int64_t shift = ulp - b;  // at least 64 - precision
    uint64_t r;
    if (shift > 64) {
        r = 0;
    } else if (shift == 64) {
        r = (q > (uint64_t(1) << 63) || sticky) ? 1 : 0;
    } else {
        r = q >> shift;
        uint64_t rest = q & ((uint64_t(1) << shift) - 1);
        uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (sticky || (r & 1))))
            r++;
    }
    // The biased exponent field is ulp - emin_ulp (plus one for a normal
    // value, which the integer bit of r adds); a carry out of r moves it on.
    if (r == 0) {
        bits = 0;
        return true;
    }
    // The range check above leaves the field below 2^12: no shift overflows.
    int frac = w.precision - 1;
    uint64_t field = static_cast<uint64_t>(ulp - w.emin_ulp);
    uint64_t all_ones = static_cast<uint64_t>(w.emax - w.emin_ulp - frac + 1);
    bits = (field << frac) + r;
    return bits < (all_ones << frac);
}

} // namespace

status to_single(const exact& x, single& out)
{
    uint64_t bits;
    if (!round_bits(x, single_width, bits))
        return status::overflow;
    uint32_t w = static_cast<uint32_t>(bits) | (x.negative ? 0x80000000u : 0u);
    float f;
    std::memcpy(&f, &w, sizeof f);
    out = single(f);
    return status::ok;
}

status to_double(const exact& x, double& out)
{
    uint64_t bits;
    if (!round_bits(x, double_width, bits))
        return status::overflow;
    bits |= x.negative ? uint64_t(1) << 63 : 0;
    std::memcpy(&out, &bits, sizeof out);
    return status::ok;
}

exact exactly(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    exact x;
    x.hex = true;
    x.negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    if (biased != 0)
        m |= uint64_t(1) << 52;
    if (m == 0)
        return x;
    x.exponent = (biased != 0 ? biased : 1) - 1075;
    x.digits_or_limbs.push_back(static_cast<uint32_t>(m));
    if (m >> 32)
        x.digits_or_limbs.push_back(static_cast<uint32_t>(m >> 32));
    return x;
}

} // namespace number
