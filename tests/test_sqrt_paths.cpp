// On the x87 build sqrt_ext is the unit's fsqrt; the integer method that
// the software backend takes is compiled beside it.  The two must agree
// bit for bit, above all where the root lies nearest a midpoint.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "real/real.h"
#include "sqrt_hard.h"
#include "support.h"

namespace {

std::string bits_hex(ext x)
{
    ext_bits b = bits(x);
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

// The two roots of u alike; a mismatch names u and both.
bool agree(double u)
{
    std::string unit = bits_hex(sqrt_ext(u)), integer = bits_hex(sqrt_integer(u));
    if (unit == integer)
        return true;
    ADD_FAILURE() << std::hexfloat << u << ": fsqrt " << unit << ", integer " << integer;
    return false;
}

TEST(SqrtPaths, UnitAndIntegerAgreeOnHardArguments)
{
    std::vector<double> args;
    // Near-midpoint roots over the whole range, with the neighbours of each.
    for (double h : sqrt_hard::near_midpoint)
        for (int j : {-485, -200, -2, 0, 26, 300, 536})
            for (double u : {std::ldexp(h, 2 * j), std::nextafter(std::ldexp(h, 2 * j), 0.0),
                             std::nextafter(std::ldexp(h, 2 * j), INFINITY)})
                args.push_back(u);
    // Exact squares (no rounding at all), at either parity of the exponent.
    std::mt19937_64 g(37);
    for (int i = 0; i < 100; i++) {
        double k = static_cast<double>(g() >> 38);
        args.push_back(k * k);
        args.push_back(std::ldexp(k * k, -1074 + 2 * static_cast<int>(g() % 40)));
        args.push_back(std::ldexp(k * k, 1 + 2 * static_cast<int>(g() % 400)));
    }
    // The ends: the least subnormal, the greatest subnormal, the least
    // normal, the greatest double, and the powers of two about 1.
    for (std::uint64_t b : {std::uint64_t(1), 0x000fffffffffffffu, 0x0010000000000000u, 0x7fefffffffffffffu,
                            0x3fe0000000000000u, 0x3ff0000000000000u, 0x4000000000000000u})
        args.push_back(double_from_bits(b));
    int differ = 0;
    for (double u : args)
        differ += !agree(u);
    EXPECT_EQ(differ, 0) << "of " << args.size();
}

// Positive finite doubles from uniform random bits, subnormals included.
TEST(SqrtPaths, UnitAndIntegerAgreeOnRandomArguments)
{
    std::mt19937_64 g(20261226);
    const long n = 1000000;
    long differ = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = double_from_bits((g() >> 1) % 0x7ff0000000000000u);
        if (u > 0)
            differ += !agree(u);
    }
    EXPECT_EQ(differ, 0) << "of " << n;
}

} // namespace
