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
#include "platform/elem_path.h"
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
const function exp_f{"exp_ext", exp_ext, exponential};
const function log_f{"log_ext", log_ext, logarithm};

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

// The largest double whose exponential is finite in extended: the next
// one overflows (test_fault.cpp).
const double exp_largest = 0x1.62e42fefa39efp+13;

// Arguments of the exponential: u with 2^-70 <= |u| < 11400 (what both
// paths take) and exp u finite, by kind: fitab-sized, the whole range,
// every binade from 2^-70 up, and near the underflow.
struct exp_arguments {
    std::mt19937_64 g{20261226};
    std::uniform_real_distribution<double> small{-20.0, 20.0}, range{-11399.9, exp_largest},
        under{-11400.0, -11350.0};
    double operator()(long i)
    {
        switch (i % 4) {
        case 0:
            return small(g);
        case 1:
            return range(g);
        case 2: {
            int e = -70 + static_cast<int>(g() % 84);  // 2^-70 .. 2^13
            double u = std::ldexp(1.0 + std::ldexp(static_cast<double>(g() >> 12), -52), e);
            u = g() & 1 ? -u : u;
            return u < exp_largest ? u : -u;
        }
        default:
            return under(g);
        }
    }
};

TEST_F(Elementary, ExpOfRandomArgumentsIsRoundedToNearest)
{
    exp_arguments next;
    const long n = samples(100000);
    long differ = 0, slow = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = next(i);
        ext_bits r;
        // Only the quick path's own range counts as a miss.
        slow += std::fabs(u) < 11354.0 && !exp_path::quick(u, r);
        differ += !nearest(exp_f, u, "random");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld of those in the quick path's range left to the slow path\n", n, slow);
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// The ends: the largest finite result, the subnormal results and the
// thresholds of the smallest normal and subnormal and of zero, the
// quick path's range, tiny arguments about 2^-70, 2^-65 and 2^-64 (where
// 1 stops being the result), and the steps of the argument's reduction.
std::vector<double> exp_boundaries()
{
    std::vector<double> v;
    double u = exp_largest;
    for (int i = 0; i < 50; i++, u = std::nextafter(u, 0.0))
        v.push_back(u);
    for (double t : {-11355.137111933024, -11398.805384308301, -11399.498531488861, -11354.5, -11356.0,
                     11354.5, 11356.0, 11355.0, -11355.0})
        v.push_back(t);
    for (int e : {-71, -70, -69, -66, -65, -64, -63, -60, -10, -9})
        for (double m : {1.0, 1.5, 1.999999999})
            for (int sign : {1, -1})
                v.push_back(sign * std::ldexp(m, e));
    for (int j = -600; j <= 600; j += 7)  // about multiples of ln 2/256
        v.push_back(j * 0.0027076061740622863);
    std::vector<double> w;
    for (double a : with_neighbours(v))
        if (a <= exp_largest)  // the next one overflows
            w.push_back(a);
    return w;
}

// Random arguments whose exponential the quick path leaves undecided
// when its allowance is widened 2^20 times: each result within 2^-70
// (relative) of a midpoint, nearer than random arguments come.
std::vector<double> exp_near_midpoints()
{
    exp_arguments next;
    std::vector<double> v;
    const long n = samples(200000);
    for (long i = 0; i < n; i++) {
        double u = next(i);
        ext_bits r;
        if (std::fabs(u) >= 0x1p-70 && std::fabs(u) < 11354.0 && !exp_path::quick(u, r, 20))
            v.push_back(u);
    }
    return v;
}

TEST_F(Elementary, ExpNearMidpointsIsRoundedToNearest)
{
    std::vector<double> hard = exp_near_midpoints();
    EXPECT_GT(hard.size(), 100u);
    long differ = 0;
    for (double u : hard)
        differ += !nearest(exp_f, u, "near a midpoint");
    EXPECT_EQ(differ, 0) << "of " << hard.size();
    std::printf("%zu arguments within 2^-70 of a midpoint\n", hard.size());
}

TEST_F(Elementary, ExpAtItsBoundariesIsRoundedToNearest)
{
    for (double u : exp_boundaries())
        nearest(exp_f, u, "boundary");
}

TEST_F(Elementary, ExpOfSpecialValues)
{
    expect_specials(exp_f, {
        {0.0, {one_bit, 16383}},
        {-0.0, {one_bit, 16383}},
        {INFINITY, {one_bit, 0x7fff}},
        {-INFINITY, {0, 0}},
        {double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},
        {double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},
        {double_from_bits(1), {one_bit, 16383}},   // 2^-1074: 1
        {0x1p-70, {one_bit, 16383}},
        {0x1p-64, {one_bit | 1, 16383}},           // just above the midpoint 1 + 2^-64
        {-0x1p-65, {one_bit, 16383}},              // just above the midpoint 1 - 2^-65
        {-0x1.0000000000001p-65, {0xffffffffffffffffu, 16382}},  // below it
        {1.0, {0xadf85458a2bb4a9bu, 16384}},       // e
        {-11400.0, {0, 0}},                        // below half the smallest subnormal
        {-1e300, {0, 0}},
    });
}

// Each width of the slow path alone, on the boundaries and on every 50th
// random argument: MPFR's result, and decided by its own test.  exp_ext
// stops at the first width that decides, so the wider ones would never
// run otherwise.
struct ExpSlowPathWidth : Elementary, testing::WithParamInterface<int> {};

TEST_P(ExpSlowPathWidth, GivesTheNearest)
{
    const int words = GetParam();
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, const char* what) {
        if (!(std::fabs(u) >= 0x1p-70))
            return;
        ext_bits r;
        bool overflow;
        undecided += !exp_path::slow_at(u, words, r, overflow);
        compared++;
        xr m = exponential(u);
        if ((overflow || !same(m, from_bits(r))) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": slow path at " << words << " words: " << std::hexfloat << u << " gives "
                          << (overflow ? "an overflow" : bits_hex(r)) << ", nearest " << model_hex(m);
    };
    for (double u : exp_boundaries())
        check(u, "boundary");
    for (double u : exp_near_midpoints())
        check(u, "near a midpoint");
    exp_arguments next;
    const long n = samples(100000) / 50;
    for (long i = 0; i < n; i++)
        check(next(i), "random");
    // The first double that overflows, and one past the threshold by far.
    for (double u : {std::nextafter(exp_largest, INFINITY), 11399.0}) {
        ext_bits r;
        bool overflow = false;
        undecided += !exp_path::slow_at(u, words, r, overflow);
        EXPECT_TRUE(overflow) << std::hexfloat << u;
    }
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, ExpSlowPathWidth, testing::Values(4, 8, 16));

// Arguments of the logarithm by kind: every binade and the subnormals,
// [0, 4], the reduction's middle range, and within a few thousand units
// of 1 on either side (a tiny result).
struct log_arguments {
    std::mt19937_64 g{20261227};
    std::uniform_real_distribution<double> near{0.0, 4.0}, middle{0.7, 1.42};
    double operator()(long i)
    {
        double u;
        switch (i % 4) {
        case 0:
            u = random_double(g, 1);
            break;
        case 1:
            u = near(g);
            break;
        case 2:
            u = middle(g);
            break;
        default: {
            long k = static_cast<long>(g() % 4000) + 1;
            u = g() & 1 ? 1.0 + static_cast<double>(k) * 0x1p-52 : 1.0 - static_cast<double>(k) * 0x1p-53;
        }
        }
        return u > 0 ? u : 0x1p-1074;
    }
};

TEST_F(Elementary, LogOfRandomArgumentsIsRoundedToNearest)
{
    log_arguments next;
    const long n = samples(100000);
    long differ = 0, slow = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = next(i);
        ext_bits r;
        slow += u != 1.0 && !log_path::quick(u, r);
        differ += !nearest(log_f, u, "random");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld left to the slow path\n", n, slow);
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// As for the exponential: random arguments left undecided by the quick
// path with its allowance widened 2^20 times.
std::vector<double> log_near_midpoints()
{
    log_arguments next;
    std::vector<double> v;
    const long n = samples(200000);
    for (long i = 0; i < n; i++) {
        double u = next(i);
        ext_bits r;
        if (u != 1.0 && !log_path::quick(u, r, 20))
            v.push_back(u);
    }
    return v;
}

TEST_F(Elementary, LogNearMidpointsIsRoundedToNearest)
{
    std::vector<double> hard = log_near_midpoints();
    EXPECT_GT(hard.size(), 100u);
    long differ = 0;
    for (double u : hard)
        differ += !nearest(log_f, u, "near a midpoint");
    EXPECT_EQ(differ, 0) << "of " << hard.size();
    std::printf("%zu arguments near a midpoint\n", hard.size());
}

// Every power of two (the result k ln 2 alone), the neighbours of 1, the
// edges of the reduction's cells and of its range, the ends of the
// doubles.
std::vector<double> log_boundaries()
{
    std::vector<double> v;
    for (int e = -1074; e <= 1023; e++)
        v.push_back(std::ldexp(1.0, e));
    for (int k = 1; k <= 40; k++) {
        v.push_back(1.0 + k * 0x1p-52);
        v.push_back(1.0 - k * 0x1p-53);
    }
    for (int i = 181; i <= 362; i++)
        for (int e : {-1060, -1, 0, 1, 900})
            v.push_back(std::ldexp(i / 256.0, e));
    v.push_back(double_from_bits(0x000fffffffffffffu));
    v.push_back(double_from_bits(0x7fefffffffffffffu));
    std::vector<double> w;
    for (double a : with_neighbours(v))
        if (a > 0 && a != 1.0 && std::isfinite(a))
            w.push_back(a);
    return w;
}

TEST_F(Elementary, LogAtItsBoundariesIsRoundedToNearest)
{
    for (double u : log_boundaries())
        nearest(log_f, u, "boundary");
}

TEST_F(Elementary, LogOfSpecialValues)
{
    expect_specials(log_f, {
        {1.0, {0, 0}},
        {INFINITY, {one_bit, 0x7fff}},
        {double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},
        {double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},
        {2.0, {0xb17217f7d1cf79acu, 16382}},                       // ln 2, rounded up
        {0.5, {0xb17217f7d1cf79acu, top | 16382}},
        {1.0 + 0x1p-52, {0xfffffffffffff800u, 16383 - 53}},          // 2^-52 - 2^-105 + ...
        {1.0 - 0x1p-53, {0x8000000000000200u, top | (16383 - 53)}},  // -(2^-53 + 2^-107 ...)
    });
}

struct LogSlowPathWidth : Elementary, testing::WithParamInterface<int> {};

TEST_P(LogSlowPathWidth, GivesTheNearest)
{
    const int words = GetParam();
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, const char* what) {
        if (u == 1.0)
            return;
        ext_bits r;
        undecided += !log_path::slow_at(u, words, r);
        compared++;
        xr m = logarithm(u);
        if (!same(m, from_bits(r)) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": slow path at " << words << " words: " << std::hexfloat << u << " gives "
                          << bits_hex(r) << ", nearest " << model_hex(m);
    };
    std::vector<double> edges = log_boundaries();
    for (std::size_t i = 0; i < edges.size(); i += 5)
        check(edges[i], "boundary");
    for (double u : log_near_midpoints())
        check(u, "near a midpoint");
    log_arguments next;
    const long n = samples(100000) / 50;
    for (long i = 0; i < n; i++)
        check(next(i), "random");
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, LogSlowPathWidth, testing::Values(4, 8, 16));

} // namespace
