// What the tests share on every system: reading a file back, and extended
// values shown exactly.
#include "support.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

long double wide(ext x)
{
    ext_bits b = bits(x);
    long double m = static_cast<long double>(b.significand);
    long double v;
    // Shifting out the explicit integer bit leaves the fraction: nonzero is a NaN, zero an
    // infinity. Otherwise the significand is taken as an integer, hence the extra 63: for 1.0,
    // 2^63 with exponent field 16383 scales by 2^-63. Field 0 scales as field 1.
    if (b.exponent() == 0x7fff)
        v = (b.significand << 1) ? NAN : INFINITY;
    else
        v = std::ldexp(m, static_cast<int>(b.exponent() ? b.exponent() : 1) - 16383 - 63);
    return b.sign() ? -v : v;
}

std::string hex(ext x)
{
    char s[64];
    std::snprintf(s, sizeof s, "%La", wide(x));
    return s;
}

std::string digits(ext x, int n)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.*Lg", n, wide(x));
    return s;
}
