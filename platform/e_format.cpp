// A double in exponent notation, from its exact value: |v| = m 2^q, and
// the seven digits are D = v / 10^(E - 6) rounded, with 10^6 <= D < 10^7.
// The quotient is formed exactly in integers of up to 1280 bits: m times
// 10^(6 - E) when E < 6, times 2^q when q > 0, then divided by 10^(E - 6)
// and by 2^-q, each remainder kept as a sticky bit.  The largest operand,
// m 10^330 for the smallest subnormal, stays below 2^1100.
#include "platform/e_format.h"

#include <cstdint>
#include <cstring>

#include "platform/w128.h"

namespace {

using std::uint64_t;

const uint64_t ten19 = 10000000000000000000u;

// A nonnegative integer, least significant word first.
struct big {
    uint64_t w[20];
    int n;  // words in use
};

void mul_word(big& a, uint64_t f)
{
    uint64_t carry = 0;
    for (int i = 0; i < a.n; i++) {
        w128::u128 p = w128::add(w128::mul(a.w[i], f), w128::u128{0, carry});
        a.w[i] = p.lo;
        carry = p.hi;
    }
    if (carry)
        a.w[a.n++] = carry;
}

uint64_t pow10(int k)
{
    uint64_t p = 1;
    while (k-- > 0)
        p *= 10;
    return p;
}

void mul_pow10(big& a, int k)
{
    for (; k >= 19; k -= 19)
        mul_word(a, ten19);
    if (k > 0)
        mul_word(a, pow10(k));
}

// a / d, truncated; `inexact` set when the remainder is not zero.
void div_word(big& a, uint64_t d, bool& inexact)
{
    uint64_t rem = 0;
    for (int i = a.n - 1; i >= 0; i--)
        a.w[i] = w128::div(w128::u128{rem, a.w[i]}, d, rem);
    inexact |= rem != 0;
    while (a.n > 1 && a.w[a.n - 1] == 0)
        a.n--;
}

void div_pow10(big& a, int k, bool& inexact)
{
    for (; k >= 19; k -= 19)
        div_word(a, ten19, inexact);
    if (k > 0)
        div_word(a, pow10(k), inexact);
}

void shift_left(big& a, int s)
{
    int ws = s / 64, b = s % 64;
    a.w[a.n] = 0;
    a.n++;
    for (int i = a.n - 1; i >= 0; i--) {
        uint64_t hi = a.w[i], lo = i > 0 ? a.w[i - 1] : 0;
        a.w[i + ws] = b ? (hi << b) | (lo >> (64 - b)) : hi;
    }
    for (int i = 0; i < ws; i++)
        a.w[i] = 0;
    a.n += ws;
    while (a.n > 1 && a.w[a.n - 1] == 0)
        a.n--;
}

void shift_right(big& a, int s, bool& inexact)
{
    int ws = s / 64, b = s % 64;
    for (int i = 0; i < ws && i < a.n; i++)
        inexact |= a.w[i] != 0;
    if (ws >= a.n) {
        a.w[0] = 0;
        a.n = 1;
        return;
    }
    if (b)
        inexact |= (a.w[ws] << (64 - b)) != 0;
    int n = a.n - ws;
    for (int i = 0; i < n; i++) {
        uint64_t lo = a.w[i + ws], hi = i + ws + 1 < a.n ? a.w[i + ws + 1] : 0;
        a.w[i] = b ? (lo >> b) | (hi << (64 - b)) : lo;
    }
    a.n = n;
    while (a.n > 1 && a.w[a.n - 1] == 0)
        a.n--;
}

// floor(2 m 2^q / 10^(E - 6)) in one word (true for the E of the value or
// one off it), with `inexact` for a remainder.
uint64_t twice_scaled(uint64_t m, int q, int E, bool& inexact)
{
    big a{};
    a.w[0] = m;
    a.n = 1;
    inexact = false;
    int k = E - 6;
    if (k < 0)
        mul_pow10(a, -k);
    shift_left(a, 1 + (q > 0 ? q : 0));
    if (k > 0)
        div_pow10(a, k, inexact);
    if (q < 0)
        shift_right(a, -q, inexact);
    return a.w[0];
}

char* put_text(char* out, const char* s)
{
    while (*s)
        *out++ = *s++;
    return out;
}

} // namespace

std::size_t e_format(double value, char* out)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff)
        return static_cast<std::size_t>(put_text(p, m ? "nan" : "inf") - out);

    uint64_t D = 0;  // the seven digits
    int E = 0;       // the decimal exponent
    if (biased != 0 || m != 0) {
        if (biased)
            m |= uint64_t(1) << 52;
        int q = (biased ? biased : 1) - 1075;
        // 2^b <= |v| < 2^(b + 1); E first from b log10 2, then corrected.
        int b = q + 63 - w128::clz64(m);
        E = b * 30103 / 100000;
        bool inexact;
        uint64_t Y;
        for (;;) {
            Y = twice_scaled(m, q, E, inexact);
            if (Y >> 1 >= 10000000)
                E++;
            else if (Y >> 1 < 1000000)
                E--;
            else
                break;
        }
        D = Y >> 1;
        if ((Y & 1) && (inexact || (D & 1)))
            D++;
        if (D == 10000000) {
            D = 1000000;
            E++;
        }
    }

    char digits[7];
    for (int i = 6; i >= 0; i--) {
        digits[i] = static_cast<char>('0' + D % 10);
        D /= 10;
    }
    *p++ = digits[0];
    *p++ = '.';
    for (int i = 1; i < 7; i++)
        *p++ = digits[i];
    *p++ = 'e';
    *p++ = E < 0 ? '-' : '+';
    unsigned x = static_cast<unsigned>(E < 0 ? -E : E);
    if (x >= 100)
        *p++ = static_cast<char>('0' + x / 100);
    *p++ = static_cast<char>('0' + x / 10 % 10);
    *p++ = static_cast<char>('0' + x % 10);
    return static_cast<std::size_t>(p - out);
}
