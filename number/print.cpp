// The printers: 21 significant digits of an extended value by the decimal
// engine (digits.h) that also writes the report line's seven, the encoding
// in hexadecimal, and the shortest round trip of a single or a double.  The
// shortest stays with std::to_chars: it is a search for the fewest digits
// that read back, a different question from n digits correctly rounded,
// and only numopt, which links the C++ runtime anyway, prints it.
#include "number/number.h"

#include <charconv>

#include "digits.h"

namespace number {
namespace {

using std::uint64_t;

char* put(char* p, const char* s)
{
    while (*s)
        *p++ = *s++;
    return p;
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

    int q = static_cast<int>(biased ? biased : 1) - 16383 - 63;
    return static_cast<std::size_t>(e_notation(m, q, 21, p) - out);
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
