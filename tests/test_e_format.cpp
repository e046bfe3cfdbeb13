// The report line's number against the C library's "%e" (exact in the C
// libraries the project builds with), over the places where a conversion
// goes wrong: exact ties, the carry into an eighth digit, the first and last
// doubles of each decade, three-digit exponents, subnormals and specials.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "number/e_format.h"
#include "support.h"

namespace {

std::string ours(double v)
{
    char out[e_format_max + 1];
    std::size_t n = e_format(v, out);
    EXPECT_LE(n, e_format_max);
    return std::string(out, n);
}

std::string theirs(double v)
{
    char out[64];
    std::snprintf(out, sizeof out, "%e", v);
    return out;
}

struct by_hand {
    double v;
    const char* text;
};

const by_hand worked_by_hand[] = {
    {0.0, "0.000000e+00"},
    {-0.0, "-0.000000e+00"},
    {1.0, "1.000000e+00"},
    {2.201415, "2.201415e+00"},
    {12345675.0, "1.234568e+07"},   // a tie, to the even digit above
    {12345665.0, "1.234566e+07"},   // a tie, to the even digit below
    {99999995.0, "1.000000e+08"},   // a tie carried into the exponent
    {99999994.0, "9.999999e+07"},
    {1.2109375, "1.210938e+00"},    // 155/128
    {0.00048828125, "4.882812e-04"}, // 2^-11: a tie kept even
    {-0.00048828125, "-4.882812e-04"},
    {1e100, "1.000000e+100"},
    {-1.5e-100, "-1.500000e-100"},
    {1.7976931348623157e308, "1.797693e+308"},
    {2.2250738585072014e-308, "2.225074e-308"},
    {4.9406564584124654e-324, "4.940656e-324"},
    {double_from_bits(0x7ff0000000000000u), "inf"},
    {double_from_bits(0xfff0000000000000u), "-inf"},
    {double_from_bits(0x7ff8000000000000u), "nan"},
    {double_from_bits(0xfff8000000000001u), "-nan"},
};

class EFormatByHand : public testing::TestWithParam<by_hand> {};

TEST_P(EFormatByHand, TiesCarriesAndLimits)
{
    EXPECT_EQ(ours(GetParam().v), GetParam().text) << std::hexfloat << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(EFormat, EFormatByHand, testing::ValuesIn(worked_by_hand));

TEST(EFormat, AroundEveryPowerOfTenAndEveryCarry)
{
    for (int k = -324; k <= 308; k++) {
        for (const char* mantissa : {"1", "9.9999995", "9.9999985", "5.0000005"}) {
            // Beyond the largest double: the conversion would overflow, a
            // fault where the tests run with the x87 unit's traps (i686).
            if (k == 308 && std::strcmp(mantissa, "1") != 0)
                continue;
            std::string text = std::string(mantissa) + "e" + std::to_string(k);
            std::uint64_t b = bits_of(std::strtod(text.c_str(), nullptr));
            for (std::uint64_t d = b < 4 ? 0 : b - 4; d <= b + 4 && d < 0x7ff0000000000000u; d++) {
                double v = double_from_bits(d);
                ASSERT_EQ(ours(v), theirs(v)) << text << " " << std::hexfloat << v;
                ASSERT_EQ(ours(-v), theirs(-v)) << text << " " << std::hexfloat << -v;
            }
        }
    }
}

TEST(EFormat, RandomDoublesOfEveryExponent)
{
    std::mt19937_64 g(11);
    for (int i = 0; i < 300000; i++) {
        std::uint64_t b = g();
        if (((b >> 52) & 0x7ff) == 0x7ff)
            continue;
        double v = double_from_bits(b);
        ASSERT_EQ(ours(v), theirs(v)) << std::hexfloat << v;
    }
}

TEST(EFormat, ExactTiesOfEveryBinade)
{
    // n 2^s with n of eight decimal digits ending in 5: the value is an
    // exact tie between two seven-digit results.
    std::mt19937_64 g(12);
    for (int s = -60; s <= 60; s++) {
        for (int i = 0; i < 200; i++) {
            std::uint64_t n = 10000000 + g() % 90000000;
            n = n - n % 10 + 5;
            double v = static_cast<double>(n);
            for (int j = 0; j < (s < 0 ? -s : s); j++)
                v = s < 0 ? v / 2 : v * 2;
            ASSERT_EQ(ours(v), theirs(v)) << std::hexfloat << v;
        }
    }
}

} // namespace
