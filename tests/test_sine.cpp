// sin_ext, cos_ext and tan_ext against MPFR's results rounded once to the
// extended format: at seeded random arguments, at doubles near multiples of
// pi/2, at the hardest arguments our search found, and at the special
// values; each width of their slow paths alone; a signalling NaN under
// trapping settings.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "oracle.h"
#include "real/sine/sine_path.h"
#include "support.h"
#include "trig_sample.h"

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

// The i-th of a seeded random sample: fitab's range, [-8, 8], every binade,
// a few units from a double near a multiple of pi/2, and tiny arguments.
struct random_arguments {
    std::mt19937_64 g{20261222};
    std::vector<double> multiples = near_multiples_of_half_pi();
    std::uniform_real_distribution<double> fit{0.08, 2.6}, ordinary{-8.0, 8.0};
    std::uniform_int_distribution<int> ulps{-3, 3};

    double operator()(long i)
    {
        double u;
        switch (i % 5) {
        case 0:
            return fit(g);
        case 1:
            return ordinary(g);
        case 2:  // subnormals to the largest double
            do
                u = double_from_bits(g());
            while (!std::isfinite(u));
            return u;
        case 3:
            u = multiples[g() % multiples.size()];
            for (int k = ulps(g); k != 0; k += k > 0 ? -1 : 1)
                u = std::nextafter(u, k > 0 ? INFINITY : -INFINITY);
            return g() & 1 ? -u : u;
        default: {  // sin u is u, or a neighbour of u (2^-40 .. 2^-20)
            int e = -40 + static_cast<int>(g() % 21);  // drawn first, whatever the compiler's order
            return std::ldexp(1.0 + std::ldexp(static_cast<double>(g() >> 12), -52), e);
        }
        }
    }
};

TEST_F(SineTest, RandomArgumentsAreRoundedToNearest)
{
    random_arguments next;
    ASSERT_GT(next.multiples.size(), 1000u);
    const long n = sample_size();
    long differ = 0, slow = 0;
    for (long i = 0; i < n; i++) {
        double u = next(i);
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && !sine_path::quick(u, r);
        if (!nearest(u, "random") && ++differ >= 10)
            break;
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%ld random arguments, %ld near multiples of pi/2 among them; %ld left to the slow path\n", n,
                (n + 1) / 5, slow);
    RecordProperty("slow_path_runs", std::to_string(slow));
}

// The arguments nearest a midpoint that our search found (runs of
// consecutive doubles in fitab's range, in [0, 8] and over every binade),
// with the few the quick path leaves to the slow one.
const double hardest[] = {
#include "sine_hardest.inc"
};
const double cos_hardest[] = {
#include "cos_hardest.inc"
};

TEST_F(SineTest, HardestArgumentsFoundAreRoundedToNearest)
{
    int undecided = 0;
    for (double u : hardest) {
        ext_bits r;
        undecided += !sine_path::quick(u, r);
        nearest(u, "hard case");
        nearest(-u, "hard case, negated");
    }
    EXPECT_GT(undecided, 0) << "the table should hold arguments that reach the slow path";
    std::printf("%zu hard cases, %d of them left to the slow path\n", sizeof hardest / sizeof hardest[0], undecided);
}

// Each form of the quick path alone, the 32-bit limbs that WebAssembly and
// the 32-bit targets take and the 64-bit words of the others, for the sine and the
// cosine: where it decides, its result is MPFR's, over the random sample,
// near small multiples of pi/4 and over both tables of hard cases, of
// which it leaves some to the slow path.  sin_ext takes only one form on
// each target, so without this the other would go untested there.
std::vector<double> near_small_multiples();

struct QuickPathForm : SineTest, testing::WithParamInterface<bool> {};

TEST_P(QuickPathForm, DecidesOnlyTheNearest)
{
    const bool limbs = GetParam();
    long decided = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, bool cos, const char* what) {
        if (!(std::fabs(u) >= 0x1p-32) || !std::isfinite(u))
            return false;
        ext_bits r;
        if (!(cos ? cos_path::quick_in : sine_path::quick_in)(limbs, u, r)) {
            undecided++;
            return false;
        }
        decided++;
        xr m = cos ? cosine(u) : sine(u);
        if (!same(m, from_bits(r)) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": the quick " << (cos ? "cosine" : "sine") << " in "
                          << (limbs ? "32-bit limbs" : "64-bit words") << " at " << std::hexfloat << u << " gives "
                          << bits_hex(r) << ", nearest " << model_hex(m);
        return true;
    };
    random_arguments next;
    const long n = sample_size() / 2;
    for (long i = 0; i < n; i++) {
        double u = next(i);
        check(u, i % 2 != 0, "random");
    }
    for (double u : near_small_multiples())
        for (bool cos : {false, true}) {
            check(u, cos, "near a multiple of pi/4");
            check(-u, cos, "near a multiple of pi/4, negated");
        }
    long hard_undecided = 0;
    const double* tables[] = {hardest, cos_hardest};
    const std::size_t sizes[] = {sizeof hardest / sizeof hardest[0], sizeof cos_hardest / sizeof cos_hardest[0]};
    for (int f = 0; f < 2; f++)
        for (std::size_t i = 0; i < sizes[f]; i++)
            for (double u : {tables[f][i], -tables[f][i]})
                hard_undecided += !check(u, f == 1, "hard case");
    EXPECT_EQ(misrounded, 0) << "of " << decided;
    EXPECT_GT(hard_undecided, 0) << "the tables should hold arguments that reach the slow path";
    // The hard cases are few and fixed, the sample is smaller where the
    // tests run under an emulator: the share left undecided is taken from
    // the arguments outside the tables.
    EXPECT_LE(undecided - hard_undecided, decided / 1000)
        << "the quick path should decide nearly every argument outside the tables of hard cases";
    std::printf("%s: %ld decided and compared with MPFR, %ld misrounded, %ld undecided (%ld of them hard cases)\n",
                limbs ? "32-bit limbs" : "64-bit words", decided, misrounded, undecided, hard_undecided);
}

// Each width of the slow path alone, on the hard cases and on every 100th
// argument of the random sample: its result is MPFR's, and its rounding
// test vouches for it (no sine of these lies near enough a midpoint to
// need more bits).  sin_ext stops at the first width that decides, so
// without this the wider ones would never run.
struct SlowPathWidth : SineTest, testing::WithParamInterface<int> {};

TEST_P(SlowPathWidth, GivesTheNearestOnHardAndRandomArguments)
{
    const int words = GetParam();
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, const char* what) {
        ext_bits r;
        undecided += !sine_path::slow_at(u, words, r);
        compared++;
        xr m = sine(u);
        if (!same(m, from_bits(r)) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": slow path at " << words << " words: " << std::hexfloat << u << " gives "
                          << bits_hex(r) << ", nearest " << model_hex(m);
    };
    for (double u : hardest) {
        check(u, "hard case");
        check(-u, "hard case, negated");
    }
    random_arguments next;
    const long n = sample_size() / 100;
    for (long i = 0; i < n; i++) {
        double u = next(i);
        if (std::fabs(u) >= 0x1p-32)
            check(u, "random");
    }
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    std::printf("%d words: %ld compared with MPFR, %ld misrounded, %ld undecided\n", words, compared, misrounded,
                undecided);
    RecordProperty("compared", std::to_string(compared));
}

INSTANTIATE_TEST_SUITE_P(Words, SlowPathWidth, testing::Values(4, 8, 16));
INSTANTIATE_TEST_SUITE_P(Forms, QuickPathForm, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "limbs" : "words"; });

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

// A signalling NaN under the programs' own settings, where the x87 unit
// traps an invalid operation: a load of the argument as a double would
// fault, so the sine, the cosine and the tangent must take its bits as
// they are.  In a child, whose unit is set by fpu_start as the programs set
// it (the tests' own start masks the traps again for MPFR).
TEST(SineSignallingNan, GivesTheQuietNanWithoutAFault)
{
    struct nan_case {
        std::uint64_t u;
        ext_bits want;
    };
    const nan_case cases[] = {
        {0x7ff0000000000001u, {0xc000000000000800u, 0x7fff}},
        {0xfff0000000000001u, {0xc000000000000800u, 0xffff}},
        {0x7ff7ffffffffffffu, {0xfffffffffffff800u, 0x7fff}},
    };
    struct named {
        const char* name;
        ext (*f)(double);
    };
    const named fns[] = {{"sin", sin_ext}, {"cos", cos_ext}, {"tan", tan_ext}};
    for (const named& fn : fns)
        for (const nan_case& c : cases) {
            outcome o = run_child([&] {
                fpu_start();
                // The double is made from its bits in memory, not loaded, so
                // that only the function could fault.
                static volatile std::uint64_t b;
                b = c.u;
                std::uint64_t v = b;
                double u;
                std::memcpy(&u, &v, sizeof u);
                ext_bits r = bits(fn.f(u));
                std::printf("%s\n", bits_hex(r).c_str());
                return 0;
            });
            EXPECT_EQ(o.exit_code, 0) << fn.name << " " << std::hex << c.u << ": " << o.err;
            EXPECT_EQ(o.signal, 0) << fn.name << " " << std::hex << c.u;
            EXPECT_EQ(o.err, "") << fn.name << " " << std::hex << c.u;
            EXPECT_EQ(o.out, bits_hex(c.want) + "\n") << fn.name << " " << std::hex << c.u;
        }
}

// The cosine and the tangent, each with its oracle, its paths and the
// hardest arguments its search found.
const double tan_hardest[] = {
#include "tan_hardest.inc"
};

struct trig_function {
    const char* name;
    ext (*f)(double);
    xr (*oracle)(double);
    bool (*quick)(double, ext_bits&, int);
    bool (*slow_at)(double, int, ext_bits&);
    const double* hardest;
    std::size_t n_hardest;
};

const trig_function cosine_function{"cos", cos_ext, cosine, cos_path::quick, cos_path::slow_at,
                                    cos_hardest, sizeof cos_hardest / sizeof cos_hardest[0]};
const trig_function tangent_function{"tan", tan_ext, tangent, tan_path::quick, tan_path::slow_at,
                                     tan_hardest, sizeof tan_hardest / sizeof tan_hardest[0]};

struct CosTan : SineTest, testing::WithParamInterface<const trig_function*> {};

std::string function_name(const testing::TestParamInfo<const trig_function*>& info)
{
    return info.param->name;
}

bool nearest(const trig_function& fn, double u, const char* what)
{
    xr m = fn.oracle(u);
    ext s = fn.f(u);
    if (same(m, s))
        return true;
    ADD_FAILURE() << what << ": " << fn.name << "_ext(" << std::hexfloat << u << ") = " << hex(s) << " "
                  << bits_hex(bits(s)) << ", nearest " << model_hex(m);
    return false;
}

// Doubles within a few units of multiples of pi/2 and pi/4 below 2^12, odd
// and even: the zeros of the cosine, the zeros and poles of the tangent
// among the small arguments, where the quick path reduces by subtraction
// (below 2^5) or by the window of 2/pi.
std::vector<double> near_small_multiples()
{
    std::vector<double> v;
    xr quarter_pi;
    mpfr_const_pi(quarter_pi.v, MPFR_RNDN);
    mpfr_div_2ui(quarter_pi.v, quarter_pi.v, 2, MPFR_RNDN);
    for (long k = 1; k < 5300; k += k < 200 ? 1 : 37) {
        mpfr_t c;
        mpfr_init2(c, 53);
        mpfr_mul_si(c, quarter_pi.v, k, MPFR_RNDN);
        double u = mpfr_get_d(c, MPFR_RNDN);
        mpfr_clear(c);
        for (int d = -2; d <= 2; d++) {
            double w = u;
            for (int i = d; i != 0; i += i > 0 ? -1 : 1)
                w = std::nextafter(w, i > 0 ? INFINITY : -INFINITY);
            v.push_back(w);
        }
    }
    return v;
}

// The random sample of the sine, a tenth of its size (fitab's range, [-8,
// 8], random bits over every binade, huge ones among them, near multiples
// of pi/2 at every exponent, tiny arguments), then the small multiples;
// the share the quick path leaves to the slow one.
TEST_P(CosTan, RandomArgumentsAreRoundedToNearest)
{
    const trig_function& fn = *GetParam();
    random_arguments next;
    const long n = sample_size() / 10;
    long differ = 0, slow = 0;
    for (long i = 0; i < n && differ < 10; i++) {
        double u = next(i);
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && !fn.quick(u, r, 0);
        differ += !nearest(fn, u, "random");
    }
    std::vector<double> small = near_small_multiples();
    for (std::size_t i = 0; i < small.size() && differ < 10; i++) {
        differ += !nearest(fn, small[i], "near a multiple of pi/4");
        differ += !nearest(fn, -small[i], "near a multiple of pi/4, negated");
    }
    EXPECT_EQ(differ, 0) << "of " << n;
    std::printf("%s: %ld random arguments, %ld left to the slow path; %zu near small multiples of pi/4\n", fn.name,
                n, slow, small.size());
    RecordProperty("slow_path_runs", std::to_string(slow));
}

TEST_P(CosTan, HardestArgumentsFoundAreRoundedToNearest)
{
    const trig_function& fn = *GetParam();
    ASSERT_GT(fn.n_hardest, 10u);
    int undecided = 0;
    for (std::size_t i = 0; i < fn.n_hardest; i++) {
        double u = fn.hardest[i];
        ext_bits r;
        undecided += !fn.quick(u, r, 0);
        nearest(fn, u, "hard case");
        nearest(fn, -u, "hard case, negated");
    }
    EXPECT_GT(undecided, 0) << "the table should hold arguments that reach the slow path";
    std::printf("%s: %zu hard cases, %d of them left to the slow path\n", fn.name, fn.n_hardest, undecided);
}

INSTANTIATE_TEST_SUITE_P(Functions, CosTan, testing::Values(&cosine_function, &tangent_function), function_name);

// Each width of the slow path alone, as the sine's.
struct CosTanSlowPathWidth : SineTest, testing::WithParamInterface<std::tuple<const trig_function*, int>> {};

TEST_P(CosTanSlowPathWidth, GivesTheNearestOnHardAndRandomArguments)
{
    const trig_function& fn = *std::get<0>(GetParam());
    const int words = std::get<1>(GetParam());
    long compared = 0, undecided = 0, misrounded = 0;
    auto check = [&](double u, const char* what) {
        ext_bits r;
        undecided += !fn.slow_at(u, words, r);
        compared++;
        xr m = fn.oracle(u);
        if (!same(m, from_bits(r)) && ++misrounded <= 10)
            ADD_FAILURE() << what << ": " << fn.name << " slow path at " << words << " words: " << std::hexfloat << u
                          << " gives " << bits_hex(r) << ", nearest " << model_hex(m);
    };
    for (std::size_t i = 0; i < fn.n_hardest; i++) {
        check(fn.hardest[i], "hard case");
        check(-fn.hardest[i], "hard case, negated");
    }
    random_arguments next;
    const long n = sample_size() / 100;
    for (long i = 0; i < n; i++) {
        double u = next(i);
        if (std::fabs(u) >= 0x1p-32)
            check(u, "random");
    }
    EXPECT_EQ(misrounded, 0) << "of " << compared;
    EXPECT_EQ(undecided, 0) << "of " << compared;
    std::printf("%s, %d words: %ld compared with MPFR, %ld misrounded, %ld undecided\n", fn.name, words, compared,
                misrounded, undecided);
}

std::string function_and_width(const testing::TestParamInfo<std::tuple<const trig_function*, int>>& info)
{
    return std::string(std::get<0>(info.param)->name) + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Words, CosTanSlowPathWidth,
                         testing::Combine(testing::Values(&cosine_function, &tangent_function),
                                          testing::Values(4, 8, 16)),
                         function_and_width);

// The fixed sample that the targets without MPFR are held to
// (test_trig_sample): every result here against MPFR, and their digest
// against the same reference.
TEST_F(SineTest, TheSampleEveryTargetGivesIsRoundedToNearest)
{
    std::vector<double> args = trig_sample::arguments();
    long differ = 0;
    for (std::size_t i = 0; i < args.size() && differ < 10; i++) {
        differ += !nearest(args[i], "sample");
        differ += !nearest(cosine_function, args[i], "sample");
        differ += !nearest(tangent_function, args[i], "sample");
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(trig_sample::lines(args), read_file(GOLDEN_DIR "/trig_sample.out"));
}

TEST_F(SineTest, CosineAndTangentSpecialArguments)
{
    struct special {
        ext (*f)(double);
        const char* name;
        double u;
        ext_bits want;
    };
    const ext_bits one{0x8000000000000000u, 16383}, invalid{0xc000000000000000u, 0xffff};
    const special cases[] = {
        {cos_ext, "cos", 0.0, one},
        {cos_ext, "cos", -0.0, one},
        {cos_ext, "cos", INFINITY, invalid},
        {cos_ext, "cos", -INFINITY, invalid},
        {cos_ext, "cos", double_from_bits(0xfff0000000000001u), {0xc000000000000800u, 0xffff}},  // quieted
        {cos_ext, "cos", double_from_bits(0x7ff8000000000123u), {0xc000000000091800u, 0x7fff}},
        {cos_ext, "cos", -double_from_bits(1), one},
        {cos_ext, "cos", double_from_bits(0x3defffffffffffffu), one},  // just below 2^-32
        {cos_ext, "cos", 0x1p-32, one},                                // 1 - 2^-65 + 2^-134.6: above the midpoint
        {cos_ext, "cos", std::nextafter(0x1p-32, 1.0), {0xffffffffffffffffu, 16382}},  // below it
        {tan_ext, "tan", 0.0, {0, 0}},
        {tan_ext, "tan", -0.0, {0, 0x8000}},
        {tan_ext, "tan", INFINITY, invalid},
        {tan_ext, "tan", -INFINITY, invalid},
        {tan_ext, "tan", double_from_bits(0x7ff0000000000001u), {0xc000000000000800u, 0x7fff}},
        {tan_ext, "tan", -double_from_bits(1), {0x8000000000000000u, 0x8000 | (16383 - 1074)}},
        {tan_ext, "tan", double_from_bits(0x3defffffffffffffu), {0xfffffffffffff800u, 16383 - 33}},  // u itself
        {tan_ext, "tan", -0x1p-32, {0x8000000000000000u, 0x8000 | (16383 - 32)}},  // u + u^3/3: still u
    };
    for (const special& c : cases)
        EXPECT_EQ(bits_hex(bits(c.f(c.u))), bits_hex(c.want)) << c.name << " " << std::hexfloat << c.u;
}

} // namespace
