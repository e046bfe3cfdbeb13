// sin_ext against MPFR's sine rounded once to the extended format: at
// seeded random arguments, at doubles near multiples of pi/2, at the
// hardest arguments our search found, and at the special values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "platform/sine.h"
#include "support.h"

namespace {

struct SineTest : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

std::string bits_hex(ext_bits b)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

// sin_ext(u) is MPFR's sine of u rounded once; on a mismatch the failure
// names u and both results.
bool nearest(double u, const char* what)
{
    xr m = sine(u);
    ext s = sin_ext(u);
    if (same(m, s))
        return true;
    ADD_FAILURE() << what << ": sin_ext(" << std::hexfloat << u << ") = " << hex(s) << " " << bits_hex(bits(s))
                  << ", nearest " << model_hex(m);
    return false;
}

// Doubles p 2^e near q pi/2: the convergents p/q of pi 2^-(e+1) with
// p < 2^53, for exponents from -52 (small multiples) to 971 (the largest).
std::vector<double> near_multiples_of_half_pi()
{
    std::vector<double> v;
    mpfr_t c, a, one;
    mpfr_inits2(1400, c, a, one, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_ui(one, 1, MPFR_RNDN);
    mpz_t p0, p1, q0, q1, ai, t;
    mpz_inits(p0, p1, q0, q1, ai, t, nullptr);
    for (int e = -52; e <= 971; e += e < 0 ? 1 : 13) {
        mpfr_const_pi(c, MPFR_RNDN);
        mpfr_mul_2si(c, c, -(e + 1), MPFR_RNDN);
        // p/q from the continued fraction of c: p_k = a_k p_(k-1) + p_(k-2).
        mpz_set_ui(p0, 0), mpz_set_ui(p1, 1), mpz_set_ui(q0, 1), mpz_set_ui(q1, 0);
        for (int k = 0; k < 80; k++) {
            mpfr_floor(a, c);
            mpfr_get_z(ai, a, MPFR_RNDN);
            mpz_mul(t, ai, p1), mpz_add(t, t, p0), mpz_set(p0, p1), mpz_set(p1, t);
            mpz_mul(t, ai, q1), mpz_add(t, t, q0), mpz_set(q0, q1), mpz_set(q1, t);
            if (mpz_sizeinbase(p1, 2) > 53)
                break;
            if (mpz_sgn(p1) > 0 && mpz_sgn(q1) > 0)
                v.push_back(std::ldexp(mpz_get_d(p1), e));
            mpfr_sub(c, c, a, MPFR_RNDN);
            if (mpfr_zero_p(c))
                break;
            mpfr_div(c, one, c, MPFR_RNDN);
        }
    }
    mpz_clears(p0, p1, q0, q1, ai, t, nullptr);
    mpfr_clears(c, a, one, static_cast<mpfr_ptr>(nullptr));
    return v;
}

long sample_size()
{
    const char* s = std::getenv("NUMOPT_SINE_SAMPLES");
    return s ? std::atol(s) : 2000000;
}

TEST_F(SineTest, RandomArgumentsAreRoundedToNearest)
{
    const std::vector<double> multiples = near_multiples_of_half_pi();
    ASSERT_GT(multiples.size(), 1000u);
    std::mt19937_64 g(20261222);
    std::uniform_real_distribution<double> fit(0.08, 2.6), ordinary(-8.0, 8.0);
    std::uniform_int_distribution<int> ulps(-3, 3);
    const long n = sample_size();
    const unsigned long slow_before = sine_path::slow_runs;
    long differ = 0, slow_checked = 0;
    for (long i = 0; i < n; i++) {
        double u;
        switch (i % 5) {
        case 0:  // fitab's arguments
            u = fit(g);
            break;
        case 1:
            u = ordinary(g);
            break;
        case 2:  // every binade, subnormals to the largest double
            do
                u = double_from_bits(g());
            while (!std::isfinite(u));
            break;
        case 3: {  // a few units from a double near a multiple of pi/2
            u = multiples[g() % multiples.size()];
            for (int k = ulps(g); k != 0; k += k > 0 ? -1 : 1)
                u = std::nextafter(u, k > 0 ? INFINITY : -INFINITY);
            if (g() & 1)
                u = -u;
            break;
        }
        default:  // tiny: sin u is u, or a neighbour of u (2^-40 .. 2^-20)
            u = std::ldexp(1.0 + std::ldexp(static_cast<double>(g() >> 12), -52), -40 + static_cast<int>(g() % 21));
            break;
        }
        if (!nearest(u, "random") && ++differ >= 10)
            break;
        // The slow path decides where the quick one cannot: it too is
        // checked, on every 100th argument.
        if (i % 100 == 0 && std::fabs(u) >= 0x1p-32) {
            int limbs;
            ext_bits s = sine_path::slow(u, limbs);
            slow_checked++;
            if (!same(sine(u), from_bits(s)) && ++differ < 10)
                ADD_FAILURE() << "slow path: " << std::hexfloat << u << " gives " << bits_hex(s) << ", nearest "
                              << model_hex(sine(u));
        }
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld near multiples of pi/2 among them; slow path taken %lu times; "
                "slow path alone checked at %ld\n",
                n, (n + 1) / 5, sine_path::slow_runs - slow_before, slow_checked);
    RecordProperty("slow_path_runs", std::to_string(sine_path::slow_runs - slow_before));
}

// The arguments nearest a midpoint that our search found (sine_search, runs
// of consecutive doubles in fitab's range, in [0, 8] and over every binade),
// with the few the quick path leaves to the slow one.
const double hardest[] = {
#include "sine_hardest.inc"
};

TEST_F(SineTest, HardestArgumentsFoundAreRoundedToNearest)
{
    int undecided = 0;
    for (double u : hardest) {
        ext_bits r;
        undecided += !sine_path::fast(u, r);
        nearest(u, "hard case");
        nearest(-u, "hard case, negated");
        int limbs;
        ext_bits s = sine_path::slow(u, limbs);
        EXPECT_TRUE(same(sine(u), from_bits(s))) << "slow path: " << std::hexfloat << u << " gives " << bits_hex(s);
    }
    EXPECT_GT(undecided, 0) << "the table should hold arguments that reach the slow path";
    std::printf("%zu hard cases, %d of them left to the slow path\n", sizeof hardest / sizeof hardest[0], undecided);
}

TEST_F(SineTest, SpecialArguments)
{
    struct special {
        double u;
        ext_bits want;
    };
    const special cases[] = {
        {0.0, {0, 0}},
        {-0.0, {0, 0x8000}},
        {INFINITY, {0xc000000000000000u, 0xffff}},  // the invalid result
        {-INFINITY, {0xc000000000000000u, 0xffff}},
        {double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},  // a quiet NaN passes
        {double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},  // a signalling one is quieted
        {double_from_bits(1), {0x8000000000000000u, 16383 - 1074}},              // the smallest subnormal
        {double_from_bits(0x3defffffffffffffu), {0xfffffffffffff800u, 16383 - 33}},  // just below 2^-32: u itself
        {0x1p-32, {0x8000000000000000u, 16383 - 32}},                   // still u
        {-0x1.8p-31, {0xbfffffffffffffffu, 0x8000 | (16383 - 31)}},     // the neighbour of u
    };
    for (const special& c : cases)
        EXPECT_EQ(bits_hex(bits(sin_ext(c.u))), bits_hex(c.want)) << std::hexfloat << c.u;
}

} // namespace
