// The n digits of v = m 2^q are D = v 10^k rounded to an integer, with
// k = n - 1 - E and E the decimal exponent (10^E <= v < 10^(E + 1)), so
// that 10^(n-1) <= D < 10^n.  Everything is exact integer arithmetic:
//
//   h = floor(2 v 10^k) = floor(m 5^k 2^s), s = q + k + 1,
//
// formed as m 5^k shifted by s when k >= 0, and as m 2^s (or m) divided by
// 5^-k when k < 0, with `sticky` set whenever a nonzero remainder or a
// nonzero bit is dropped, so that sticky says whether 2 v 10^k is an
// integer.  Then v 10^k = floor(h / 2) + f with f >= 1/2 exactly when h is
// odd, f > 1/2 exactly when h is odd and sticky, f = 1/2 exactly when h is
// odd and not sticky: rounding up when f > 1/2, or f = 1/2 and the digits
// are odd, is rounding to nearest, ties to even, of the exact value.
//
// E is first taken a little low, from the binary exponent b of v
// (2^b <= v < 2^(b + 1)): E0 = floor(b c / 2^32), with c = 1292913986 for
// b >= 0 and 1292913987 for b < 0, on either side of log10(2) 2^32 =
// 1292913986.49.  The product errs by under 0.51 |b| / 2^32 < 2^-18 for
// |b| <= 16446, so floor(b log10 2) - 1 <= E0 <= floor(b log10 2) <= E <=
// floor((b + 1) log10 2) <= floor(b log10 2) + 1: E - E0 is 0, 1 or 2.
// h is formed for E0, below 2 10^(n + 2) (under 2^78 for 21 digits), then
// divided by 10 while it is 2 10^n or more, at most twice, the remainders
// joining sticky: floor(floor(x) / 10) = floor(x / 10), so each quotient is
// h for the next exponent exactly.
//
// The storage.  1 <= m < 2^64, q in [-16445, 16320], n <= 21; then
// b >= -16445, E0 >= floor(-16445 log10 2) - 1 = -4952, k <= 4972.
//  - k >= 0: m 5^k < 2^64 5^4972 < 2^(64 + 11545) = 2^11609, and the
//    partial products on the way are smaller.
//  - k < 0, s >= 0: m 2^s = (2 v 10^k) 5^-k < 2 10^(n + 2) 5^(E - n + 1),
//    with E <= 4932 (v < 2^16384): below 2^(n + 3) 5^4935 < 2^11483.
//  - k < 0, s < 0: m itself, one limb.
// So 182 limbs of 64 bits (11648 bits) hold every operand.
#include "digits.h"

#include "real/w128.h"

namespace number {
namespace {

using std::uint64_t;
using w128::u128;

constexpr int limbs_max = 182;

// A positive integer, least significant limb first, no high zero limbs.
struct fixed {
    uint64_t w[limbs_max];
    int n;
};

// base^i for i < N, each within a word.
template <uint64_t base, int N>
struct powers {
    uint64_t p[N];
    constexpr powers() : p()
    {
        p[0] = 1;
        for (int i = 1; i < N; i++)
            p[i] = p[i - 1] * base;
    }
};

constexpr powers<5, 28> five{};  // 5^27 is the largest power of 5 in a word
constexpr powers<10, 20> ten{};  // and 10^19 of 10

const uint64_t ten19 = 10000000000000000000u;

u128 pow10(int i)
{
    return i <= 19 ? u128{0, ten.p[i]} : w128::mul(ten19, ten.p[i - 19]);
}

void mul_word(fixed& a, uint64_t f)
{
    uint64_t carry = 0;
    for (int i = 0; i < a.n; i++) {
        u128 p = w128::add(w128::mul(a.w[i], f), u128{0, carry});
        a.w[i] = p.lo;
        carry = p.hi;
    }
    if (carry)
        a.w[a.n++] = carry;
}

// a / d, truncated, the reciprocal of the normalised divisor found once
// for the whole pass; `sticky` set by a nonzero remainder.  Each step's
// numerator (r 2^64 + w) 2^z has its high word below d 2^z, as r < d.
void div_word(fixed& a, uint64_t d, bool& sticky)
{
    int z = w128::clz64(d);
    uint64_t dn = d << z, v = w128::reciprocal(dn), r = 0;
    for (int i = a.n - 1; i >= 0; i--) {
        uint64_t rn;
        a.w[i] = w128::div_normalised(w128::shl(u128{r, a.w[i]}, z), dn, v, rn);
        r = rn >> z;
    }
    sticky |= r != 0;
    while (a.n > 0 && a.w[a.n - 1] == 0)
        a.n--;
}

void mul_pow5(fixed& a, int k)
{
    for (; k >= 27; k -= 27)
        mul_word(a, five.p[27]);
    if (k > 0)
        mul_word(a, five.p[k]);
}

void div_pow5(fixed& a, int k, bool& sticky)
{
    for (; k >= 27; k -= 27)
        div_word(a, five.p[27], sticky);
    if (k > 0)
        div_word(a, five.p[k], sticky);
}

// floor(a 2^s) for a result below 2^128; `sticky` set by any bit dropped.
u128 take(const fixed& a, int s, bool& sticky)
{
    auto word = [&a](int i) { return i < a.n ? a.w[i] : uint64_t(0); };
    if (s >= 0)
        return w128::shl(u128{word(1), word(0)}, s);
    int t = -s, i = t / 64, r = t % 64;
    for (int j = 0; j < i && j < a.n; j++)
        sticky |= a.w[j] != 0;
    if (r)
        sticky |= (word(i) << (64 - r)) != 0;
    u128 x = w128::shr(u128{word(i + 1), word(i)}, r);
    if (r)
        x.hi |= word(i + 2) << (64 - r);
    return x;
}

// floor(2 m 2^q 10^k), `sticky` set when it is not exact.
u128 twice_scaled(uint64_t m, int q, int k, bool& sticky)
{
    fixed a;
    int s = q + k + 1;
    sticky = false;
    if (k >= 0) {
        a.w[0] = m;
        a.n = 1;
        mul_pow5(a, k);
        return take(a, s, sticky);
    }
    if (s < 0) {
        a.w[0] = m;
        a.n = 1;
    } else {
        // m 2^s: the zero limbs, then m across one or two.
        int i = s / 64, r = s % 64;
        for (int j = 0; j < i; j++)
            a.w[j] = 0;
        a.w[i] = m << r;
        a.n = i + 1;
        if (r && m >> (64 - r))
            a.w[a.n++] = m >> (64 - r);
        s = 0;
    }
    div_pow5(a, -k, sticky);
    return take(a, s, sticky);
}

// x / 10, its remainder into sticky.
u128 tenth(u128 x, bool& sticky)
{
    uint64_t r;
    uint64_t hi = w128::div(u128{0, x.hi}, 10, r);
    uint64_t lo = w128::div(u128{r, x.lo}, 10, r);
    sticky |= r != 0;
    return u128{hi, lo};
}

// The `count` decimal digits of x < 10^count, leading zeros included.
void put_digits(uint64_t x, int count, char* out)
{
    for (int i = count - 1; i >= 0; i--) {
        out[i] = static_cast<char>('0' + x % 10);
        x /= 10;
    }
}

} // namespace

char* e_notation(uint64_t m, int q, int n, char* out)
{
    char digits[digits_max] = {};
    int E = 0;
    if (m == 0) {
        for (int i = 0; i < n; i++)
            digits[i] = '0';
    } else {
        int b = q + 63 - w128::clz64(m);
        std::int64_t t = std::int64_t(b) * (b >= 0 ? 1292913986 : 1292913987);
        E = static_cast<int>(t >= 0 ? t >> 32 : -((-t + 0xffffffff) >> 32));
        bool sticky;
        u128 h = twice_scaled(m, q, n - 1 - E, sticky);
        u128 top = w128::shl(pow10(n), 1);
        while (!(h < top)) {
            h = tenth(h, sticky);
            E++;
        }
        u128 D = w128::shr(h, 1);
        if ((h.lo & 1) && (sticky || (D.lo & 1)))
            D = w128::add(D, u128{0, 1});
        if (D == pow10(n)) {
            D = pow10(n - 1);
            E++;
        }
        if (n <= 19) {
            put_digits(D.lo, n, digits);
        } else {
            uint64_t low;
            uint64_t high = w128::div(D, ten19, low);
            put_digits(high, n - 19, digits);
            put_digits(low, 19, digits + n - 19);
        }
    }

    char* p = out;
    *p++ = digits[0];
    *p++ = '.';
    for (int i = 1; i < n; i++)
        *p++ = digits[i];
    *p++ = 'e';
    *p++ = E < 0 ? '-' : '+';
    unsigned e = static_cast<unsigned>(E < 0 ? -E : E);
    if (e >= 1000)
        *p++ = static_cast<char>('0' + e / 1000);
    if (e >= 100)
        *p++ = static_cast<char>('0' + e / 100 % 10);
    *p++ = static_cast<char>('0' + e / 10 % 10);
    *p++ = static_cast<char>('0' + e % 10);
    return p;
}

} // namespace number
