// The tests print extended values from their bits, so that every machine
// shows the same text whatever its long double.  Where long double is the
// x87 format, the GNU C library's own "%La" and "%.*Lg" check that printing.
#include <gtest/gtest.h>

#include "real/real.h"
#include "support.h"

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GLIBC__)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

long double as_long_double(ext_bits b)
{
    long double v = 0;
    std::memcpy(&v, &b.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.sign_exponent, 2);
    return v;
}

std::string la(long double v)
{
    char s[64];
    std::snprintf(s, sizeof s, "%La", v);
    return s;
}

std::string lg(int n, long double v)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.*Lg", n, v);
    return s;
}

TEST(Print, AsTheLibraryPrintsTheX87Format)
{
    std::mt19937_64 g(1729);
    // Decimal ties (2.5, 0.125, 1e20 + 0.5 ...), carries through nines,
    // the bounds between the fixed and the exponent form, the extremes.
    std::vector<ext_bits> values = {
        {0x8000000000000000u, 0x3fff},  {0xa000000000000000u, 0x4000}, {0xe000000000000000u, 0x4000},
        {0x8000000000000000u, 0x3ffc},  {0x8000000000000000u, 0xbffc}, {0xffffffffffffffffu, 0x4002},
        {0xd1b71758e219652cu, 0x3ff1},  {0xd1b71758e219652cu, 0x3ff2}, {0xad78ebc5ac620000u, 0x4041},
        {0xad78ebc5ac620001u, 0x4041},  {0xffffffffffffffffu, 0x7ffe}, {0x8000000000000000u, 0x0001},
        {0x0000000000000001u, 0x0000},  {0x0000000000000000u, 0x8000}, {0x8000000000000000u, 0x7fff},
        {0xc000000000000000u, 0xffff},
    };
    // Random values: many of moderate size, some anywhere in the range
    // (printing those exactly takes thousands of digits).
    for (int i = 0; i < 2000; i++) {
        std::uint64_t m = g() | std::uint64_t(1) << 63;
        values.push_back({m, static_cast<std::uint16_t>(0x3fff - 80 + g() % 160 + (g() % 2) * 0x8000)});
        if (i % 20 == 0)
            values.push_back({m, static_cast<std::uint16_t>(1 + g() % 0x7ffe)});
    }
    for (ext_bits b : values) {
        const ext x = from_bits(b);
        const long double v = as_long_double(b);
        if (b.exponent() != 0) {  // the library writes subnormals in a form of its own
            ASSERT_EQ(hex(x), la(v));
        }
        for (int n : {1, 2, 4, 7, 15, 17, 21, 25})
            ASSERT_EQ(digits(x, n), lg(n, v)) << "at " << n << " digits of " << hex(x);
    }
}

} // namespace
#endif
