// The printers: 21 significant digits of an extended value, formed exactly
// in integers (the value m 2^q times 2 10^(20 - E), or over 10^(E - 20),
// the remainder kept as a sticky bit, operands below 2^16600), its
// encoding in hexadecimal, and the shortest round trip of a single or a
// double.
#include "platform/number.h"

#include <charconv>

#include "big.h"

namespace number {
namespace {

using std::uint64_t;

char* put(char* p, const char* s)
{
    while (*s)
        *p++ = *s++;
    return p;
}

// floor(2 m 2^q 10^(20 - E)) and whether it was exact.
big::limbs twice_scaled(uint64_t m, int q, int E, bool& sticky)
{
    big::limbs a{static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    big::trim(a);
    sticky = false;
    if (E < 20)
        big::mul_pow10(a, 20 - E);
    big::shift_left(a, 1 + (q > 0 ? q : 0));
    if (E > 20)
        big::div_pow10(a, E - 20, sticky);
    if (q < 0)
        big::shift_right(a, -q, sticky);
    return a;
}

} // namespace

std::size_t ext_decimal(ext_bits x, char* out)
{
    char* p = out;
    if (x.sign())
        *p++ = '-';
    unsigned biased = x.exponent();
    uint64_t m = x.significand;
    if (biased == 0x7fff)
        return static_cast<std::size_t>(put(p, m == uint64_t(1) << 63 ? "inf" : "nan") - out);

    char digits[21];
    int E = 0;
    if (m == 0) {
        for (char& d : digits)
            d = '0';
    } else {
        int q = static_cast<int>(biased ? biased : 1) - 16383 - 63;
        int top = 63;
        while (!(m >> top))
            top--;
        // 2^(q + top) <= |v| < 2^(q + top + 1); E from log10 2, then corrected.
        int b = q + top;
        E = b >= 0 ? b * 30103 / 100000 : -((-b * 30103 + 99999) / 100000);
        big::limbs ten20{1}, ten21{1};
        big::mul_pow10(ten20, 20);
        big::mul_pow10(ten21, 21);
        big::limbs h;
        bool sticky;
        for (;;) {
            h = twice_scaled(m, q, E, sticky);
            big::limbs d = h;
            bool lost = false;
            big::shift_right(d, 1, lost);
            if (big::compare(d, ten21) >= 0)
                E++;
            else if (big::compare(d, ten20) < 0)
                E--;
            else
                break;
        }
        bool half = !h.empty() && (h[0] & 1);
        bool lost = false;
        big::shift_right(h, 1, lost);
        if (half && (sticky || (!h.empty() && (h[0] & 1))))
            big::add_small(h, 1);
        if (big::compare(h, ten21) == 0) {
            h = ten20;
            E++;
        }
        for (int i = 20; i >= 0; i--)
            digits[i] = static_cast<char>('0' + big::div_small(h, 10));
    }
    *p++ = digits[0];
    *p++ = '.';
    for (int i = 1; i < 21; i++)
        *p++ = digits[i];
    *p++ = 'e';
    *p++ = E < 0 ? '-' : '+';
    unsigned e = static_cast<unsigned>(E < 0 ? -E : E);
    char buf[8];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e);
    if (n < 2)
        buf[n++] = '0';
    while (n > 0)
        *p++ = buf[--n];
    return static_cast<std::size_t>(p - out);
}

std::size_t ext_hex(ext_bits x, char* out)
{
    const char* hex = "0123456789abcdef";
    char* p = out;
    for (int s = 12; s >= 0; s -= 4)
        *p++ = hex[(x.sign_exponent >> s) & 0xf];
    *p++ = ':';
    for (int s = 60; s >= 0; s -= 4)
        *p++ = hex[(x.significand >> s) & 0xf];
    return static_cast<std::size_t>(p - out);
}

std::size_t shortest(double v, char* out)
{
    return static_cast<std::size_t>(std::to_chars(out, out + shortest_max, v).ptr - out);
}

std::size_t shortest(single v, char* out)
{
    return static_cast<std::size_t>(std::to_chars(out, out + shortest_max, v.f).ptr - out);
}

} // namespace number
