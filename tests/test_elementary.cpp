// The elementary functions of a double against MPFR's, rounded once to the
// extended format: seeded random arguments over the whole double range,
// the boundaries where a method changes its course, and the special values
// bit for bit.  The faults of negative arguments are in test_fault.cpp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "support.h"

namespace {

struct Elementary : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

std::string bits_hex(ext_bits b)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

struct function {
    const char* name;
    ext (*ours)(double);
    xr (*model)(double);
};

const function sqrt_f{"sqrt_ext", sqrt_ext, square_root};

// ours(u) is the model's value; a mismatch names u and both results.
bool nearest(const function& f, double u, const char* what)
{
    xr m = f.model(u);
    ext r = f.ours(u);
    if (same(m, r))
        return true;
    ADD_FAILURE() << what << ": " << f.name << "(" << std::hexfloat << u << ") = " << bits_hex(bits(r))
                  << ", nearest " << model_hex(m);
    return false;
}

// Fewer random arguments under an emulator, where each costs ten times more.
long samples(long native)
{
    return emulated() ? native / 10 : native;
}

// Finite doubles from uniform random bits: every binade and the
// subnormals alike; of the sign given (or either, when `sign` is 0).
double random_double(std::mt19937_64& g, int sign)
{
    double u;
    do
        u = double_from_bits(g());
    while (!std::isfinite(u));
    if (sign != 0 && (u < 0) != (sign < 0))
        u = -u;
    return u;
}

// Each of `args` and its two neighbours.
std::vector<double> with_neighbours(const std::vector<double>& args)
{
    std::vector<double> v;
    for (double u : args) {
        v.push_back(u);
        v.push_back(std::nextafter(u, -INFINITY));
        v.push_back(std::nextafter(u, INFINITY));
    }
    return v;
}

struct special {
    double u;
    ext_bits want;
};

void expect_specials(const function& f, const std::vector<special>& cases)
{
    for (const special& c : cases)
        EXPECT_EQ(bits_hex(bits(f.ours(c.u))), bits_hex(c.want)) << f.name << "(" << std::hexfloat << c.u << ")";
}

const std::uint16_t top = 0x8000;
const std::uint64_t one_bit = std::uint64_t(1) << 63;

TEST_F(Elementary, SqrtOfRandomArgumentsIsRoundedToNearest)
{
    std::mt19937_64 g(20261225);
    std::uniform_real_distribution<double> near(0.0, 4.0);
    const long n = samples(100000);
    long differ = 0;
    for (long i = 0; i < n && differ < 10; i++)
        differ += !nearest(sqrt_f, i % 2 ? random_double(g, 1) : near(g), "random");
    EXPECT_EQ(differ, 0) << "of " << n;
}

// Where the root's estimate changes its seed (the top eight bits of the
// scaled significand, at either parity of the exponent), exact squares
// (a zero remainder), the subnormals and the ends of the range.
TEST_F(Elementary, SqrtAtItsBoundariesIsRoundedToNearest)
{
    std::vector<double> args;
    for (int i = 64; i <= 256; i++)
        for (int e : {-1074 + 60, -600, -9, -8, 0, 1, 500, 1015})
            args.push_back(std::ldexp(i / 256.0, e));
    std::mt19937_64 g(7);
    for (int i = 0; i < 200; i++) {
        double k = static_cast<double>(g() >> 38);  // k^2 exact in a double
        args.push_back(k * k);
        args.push_back(std::ldexp(k * k, -1074 + 2 * static_cast<int>(g() % 40)));
    }
    for (int i = 0; i < 200; i++)
        args.push_back(double_from_bits(g() >> 12));  // subnormal
    args.push_back(double_from_bits(1));
    args.push_back(double_from_bits(0x000fffffffffffffu));
    args.push_back(0x1p-1022);
    args.push_back(double_from_bits(0x7fefffffffffffffu));
    args.push_back(2.0);
    for (double u : with_neighbours(args))
        nearest(sqrt_f, u, "boundary");
}

TEST_F(Elementary, SqrtOfSpecialValues)
{
    expect_specials(sqrt_f, {
        {0.0, {0, 0}},
        {-0.0, {0, top}},
        {INFINITY, {one_bit, 0x7fff}},
        {double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},  // a quiet NaN passes
        {double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},  // a signalling one is quieted
        {double_from_bits(1), {one_bit, 16383 - 537}},                          // 2^-1074
        {0x1p-1073, {0xb504f333f9de6484u, 16383 - 537}},                        // sqrt 2 2^-537, rounded down
        {4.0, {one_bit, 16384}},
        {2.0, {0xb504f333f9de6484u, 16383}},
        {1e308, {0xbeeefb584aff864fu, 16383 + 511}},
    });
}

} // namespace
