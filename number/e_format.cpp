// A double in exponent notation: its sign, inf and nan here, the seven
// digits of its exact value |v| = m 2^q from the decimal engine.
#include "number/e_format.h"

#include <cstdint>
#include <cstring>

#include "digits.h"

std::size_t e_format(double value, char* out)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char* p = out;
    if (bits >> 63)
        *p++ = '-';
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    if (biased == 0x7ff) {
        const char* s = m ? "nan" : "inf";
        while (*s)
            *p++ = *s++;
        return static_cast<std::size_t>(p - out);
    }
    if (biased)
        m |= std::uint64_t(1) << 52;
    int q = (biased ? biased : 1) - 1075;
    return static_cast<std::size_t>(number::e_notation(m, q, 7, p) - out);
}
