// One rounding from the exact value to a binary width, by integer
// arithmetic and bit assembly only.
//
// The value N 10^E (or N 2^E) is first placed against the width's range by
// bounds on its binary logarithm; only where it may round to a finite
// nonzero value is it formed: N 5^E 2^E, or N / (5^-E 2^-E), and the
// quotient taken to 64 bits with a sticky bit for the remainder.  There
// |E| <= (bit length of N + 1100) / 3.32, so the work is bounded by the
// size of N (a 1100-digit input: divisors below 2^3400).  A decimal N
// below 2^128 is first tried the quick way (round_quick, below), which
// leaves to this one only the values it cannot tell.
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
#include "number/number.h"

#include <cstring>

#include "big.h"
#include "convert.h"
#include "pow5_table.h"
#include "real/w128.h"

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

// The same quotient in fixed storage, for the common short inputs: at most
// 128 bits of N and |E| <= 150, so that no operand exceeds 512 bits
// (N 5^150 < 2^477; N 2^s < 2^(63 + 350) against 5^150 < 2^349).  The steps
// are those of the general path: the same s, hence the same q and sticky,
// where d = 5^k 2^t is divided out as 2^t, then 5^13 at a time, then the
// last 5^r, since floor(floor(a / u) / v) = floor(a / (u v)) for positive
// integers and the remainder of a / (u v) is zero exactly when both steps'
// remainders are.
struct fixed {
    static constexpr int size = 16;
    uint32_t w[size] = {};
    int n = 0;  // limbs in use, the highest nonzero

    void mul_small(uint32_t k)
    {
        uint64_t carry = 0;
        for (int i = 0; i < n; i++) {
            uint64_t p = uint64_t(w[i]) * k + carry;
            w[i] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry)
            w[n++] = static_cast<uint32_t>(carry);
    }
    void mul_pow5(int64_t k)
    {
        for (; k >= 13; k -= 13)
            mul_small(1220703125u);
        uint32_t p = 1;
        while (k-- > 0)
            p *= 5;
        mul_small(p);
    }
    // Leaves the remainder's being nonzero in sticky.
    void div_small(uint32_t k, bool& sticky)
    {
        uint64_t rem = 0;
        for (int i = n; i-- > 0;) {
            uint64_t t = (rem << 32) | w[i];
            w[i] = static_cast<uint32_t>(t / k);
            rem = t % k;
        }
        sticky |= rem != 0;
        while (n > 0 && w[n - 1] == 0)
            n--;
    }
    void div_pow5(int64_t k, bool& sticky)
    {
        for (; k >= 13; k -= 13)
            div_small(1220703125u, sticky);
        uint32_t p = 1;
        while (k-- > 0)
            p *= 5;
        if (p > 1)
            div_small(p, sticky);
    }
    int64_t bit_length() const
    {
        if (n == 0)
            return 0;
        return int64_t(n - 1) * 32 + (64 - w128::clz64(w[n - 1]));
    }
    void shift_left(int64_t s)
    {
        int words = static_cast<int>(s / 32), bits = static_cast<int>(s % 32);
        for (int i = n + words; i >= 0; i--) {
            uint64_t hi = i - words >= 0 && i - words < n ? w[i - words] : 0;
            uint64_t lo = i - words - 1 >= 0 && i - words - 1 < n ? w[i - words - 1] : 0;
            uint32_t v = bits ? static_cast<uint32_t>((hi << bits) | (lo >> (32 - bits))) : static_cast<uint32_t>(hi);
            if (i < size)
                w[i] = v;
        }
        n = n + words + 1 > size ? size : n + words + 1;
        while (n > 0 && w[n - 1] == 0)
            n--;
    }
    void shift_right(int64_t s, bool& sticky)
    {
        int words = static_cast<int>(s / 32), bits = static_cast<int>(s % 32);
        for (int i = 0; i < words && i < n; i++)
            sticky |= w[i] != 0;
        if (words < n && bits)
            sticky |= (w[words] << (32 - bits)) != 0;
        for (int i = 0; i < n; i++) {
            uint64_t lo = i + words < n ? w[i + words] : 0;
            uint64_t hi = i + words + 1 < n ? w[i + words + 1] : 0;
            w[i] = static_cast<uint32_t>(((hi << 32) | lo) >> bits);
        }
        while (n > 0 && w[n - 1] == 0)
            n--;
    }
};

// q and b of |x| = (q + f) 2^b as round_bits forms them, for x in the
// fixed path's range; sticky collects f != 0.
void quotient_fixed(const big::limbs& n, bool hex, int64_t e, uint64_t& q, int64_t& b, bool& sticky)
{
    fixed a;
    for (std::size_t i = 0; i < n.size(); i++)
        a.w[i] = n[i];
    a.n = static_cast<int>(n.size());
    int64_t k = 0;  // the divisor's power of 5
    int64_t len_d = 1;
    if (!hex) {
        if (e >= 0) {
            a.mul_pow5(e);
        } else {
            k = -e;
            fixed d;
            d.w[0] = 1;
            d.n = 1;
            d.mul_pow5(k);
            len_d = d.bit_length();
        }
    }
    int64_t s = 63 - (a.bit_length() - len_d);
    if (s >= 0)
        a.shift_left(s);
    else
        a.shift_right(-s, sticky);
    a.div_pow5(k, sticky);
    q = (a.n > 1 ? uint64_t(a.w[1]) << 32 : 0) | (a.n > 0 ? a.w[0] : 0);
    b = e - s;
}

// 5^k for k <= 27 (below 2^63), each normalised (shifted up by z to bit 63)
// with its reciprocal: a division by one is then two products, where the
// reciprocal alone costs about as much.
struct power_of_five {
    uint64_t d, normal, v;
    int z;
};

const power_of_five& pow5_word(int64_t k)
{
    struct table {
        power_of_five p[28];
        table()
        {
            uint64_t d = 1;
            for (int k = 0; k < 28; k++, d *= 5) {
                const int z = w128::clz64(d);
                p[k] = power_of_five{d, d << z, w128::reciprocal(d << z), z};
            }
        }
    };
    static const table t;
    return t.p[k];
}

// n / 5^k and its remainder, for n.hi < 5^k.
inline uint64_t div_pow5(w128::u128 n, const power_of_five& p, uint64_t& rem)
{
    const uint64_t q = w128::div_normalised(w128::shl(n, p.z), p.normal, p.v, rem);
    rem >>= p.z;
    return q;
}

// The same quotient in two words, for the commonest inputs: a decimal N
// below 2^64 and |E| <= 27, where 5^|E| < 2^63.  For E >= 0, a = N 5^E <
// 2^128 and d = 1; for E < 0, d = 5^-E and a 2^s has 63 + bit length of d
// <= 126 bits, so the quotient is one division of two words by one, its
// high word below d because the quotient is below 2^64.  With s < 0 the
// divisor d 2^-s is divided out as the shift first, then d (floor of floor,
// as above).
bool quotient_words(const big::limbs& n, int64_t e, uint64_t& q, int64_t& b, bool& sticky)
{
    static const uint64_t pow5[28] = {
        1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
        9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
        152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
        476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
        298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};
    if (n.size() > 2 || e < -27 || e > 27)
        return false;
    uint64_t N = (n.size() > 1 ? uint64_t(n[1]) << 32 : 0) | n[0];
    auto bits_of = [](w128::u128 v) -> int64_t { return 128 - (v.hi | v.lo ? w128::clz(v) : 128); };
    if (e >= 0) {
        w128::u128 a = w128::mul(N, pow5[e]);
        int64_t s = 64 - bits_of(a);  // d = 1, of bit length 1
        if (s >= 0) {
            q = a.lo << s;
        } else {
            int t = static_cast<int>(-s);
            sticky |= (a.lo & ((uint64_t(1) << t) - 1)) != 0;
            q = w128::shr(a, t).lo;
        }
        b = e - s;
        return true;
    }
    uint64_t d = pow5[-e];
    int64_t s = 63 - (bits_of(w128::u128{0, N}) - bits_of(w128::u128{0, d}));
    w128::u128 a{0, N};
    if (s >= 0) {
        a = w128::shl(a, static_cast<int>(s));
    } else {
        int t = static_cast<int>(-s);
        sticky |= (N & ((uint64_t(1) << t) - 1)) != 0;
        a.lo = N >> t;
    }
    uint64_t rem;
    q = div_pow5(a, pow5_word(-e), rem);
    sticky |= rem != 0;
    b = e - s;
    return true;
}

// The same quotient in 64-bit words, for a decimal N below 2^128 and
// -54 <= E <= -28: the square of a value of 19 digits, as numpy writes
// them, is one.  d = 5^-E < 2^126 is 5^27 times 5^(-E - 27), each below
// 2^63, divided out in turn (floor of floor, as above) by the reciprocal
// of each; a = N 2^s has 63 + bit length of d <= 189 bits, three words,
// and s >= 1 since d >= 5^28 > 2^65.
bool quotient_three_words(const big::limbs& n, int64_t e, uint64_t& q, int64_t& b, bool& sticky)
{
    if (n.size() > 4 || e < -54 || e > -28)
        return false;
    auto limb = [&](std::size_t i) -> uint64_t { return i < n.size() ? n[i] : 0; };
    const w128::u128 N{limb(3) << 32 | limb(2), limb(1) << 32 | limb(0)};
    const int64_t k = -e;
    // 5^k in two words, and its bit length.
    const w128::u128 d = w128::mul(pow5_word(27).d, pow5_word(k - 27).d);
    auto bits_of = [](w128::u128 v) -> int64_t { return 128 - (v.hi | v.lo ? w128::clz(v) : 128); };
    const int64_t s = 63 - (bits_of(N) - bits_of(d));
    // a = N 2^s in three words, high to low.
    uint64_t a[3];
    if (s >= 128) {
        a[0] = N.lo << (s - 128);
        a[1] = a[2] = 0;
    } else if (s >= 64) {
        const w128::u128 t = w128::shl(N, static_cast<int>(s - 64));
        a[0] = t.hi;
        a[1] = t.lo;
        a[2] = 0;
    } else {
        const w128::u128 t = w128::shl(N, static_cast<int>(s));
        a[0] = s ? N.hi >> (64 - s) : 0;
        a[1] = t.hi;
        a[2] = t.lo;
    }
    // a / 5^j in place, its remainder's being nonzero in sticky.
    auto divide = [&](int64_t j) {
        const power_of_five& p = pow5_word(j);
        uint64_t rem = 0;
        for (uint64_t& word : a)
            word = div_pow5(w128::u128{rem, word}, p, rem);
        sticky |= rem != 0;
    };
    divide(27);
    divide(k - 27);
    q = a[2];
    b = e - s;
    return true;
}

// The quick conversion: N 10^e for a decimal N below 2^128 and e within
// the table's range, from the table's truncated 5^e, decided without the
// exact quotient wherever the truncation cannot have moved the rounding.
//
// With z = clz(N), n = N 2^z (bit 127 set) and 5^e = (T + d) 2^t, 0 <= d < 1
// (pow5_table.h; d = 0 for 0 <= e <= 55),
//
//   N 10^e = n (T + d) 2^(t + e - z) = (P + n d) 2^(t + e - z),  P = n T,
//
// so the true value, in units of 2^(t + e - z), lies in [P, P + n), a width
// below 2^128, and exactly at P where d = 0.  P has 255 or 256 bits.  Where
// the result's unit is bit `shift` of P and c = shift - 1 its halving bit,
// rounding to nearest reads floor(V / 2^c) (the kept bits and the half
// bit) and whether V is a multiple of 2^c (sticky).  When
// (P mod 2^c) + n <= 2^c, every value of [P, P + n) has P's floor(V / 2^c),
// so the rounding is P's, with sticky set for d > 0 (V - P = n d > 0 is
// then the part below c, or adds to it) and P's low bits otherwise.  Else
// a multiple of 2^c may lie in the interval (a midpoint, or a value of the
// width, within n of P), and the exact path decides.  As c >= 193 and
// n < 2^128, that is only where adding n to P's low two words carries, and
// the carry runs through ones up to bit c: P less than n, under 2^-65
// units of bit c, below a multiple of 2^c.
enum class quick_result { undecided, ok, overflow };

quick_result round_quick(w128::u128 N, int64_t e, const width& w, uint64_t& bits)
{
    using w128::u128;
    if (e < pow5_table::e_min || e > pow5_table::e_max || (N.hi == 0 && N.lo == 0))
        return quick_result::undecided;
    const pow5_table::power& f = pow5_table::powers[e - pow5_table::e_min];
    const int z = w128::clz(N);
    const u128 n = w128::shl(N, z);
    // P = n T in four words: `top` the high two, `low_words` the low two.
    // An N below 2^64, as most are, leaves n.lo zero and two products.
    const u128 hl = w128::mul(n.hi, f.lo), hh = w128::mul(n.hi, f.hi);
    u128 top, low_words;
    if (n.lo == 0) {
        top = w128::add(hh, u128{0, hl.hi});
        low_words = u128{hl.lo, 0};
    } else {
        const u128 ll = w128::mul(n.lo, f.lo), lh = w128::mul(n.lo, f.hi);
        const u128 mid = w128::add(w128::add(u128{0, ll.hi}, u128{0, lh.lo}), u128{0, hl.lo});
        top = w128::add(w128::add(w128::add(hh, u128{0, lh.hi}), u128{0, hl.hi}), u128{0, mid.hi});
        low_words = u128{mid.lo, ll.lo};
    }
    // Bit i of P is worth 2^(i + base).
    const int64_t base = f.t + e - z;
    const int lead = 254 + static_cast<int>(top.hi >> 63);
    if (lead + base >= w.emax)
        return quick_result::overflow;  // V >= P 2^base >= 2^emax
    int64_t ulp = lead + base - (w.precision - 1);
    if (ulp < w.emin_ulp)
        ulp = w.emin_ulp;
    const int64_t shift = ulp - base;
    // The unit's place is at least lead - (precision - 1) >= 254 - 52, so
    // the half bit c = shift - 1 lies in P's highest word, at bit h.
    if (shift < 194 || shift > 255)
        return quick_result::undecided;
    const int h = static_cast<int>(shift - 193);
    const uint64_t below = (uint64_t(1) << h) - 1;
    const uint64_t rest = top.hi & below;
    // (P mod 2^c) + n reaches 2^c only by a carry out of the low words
    // through all ones from there to the half bit.
    const bool carry = w128::add(low_words, n) < n;
    const bool exact = f.t <= 0 && e >= 0;
    if (!exact && carry && top.lo == ~uint64_t(0) && rest == below)
        return quick_result::undecided;
    const bool sticky = !exact || rest != 0 || top.lo != 0 || low_words != u128{0, 0};
    // Rounded up on the half bit with sticky or an odd r: in arithmetic,
    // not a branch, as the half bit is as likely set as not.
    const uint64_t half = (top.hi >> h) & 1;
    uint64_t r = top.hi >> (h + 1);
    r += half & (static_cast<uint64_t>(sticky) | (r & 1));
    if (r == 0) {
        bits = 0;
        return quick_result::ok;
    }
    const int frac = w.precision - 1;
    const uint64_t field = static_cast<uint64_t>(ulp - w.emin_ulp);
    const uint64_t all_ones = static_cast<uint64_t>(w.emax - w.emin_ulp - frac + 1);
    bits = (field << frac) + r;
    return bits < (all_ones << frac) ? quick_result::ok : quick_result::overflow;
}

// x's N in two words, where x is a decimal the quick conversion may take.
bool quick_operand(const exact& x, w128::u128& N)
{
    const auto& n = x.digits_or_limbs;
    if (x.hex || x.truncated || n.empty() || n.size() > 4)
        return false;
    auto limb = [&](std::size_t i) -> uint64_t { return i < n.size() ? n[i] : 0; };
    N = w128::u128{limb(3) << 32 | limb(2), limb(1) << 32 | limb(0)};
    return true;
}

// Rounds |x| to the width: the encoding without its sign, or false for an
// overflow.  `quick` tries the quick conversion first.
bool round_bits(const exact& x, const width& w, uint64_t& bits, bool quick = true)
{
    const auto& n = x.digits_or_limbs;
    if (n.empty()) {
        bits = 0;
        return true;
    }
    w128::u128 N;
    if (quick && quick_operand(x, N)) {
        const quick_result r = round_quick(N, x.exponent, w, bits);
        if (r != quick_result::undecided)
            return r == quick_result::ok;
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
    bool formed = !x.hex && (quotient_words(n, e, q, b, sticky) || quotient_three_words(n, e, q, b, sticky));
    if (!formed && n.size() <= 4 && (x.hex || (e >= -150 && e <= 150))) {
        quotient_fixed(n, x.hex, e, q, b, sticky);
        formed = true;
    }
    if (!formed) {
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
    }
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

namespace conversion {

outcome quick(const exact& x, bool single_w, std::uint64_t& bits)
{
    w128::u128 N;
    if (!quick_operand(x, N))
        return outcome::undecided;
    switch (round_quick(N, x.exponent, single_w ? single_width : double_width, bits)) {
    case quick_result::ok:
        return outcome::ok;
    case quick_result::overflow:
        return outcome::overflow;
    default:
        return outcome::undecided;
    }
}

outcome exact_path(const exact& x, bool single_w, std::uint64_t& bits)
{
    return round_bits(x, single_w ? single_width : double_width, bits, false) ? outcome::ok : outcome::overflow;
}

} // namespace conversion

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
