// The elementary functions of a double against MPFR's, rounded once to the
// extended format: seeded random arguments over the whole double range,
// the boundaries where a method changes its course, and the special values
// bit for bit.  The faults of negative arguments are in test_fault.cpp.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "real/functions/elem_path.h"
#include "pow_operands.h"
#include "sqrt_hard.h"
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
const function atan_f{"atan_ext", atan_ext, arctangent};

// The arguments nearest a midpoint that the search beside the functions
// found (real/functions/tools/).
const double exp_hardest[] = {
#include "exp_hardest.inc"
};
const double log_hardest[] = {
#include "log_hardest.inc"
};
struct pow_pair {
    double x, y;
};
const pow_pair pow_hardest[] = {
#include "pow_hardest.inc"
};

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
// (a zero remainder), roots nearest a midpoint, the subnormals and the
// ends of the range.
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
    for (double h : sqrt_hard::near_midpoint)
        for (int j : {-485, -1, 0, 536})
            args.push_back(std::ldexp(h, 2 * j));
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
    for (double u : exp_hardest)
        check(u, "hardest");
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
    long differ = 0, accurate = 0, slow = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = next(i);
        ext_bits r;
        if (u != 1.0 && !log_path::first(u, r)) {
            accurate++;
            slow += !log_path::quick(u, r);
        }
        differ += !nearest(log_f, u, "random");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld past the first stage, %ld left to the slow path\n", n, accurate, slow);
    RecordProperty("accurate_runs", std::to_string(accurate));
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// Where the first stage's rounding test passes, its result is the nearest:
// on arguments it finds near a midpoint with its allowance widened 2^8
// times, drawn from the cells beside the two about 1, where its absolute
// error is largest against the last place (results of 2^-8 to 2^-6.4, a
// last place of 2^-71 to 2^-70): about 2^-14 of them lie within its error,
// 2^-85.4, of a midpoint, where an allowance below that error would let
// some through misrounded.  The whole function on them too.
TEST_F(Elementary, LogFirstStageNearItsMidpointsIsRoundedToNearest)
{
    std::mt19937_64 g(20261229);
    std::uniform_real_distribution<double> below(253.0 / 256, 255.0 / 256), above(257.0 / 256, 259.0 / 256);
    const long n = samples(1000000);
    long near = 0, decided = 0, differ = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = i % 2 ? below(g) : above(g);
        ext_bits r;
        if (log_path::first(u, r, 8))
            continue;
        near++;
        if (log_path::first(u, r)) {
            decided++;
            if (!same(log_f.model(u), from_bits(r)) && ++differ <= 10)
                ADD_FAILURE() << "first stage: " << std::hexfloat << u << " gives " << bits_hex(r);
        }
        differ += !nearest(log_f, u, "near a midpoint of the first stage");
    }
    EXPECT_GT(near, 1000);
    EXPECT_GT(decided, 0);
    EXPECT_EQ(differ, 0);
    std::printf("%ld of %ld arguments near a midpoint of the first stage, %ld of them decided by it\n", near, n,
                decided);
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

// The first stage must send on whatever lies nearer a midpoint than it
// can tell: its error is 2^-85.44 at most and its allowance 2^-85, so a
// result within 2^-87.5 of a midpoint is sent on.  The hardest arguments
// with results below 16 (a last place of 2^-60 or finer) lie within
// 5.3e-9 units in the last place, 2^-87.5, of one; those the quick path
// leaves undecided with its allowance widened 2^20 times within 2^-91
// (2^25 units of 2^-116 and its error beside), most of them in the cells
// about 1, which the first stage leaves to the quick path anyway.  With
// its allowance cut below its error it would decide some of them.
TEST_F(Elementary, LogFirstStageSendsOnWhatItCannotDecide)
{
    std::vector<double> hard;
    for (double u : log_hardest)
        if (std::fabs(std::log(u)) < 16)
            hard.push_back(u);
    const std::size_t hardest = hard.size();
    EXPECT_GT(hardest, 10u);
    for (double u : log_near_midpoints())
        hard.push_back(u);
    long decided = 0, accurate = 0, slow = 0;
    for (double u : hard) {
        ext_bits r;
        if (log_path::first(u, r)) {
            if (++decided <= 10)
                ADD_FAILURE() << "first stage decides " << std::hexfloat << u << " as " << bits_hex(r);
            continue;
        }
        accurate++;
        slow += !log_path::quick(u, r);
    }
    EXPECT_EQ(decided, 0) << "of " << hard.size();
    std::printf("%zu hardest arguments and %zu near a midpoint: %ld past the first stage, %ld left to the slow path\n",
                hardest, hard.size() - hardest, accurate, slow);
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
    for (double u : log_hardest)
        check(u, "hardest");
    log_arguments next;
    const long n = samples(100000) / 50;
    for (long i = 0; i < n; i++)
        check(next(i), "random");
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, LogSlowPathWidth, testing::Values(4, 8, 16));

// The hardest arguments the search found: each rounded to nearest, by the
// function and by its quick path wherever that decides.  The exponential's
// are all nearer a midpoint (under 2^-27.9 units in the last place) than
// its quick path's allowance (2^-27 units), so each must be left to the
// slow path: a quick path that decided one would claim an error bound it
// does not have.  The logarithm's allowance is absolute, 2^-111, far
// below the distances found, so its quick path decides them all; its
// first stage's, 2^-85, lies above the distances of the results below 16
// (units of 2^-64 and finer, and 2^-28 of them at most) and may lie below
// those of larger results: it decides some, each checked.
struct hardest_case {
    const function& f;
    const double* args;
    std::size_t n;
    bool (*quick)(double, ext_bits&, int);
    bool all_slow;
    const char* stage;
};

TEST_F(Elementary, HardestArgumentsAreRoundedToNearest)
{
    const hardest_case cases[] = {
        {exp_f, exp_hardest, sizeof exp_hardest / sizeof exp_hardest[0], exp_path::quick, true, "quick path"},
        {log_f, log_hardest, sizeof log_hardest / sizeof log_hardest[0], log_path::first, false, "first stage"},
        {log_f, log_hardest, sizeof log_hardest / sizeof log_hardest[0], log_path::quick, false, "quick path"},
    };
    for (const hardest_case& c : cases) {
        long slow = 0;
        for (std::size_t i = 0; i < c.n; i++) {
            double u = c.args[i];
            nearest(c.f, u, "hardest");
            ext_bits r;
            if (!c.quick(u, r, 0))
                slow++;
            else if (!same(c.f.model(u), from_bits(r)))
                ADD_FAILURE() << c.f.name << " " << c.stage << ": " << std::hexfloat << u << " gives " << bits_hex(r);
        }
        if (c.all_slow) {
            EXPECT_EQ(slow, static_cast<long>(c.n)) << c.f.name << " " << c.stage;
        }
        std::printf("%s: %zu hardest arguments, %ld of them sent on by the %s\n", c.f.name, c.n, slow, c.stage);
    }
}

// x^y against MPFR's, rounded once.  A result MPFR finds beyond the range
// is not called (it is the Overflow fault, test_fault.cpp): the general
// path's widest width must report it as an overflow instead.
bool pow_nearest(double x, double y, const char* what)
{
    xr m = power(x, y);
    if (mpfr_inf_p(m.v) && std::isfinite(x) && std::isfinite(y)) {
        ext_bits r;
        bool overflow = false;
        if (!pow_path::exact(x, y, r, overflow))
            pow_path::slow_at(x, y, 16, r, overflow);
        if (overflow)
            return true;
        ADD_FAILURE() << what << ": pow(" << std::hexfloat << x << ", " << y << ") overflows, not "
                      << bits_hex(r);
        return false;
    }
    ext r = pow_ext(x, y);
    if (same(m, r))
        return true;
    ADD_FAILURE() << what << ": pow(" << std::hexfloat << x << ", " << y << ") = " << bits_hex(bits(r))
                  << ", nearest " << model_hex(m);
    return false;
}

struct pow_case {
    double x, y;
};

// Arguments of pow by kind, so that the results cover the whole extended
// range and not only its overflow and underflow: y chosen for a uniform
// x^y exponent over any x; any x with a small y; x within a few thousand
// units of 1 with a huge y; a negative x with an integral y; uniform bits.
struct pow_arguments {
    std::mt19937_64 g{20261228};
    std::uniform_real_distribution<double> log_result{-11400.0, 11355.0}, small{-4.0, 4.0}, base{0.1, 10.0};
    pow_case operator()(long i)
    {
        switch (i % 5) {
        case 0: {
            double x = std::fabs(random_double(g, 1));
            if (x == 1.0 || x == 0.0)
                x = 3.0;
            return {x, log_result(g) / std::log(x)};
        }
        case 1: {
            double x = random_double(g, 1);
            return {x == 0 ? 0.75 : x, small(g)};
        }
        case 2: {
            long k = static_cast<long>(g() % 4000) + 1;
            double x = g() & 1 ? 1.0 + static_cast<double>(k) * 0x1p-52 : 1.0 - static_cast<double>(k) * 0x1p-53;
            return {x, log_result(g) / std::log(x)};
        }
        case 3: {
            double x = -base(g);
            double n = std::floor(log_result(g) / std::log(-x));
            return {x, n};
        }
        default: {
            double x = std::fabs(random_double(g, 1)), y = random_double(g, 0);
            return {x == 0 ? 2.0 : x, y};
        }
        }
    }
};

TEST_F(Elementary, PowOfRandomArgumentsIsRoundedToNearest)
{
    pow_arguments next;
    const long n = samples(100000);
    long differ = 0, slow = 0, finite = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        pow_case c = next(i);
        ext_bits r;
        bool overflow;
        slow += !pow_path::exact(c.x, c.y, r, overflow) && !pow_path::quick(c.x, c.y, r, overflow);
        xr m = power(c.x, c.y);
        finite += mpfr_regular_p(m.v) && mpfr_get_exp(m.v) > -16444 && mpfr_get_exp(m.v) < 16384;
        differ += !pow_nearest(c.x, c.y, "random");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    // Most results are finite and nonzero: the mix is not all overflow.
    EXPECT_GT(finite, n / 2);
    std::printf("%ld random (x, y), %ld with a finite nonzero result, %ld left to the slow path\n", n, finite, slow);
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// Random cases the quick path decides, but not with its allowance widened
// 2^20 times: results within about 2^-64 (relative) of a midpoint.
std::vector<pow_case> pow_near_midpoints()
{
    pow_arguments next;
    std::vector<pow_case> v;
    const long n = samples(300000);
    for (long i = 0; i < n; i++) {
        pow_case c = next(i);
        ext_bits r;
        bool overflow;
        if (pow_path::quick(c.x, c.y, r, overflow) && !pow_path::quick(c.x, c.y, r, overflow, 20))
            v.push_back(c);
    }
    return v;
}

TEST_F(Elementary, PowNearMidpointsIsRoundedToNearest)
{
    std::vector<pow_case> hard = pow_near_midpoints();
    EXPECT_GT(hard.size(), 10u);
    long differ = 0;
    for (const pow_case& c : hard)
        differ += !pow_nearest(c.x, c.y, "near a midpoint");
    EXPECT_EQ(differ, 0) << "of " << hard.size();
    std::printf("%zu cases near a midpoint\n", hard.size());
}

// Results that are extended values or midpoints between two, each found
// exact, and rounded as MPFR rounds them; and neighbours that are not.
TEST_F(Elementary, PowExactCasesAreFoundAndRounded)
{
    const double z = 3000001.0;  // z^3 has 65 bits, odd: a midpoint
    const double w = 4294967297.0;  // 2^32 + 1: w^2 = 2^64 + 2^33 + 1, a midpoint
    const pow_case exact[] = {
        {9.0, 0.5}, {2.0, -3.0}, {10.0, 20.0}, {10.0, 27.0}, {-3.0, 3.0}, {-3.0, 40.0}, {0.25, -1.5},
        {0x1p-1074, -0.5}, {0x1p-1024, 16.0}, {0x1p-1024, 16.0625}, {0.5, 16445.0}, {0.5, 16446.0},
        {0.5, 16447.0}, {-0.5, 16445.0}, {-0.5, 16446.0}, {-0.5, 16447.0}, {2.0, 16383.0}, {0x1p-2, -8191.5},
        {w, 2.0}, {-w, 2.0}, {z * z, 1.5}, {z * z * 4.0, 1.5}, {z * z, 0.5}, {81.0, 0.25}, {3.0, 41.0}, {-3.0, 41.0},
        {6561.0, 0.125}, {43046721.0, 0.0625}, {43046721.0, 0.1875},
        {0x1p-1072, 15.3125}, {1853020188851841.0, 0.03125},  // 3^32, its 32nd root
    };
    for (const pow_case& c : exact) {
        ext_bits r;
        bool overflow;
        EXPECT_TRUE(pow_path::exact(c.x, c.y, r, overflow)) << std::hexfloat << c.x << " ^ " << c.y;
        pow_nearest(c.x, c.y, "exact");
    }
    // Midpoints the general path cannot decide at any width.
    for (const pow_case& c : {pow_case{w, 2.0}, pow_case{z * z, 1.5}, pow_case{3.0, 41.0}, pow_case{0.5, 16446.0}}) {
        ext_bits r;
        bool overflow;
        EXPECT_FALSE(pow_path::slow_at(c.x, c.y, 16, r, overflow)) << std::hexfloat << c.x << " ^ " << c.y;
    }
    const pow_case inexact[] = {
        {3.0, 42.0}, {3.0, -1.0}, {81.0, -0.25}, {0x1p-1074, 15.3125}, {2.0, 0.5}, {8.0, 1.0 / 3}, {0x1p-1073, 0.5}, {9.0, 0.25}, {z * z + 2, 1.5},
        {w, 3.0}, {1853020188851841.0, 0.015625}, {0x1p-1024, 0x1.0000000000001p4}, {10.0, -1.0},
    };
    for (const pow_case& c : inexact) {
        ext_bits r;
        bool overflow;
        EXPECT_FALSE(pow_path::exact(c.x, c.y, r, overflow)) << std::hexfloat << c.x << " ^ " << c.y;
        pow_nearest(c.x, c.y, "inexact");
    }
}

// About the largest finite result and the smallest normal and subnormal
// ones, and zero: y near each threshold over log x, with its neighbours;
// and x near the thresholds' roots for small integral y.
std::vector<pow_case> pow_thresholds()
{
    std::vector<pow_case> v;
    std::mt19937_64 g(91);
    std::uniform_real_distribution<double> base(1.001, 1e6);
    const double ln2 = 0.6931471805599453;
    for (int i = 0; i < 400; i++) {
        double x = base(g);
        if (i & 1)
            x = 1 / x;
        for (double e2 : {16384.0, 16383.9999, -16382.0, -16445.0, -16446.0, -16446.5}) {
            double y = e2 * ln2 / std::log(x);
            for (double u : {y, std::nextafter(y, 0.0), std::nextafter(y, INFINITY)})
                v.push_back({x, u});
        }
    }
    for (int n : {2, 3, 5, 16, 17}) {
        double r = std::exp(16384 * ln2 / n);
        if (std::isfinite(r))
            for (double u : {r, std::nextafter(r, 0.0), std::nextafter(r, INFINITY)})
                v.push_back({u, static_cast<double>(n)});
    }
    return v;
}

TEST_F(Elementary, PowNearTheRangesEndsIsRoundedToNearest)
{
    long differ = 0;
    for (const pow_case& c : pow_thresholds())
        differ += !pow_nearest(c.x, c.y, "threshold");
    EXPECT_EQ(differ, 0);
}

TEST_F(Elementary, PowOfNegativeBasesWithIntegralExponents)
{
    std::mt19937_64 g(17);
    std::uniform_real_distribution<double> base(1.0, 50.0);
    long differ = 0;
    for (int i = 0; i < 2000; i++) {
        double x = -base(g) * (i % 3 ? 1.0 : 1e-3);
        double n = static_cast<double>(static_cast<int>(g() % 401) - 200);
        if (n == 0)
            continue;
        differ += !pow_nearest(x, n, "negative base");
        differ += !pow_nearest(x, n + 1, "negative base");
    }
    for (double y : {0x1p53, 0x1p53 + 2, 9007199254740993.0, 1e300, -1e300, 3.0, -3.0})
        differ += !pow_nearest(-1.0 - 0x1p-52, y, "negative base");
    EXPECT_EQ(differ, 0);
}

TEST_F(Elementary, PowOfSpecialValues)
{
    const double nan = double_from_bits(0x7ff8000000000123u), snan = double_from_bits(0xfff0000000000001u);
    const ext_bits one{one_bit, 16383}, inf{one_bit, 0x7fff}, zero{0, 0};
    struct special2 {
        double x, y;
        ext_bits want;
    };
    const special2 cases[] = {
        {nan, 0.0, one}, {nan, -0.0, one}, {-INFINITY, 0.0, one}, {1.0, nan, one}, {1.0, -INFINITY, one},
        {nan, 2.0, {0xc000000000091800u, 0x7fff}}, {2.0, snan, {0xc000000000000800u, 0xffff}},
        {snan, nan, {0xc000000000000800u, 0xffff}},
        {-1.0, INFINITY, one}, {-1.0, -INFINITY, one}, {0.5, INFINITY, zero}, {-0.5, -INFINITY, inf},
        {2.0, INFINITY, inf}, {-2.0, -INFINITY, zero}, {0.0, -INFINITY, inf}, {-0.0, INFINITY, zero},
        {0.0, 3.0, zero}, {-0.0, 3.0, {0, top}}, {-0.0, 2.0, zero}, {-0.0, 0.5, zero},
        {INFINITY, 0.5, inf}, {INFINITY, -2.0, zero}, {-INFINITY, 3.0, {one_bit, 0xffff}}, {-INFINITY, -3.0, {0, top}},
        {-INFINITY, 2.0, inf}, {-INFINITY, -0.5, zero},
        {-1.0, 3.0, {one_bit, top | 16383}}, {-1.0, -7.0, {one_bit, top | 16383}}, {-1.0, 1e300, one},
        {-0.5, 16447.0, {0, top}}, {-0.5, 16445.0, {1, top}},  // -0 below the tie, -2^-16445
        {2.0, 0.5, {0xb504f333f9de6484u, 16383}},
    };
    for (const special2& c : cases)
        EXPECT_EQ(bits_hex(bits(pow_ext(c.x, c.y))), bits_hex(c.want)) << std::hexfloat << c.x << " ^ " << c.y;
}

// The seeded operands whose results' digest every build compares with
// the golden file (test_pow_bits.cpp, and the WebAssembly build's test):
// each result MPFR's.
TEST_F(Elementary, PowOfTheSeededOperandsIsRoundedToNearest)
{
    std::uint64_t s = pow_operands::seed;
    long differ = 0;
    for (long i = 0; i < pow_operands::count && differ < 10; i++) {
        pow_operands::pair p = pow_operands::make(s);
        differ += !pow_nearest(p.x, p.y, "seeded");
    }
    EXPECT_EQ(differ, 0);
}

// Each width of the general path alone on every 20th random case and the
// thresholds: MPFR's result (or its overflow), decided by its own test
// except at the quick width.
struct PowSlowPathWidth : Elementary, testing::WithParamInterface<int> {};

TEST_P(PowSlowPathWidth, GivesTheNearest)
{
    const int words = GetParam();
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](const pow_case& c, const char* what) {
        ext_bits r;
        bool overflow = false;
        if (pow_path::exact(c.x, c.y, r, overflow))
            return;
        bool decided = pow_path::slow_at(c.x, c.y, words, r, overflow);
        undecided += !decided;
        if (!decided && words == 2)
            return;
        compared++;
        xr m = power(c.x, c.y);
        bool right = overflow ? mpfr_inf_p(m.v) != 0 : same(m, from_bits(r));
        if (!right && ++misrounded <= 10)
            ADD_FAILURE() << what << ": width " << words << ": pow(" << std::hexfloat << c.x << ", " << c.y
                          << ") gives " << (overflow ? "an overflow" : bits_hex(r)) << ", nearest " << model_hex(m);
    };
    for (const pow_case& c : pow_thresholds())
        check(c, "threshold");
    for (const pow_case& c : pow_near_midpoints())
        check(c, "near a midpoint");
    for (const pow_pair& c : pow_hardest)
        check(pow_case{c.x, c.y}, "hardest");
    pow_arguments next;
    const long n = samples(100000);
    for (long i = 0; i < n; i++) {
        pow_case c = next(i);
        if (i % 20 == 0)
            check(c, "random");
    }
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    if (words > 2) {
        EXPECT_EQ(undecided, 0) << "of " << compared;
    }
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, PowSlowPathWidth, testing::Values(2, 4, 8, 16));

// The pairs nearest a midpoint that the search found (pow_search), each
// under 2^-27.9 units in the last place from one: rounded to nearest by
// the function, and every one left by the quick path to the general path,
// whose allowance starts at about 2^-27 units: a quick path that decided
// one would claim an error bound it does not have.
TEST_F(Elementary, PowHardestArgumentsAreRoundedToNearest)
{
    long slow = 0;
    for (const pow_pair& c : pow_hardest) {
        pow_nearest(c.x, c.y, "hardest");
        ext_bits r;
        bool overflow = false;
        EXPECT_FALSE(pow_path::exact(c.x, c.y, r, overflow)) << std::hexfloat << c.x << " ^ " << c.y;
        if (!pow_path::quick(c.x, c.y, r, overflow))
            slow++;
        else
            ADD_FAILURE() << "quick path decides pow(" << std::hexfloat << c.x << ", " << c.y << ") as "
                          << bits_hex(r);
    }
    EXPECT_EQ(slow, static_cast<long>(sizeof pow_hardest / sizeof pow_hardest[0]));
}

// Arguments of the arctangent by kind, either sign: every binade and the
// subnormals, [-4, 4], the edges of the table's cells (about i/32 and
// 32/i), and the tiny range 2^-40 .. 2^-20 where the result is u or just
// below it.
struct atan_arguments {
    std::mt19937_64 g{20261228};
    std::uniform_real_distribution<double> near{-4.0, 4.0}, unit{0.0, 1.0};
    double operator()(long i)
    {
        double u;
        switch (i % 4) {
        case 0:
            return random_double(g, 0);
        case 1:
            return near(g);
        case 2: {
            // Within 2^-20 of a cell's edge (i + 1/2)/32 or its reciprocal.
            double edge = (static_cast<double>(g() % 32) + 0.5) / 32;
            u = edge + std::ldexp(unit(g) - 0.5, -20);
            if (g() & 1)
                u = 1 / u;
            break;
        }
        default:
            u = std::ldexp(1.0 + unit(g), -40 + static_cast<int>(g() % 21));
        }
        return g() & 1 ? -u : u;
    }
};

TEST_F(Elementary, AtanOfRandomArgumentsIsRoundedToNearest)
{
    atan_arguments next;
    const long n = samples(100000);
    long differ = 0, slow = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = next(i);
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && !atan_path::quick(u, r);
        differ += !nearest(atan_f, u, "random");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld left to the slow path\n", n, slow);
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// The arguments whose arctangent lies nearest a midpoint (within 9e-9
// units in the last place) that a search of 4.4e9 doubles found
// (real/functions/tools/atan_search.cpp).
const double atan_hardest[] = {
#include "atan_hardest.inc"
};

// And random arguments left undecided by the quick path with its
// allowance widened 2^52 times: within about 2^-71 of a midpoint (2^-8
// units in the last place of a result near 1), nearer than random
// arguments come.
std::vector<double> atan_near_midpoints()
{
    atan_arguments next;
    std::vector<double> v(std::begin(atan_hardest), std::end(atan_hardest));
    const long n = samples(200000);
    for (long i = 0; i < n; i++) {
        double u = next(i);
        ext_bits r;
        if (std::fabs(u) >= 0x1p-32 && !atan_path::quick(u, r, 52))
            v.push_back(u);
    }
    return v;
}

TEST_F(Elementary, AtanNearMidpointsIsRoundedToNearest)
{
    std::vector<double> hard = atan_near_midpoints();
    EXPECT_GT(hard.size(), 100u);
    long differ = 0;
    for (double u : hard) {
        differ += !nearest(atan_f, u, "near a midpoint");
        differ += !nearest(atan_f, -u, "near a midpoint");
    }
    EXPECT_EQ(differ, 0) << "of " << 2 * hard.size();
    std::printf("%zu arguments near a midpoint\n", hard.size());
}

// The edges of the reduction: the cells' middles and ends about i/32 and
// 32/i, 1/64 and 64 (where c = 0 begins), 1, the 2^-32 threshold of the
// tiny arguments, every power of two, the ends of the doubles.
std::vector<double> atan_boundaries()
{
    std::vector<double> v;
    for (int i = 1; i <= 64; i++) {
        v.push_back(i / 64.0);
        v.push_back(64.0 / i);
    }
    for (int e = -1074; e <= 1023; e++)
        v.push_back(std::ldexp(1.0, e));
    for (double m : {1.5, 1.9999999999999998, 1.0000000000000002})
        for (int e : {-33, -32, -31, -22, -21, -7, -6, 5, 6, 7, 64, 1000})
            v.push_back(std::ldexp(m, e));
    v.push_back(double_from_bits(1));
    v.push_back(double_from_bits(0x000fffffffffffffu));
    v.push_back(double_from_bits(0x7fefffffffffffffu));
    std::vector<double> w;
    for (double a : with_neighbours(v))
        if (a > 0 && std::isfinite(a)) {
            w.push_back(a);
            w.push_back(-a);
        }
    return w;
}

TEST_F(Elementary, AtanAtItsBoundariesIsRoundedToNearest)
{
    for (double u : atan_boundaries())
        nearest(atan_f, u, "boundary");
}

TEST_F(Elementary, AtanOfSpecialValues)
{
    const std::uint64_t half_pi = 0xc90fdaa22168c235u;  // pi/2 2^-63 and pi/4 2^-62, rounded up
    expect_specials(atan_f, {
        {0.0, {0, 0}},
        {-0.0, {0, top}},
        {INFINITY, {half_pi, 16383}},
        {-INFINITY, {half_pi, top | 16383}},
        {double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},
        {double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},
        {1.0, {half_pi, 16382}},
        {-1.0, {half_pi, top | 16382}},
        {double_from_bits(1), {one_bit, 16383 - 1074}},               // 2^-1074 itself
        {-double_from_bits(0x000fffffffffffffu), {0xfffffffffffff000u, top | (16383 - 1023)}},
        {0x1.fffffffffffffp-33, {0xfffffffffffff800u, 16383 - 33}},  // below 2^-32: u
        {0x1p-32, {one_bit, 16383 - 32}},                            // 2^-32 - 2^-96/3: a third of a unit
        {0x1p-31, {0xffffffffffffffffu, 16383 - 32}},                // 2^-31 - 2^-93/3: a unit below
        {0x1p1023, {half_pi, 16383}},                                // pi/2 - 2^-1023
    });
}

// The golden file that every build and WebAssembly compare atan_bits'
// output with (tests/CMakeLists.txt, web/test): each of its lines is
// MPFR's result, and this build's.
TEST_F(Elementary, AtanBitsFileHoldsTheNearest)
{
    std::FILE* f = std::fopen(GOLDEN_DIR "/atan_bits.txt", "r");
    ASSERT_NE(f, nullptr);
    unsigned long long b, sig;
    unsigned se;
    long lines = 0, differ = 0;
    while (std::fscanf(f, "%llx %x:%llx", &b, &se, &sig) == 3) {
        lines++;
        double u = double_from_bits(b);
        ext_bits want{sig, static_cast<std::uint16_t>(se)};
        EXPECT_EQ(bits_hex(bits(atan_ext(u))), bits_hex(want)) << std::hexfloat << u;
        if (!std::isnan(u))
            differ += !same(arctangent(u), from_bits(want));
    }
    std::fclose(f);
    EXPECT_GT(lines, 5000);
    EXPECT_EQ(differ, 0) << "of " << lines;
}

// Each width of the slow path alone, as for the logarithm.
struct AtanSlowPathWidth : Elementary, testing::WithParamInterface<int> {};

TEST_P(AtanSlowPathWidth, GivesTheNearest)
{
    const int words = GetParam();
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, const char* what) {
        if (!(std::fabs(u) >= 0x1p-32))
            return;
        ext_bits r;
        undecided += !atan_path::slow_at(u, words, r);
        compared++;
        xr m = arctangent(u);
        if (!same(m, from_bits(r)) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": slow path at " << words << " words: " << std::hexfloat << u << " gives "
                          << bits_hex(r) << ", nearest " << model_hex(m);
    };
    std::vector<double> edges = atan_boundaries();
    for (std::size_t i = 0; i < edges.size(); i += 3)
        check(edges[i], "boundary");
    for (double u : atan_near_midpoints())
        check(u, "near a midpoint");
    atan_arguments next;
    const long n = samples(100000) / 50;
    for (long i = 0; i < n; i++)
        check(next(i), "random");
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, AtanSlowPathWidth, testing::Values(4, 8, 16));

} // namespace
