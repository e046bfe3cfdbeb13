// The quick evaluations of the logarithm, the exponential, the
// arctangent, the sine and the cosine, unrounded, against MPFR at 256 bits: the largest error seen
// must lie within the bound proven beside the code.  Rounded to 64 bits,
// an error of even 2^20 units of log's 2^-116 shows only on arguments
// within 2^-96 of a midpoint, and a dropped series term on hardly any: the
// rounded tests see such faults by luck, these by measure.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <mpfr.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "real/functions/elem_parts.h"
#include "real/sine/sine_path.h"
#include "support.h"

namespace {

struct ElementaryQuick : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

constexpr mpfr_prec_t wide = 256;

struct big {
    mpfr_t v;
    big() { mpfr_init2(v, wide); }
    big(const big&) = delete;
    big& operator=(const big&) = delete;
    ~big() { mpfr_clear(v); }
};

// r = y 2^k, exactly (in 32-bit pieces: a long is 32 bits on some targets).
void set_fixed(big& r, w128::u128 y, int k)
{
    const std::uint64_t w[2] = {y.hi, y.lo};
    mpfr_set_ui(r.v, 0, MPFR_RNDN);
    for (std::uint64_t x : w)
        for (int sh : {32, 0}) {
            mpfr_mul_2ui(r.v, r.v, 32, MPFR_RNDN);
            mpfr_add_ui(r.v, r.v, static_cast<unsigned long>((x >> sh) & 0xffffffffu), MPFR_RNDN);
        }
    mpfr_mul_2si(r.v, r.v, k, MPFR_RNDN);
}

// |got - want| 2^-unit, or, with `relative`, |got - want|/|want| 2^-unit.
double error_in(const big& got, const big& want, int unit, bool relative)
{
    big d;
    mpfr_sub(d.v, got.v, want.v, MPFR_RNDN);
    mpfr_abs(d.v, d.v, MPFR_RNDN);
    if (relative)
        mpfr_div(d.v, d.v, want.v, MPFR_RNDN), mpfr_abs(d.v, d.v, MPFR_RNDN);
    mpfr_mul_2si(d.v, d.v, -unit, MPFR_RNDN);
    return mpfr_get_d(d.v, MPFR_RNDU);
}

// The largest error of one form of an evaluation, and where.
struct worst {
    const char* form;
    double bound;
    double err = 0;
    double at = 0;
    long count = 0;

    void see(double e, double u)
    {
        count++;
        if (e > err) {
            err = e;
            at = u;
        }
    }
};

void report(const worst& w, const char* unit)
{
    char line[200];
    std::snprintf(line, sizeof line, "%s: largest error %.4g units of %s (2^%.2f; bound %.4g) at %a, of %ld arguments",
                  w.form, w.err, unit, std::log2(w.err), w.bound, w.at, w.count);
    std::printf("%s\n", line);
    testing::Test::RecordProperty(w.form, line);
    EXPECT_GT(w.count, 0) << w.form;
    EXPECT_LE(w.err, w.bound) << line;
}

// Fewer random arguments under an emulator, where each costs ten times more.
long samples(long native)
{
    return emulated() ? native / 10 : native;
}

double random_positive(std::mt19937_64& g)
{
    double u;
    do
        u = double_from_bits(g() >> 1);
    while (!std::isfinite(u) || u == 0);
    return u;
}

const double log_hardest[] = {
#include "log_hardest.inc"
};
const double exp_hardest[] = {
#include "exp_hardest.inc"
};
const double sine_hardest[] = {
#include "sine_hardest.inc"
};
const double cos_hardest[] = {
#include "cos_hardest.inc"
};
const double atan_hardest[] = {
#include "atan_hardest.inc"
};

// The logarithm's arguments: every binade, the subnormals included; the
// table's cells over [0.5, 2); the two cells about 1, where the result is
// formed relative to z, at every scale of z down to 2^-53; the hardest.
std::vector<double> log_arguments()
{
    std::mt19937_64 g(20261226);
    std::uniform_real_distribution<double> cells(0.5, 2.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(8, 53);
    const long n = samples(20000);
    std::vector<double> v;
    for (long i = 0; i < n; i++) {
        v.push_back(random_positive(g));
        v.push_back(cells(g));
        if (i % 4 == 0)
            v.push_back(1 + std::ldexp(unit(g), -scale(g)));
    }
    for (double u : with_neighbours(std::vector<double>(std::begin(log_hardest), std::end(log_hardest))))
        v.push_back(u);
    // Each cell's ends, in both halves of the reduction.
    for (int i = 128; i <= 512; i++)
        for (int e : {-1022, -1, 0, 1, 1000})
            for (double u : with_neighbours({std::ldexp(i / 256.0, e)}))
                v.push_back(u);
    return v;
}

// log_ext.cpp, quick(): away from 1, "S = E ln 2 + log v at 2^-116, within
// 1.3 + 2.9 < 4.2 units"; about 1 (E = 0, c = 1, that is u in [255/256,
// 257/256)), "within 2^-107.6 of itself", measured here in units of 2^-116
// relative: 2^8.4 = 337.8.
TEST_F(ElementaryQuick, LogIsWithinItsProvenBounds)
{
    worst absolute{"log, E ln 2 + log v", 4.2};
    worst relative{"log, z q about 1", 337.8};
    big t, y;
    for (double u : log_arguments()) {
        if (u == 1)
            continue;
        w128::u128 m;
        int s;
        bool neg;
        log_quick_relative(bits_of(u), m, s, neg);
        set_fixed(y, m, -s);
        if (neg)
            mpfr_neg(y.v, y.v, MPFR_RNDN);
        mpfr_set_d(t.v, u, MPFR_RNDN);
        mpfr_log(t.v, t.v, MPFR_RNDN);
        bool near1 = u >= 255.0 / 256 && u < 257.0 / 256;
        (near1 ? relative : absolute).see(error_in(y, t, -116, near1), u);
    }
    report(absolute, "2^-116");
    report(relative, "2^-116 relative");
}

// log_ext.cpp, first_sum(): "S within 2.93 2^29 + 3.3 < 2^30.56 units of
// 2^-116", everywhere but the two cells about 1, which it declines.  The
// same arguments, where the series' smallest kept term, z^10/10, is up to
// 2^-83.3 (2^32.7 units) at the cells' ends: a term dropped or a
// coefficient off shows well beyond the bound.
TEST_F(ElementaryQuick, LogFirstStageIsWithinItsProvenBound)
{
    worst absolute{"log first stage, E ln 2 + log v", std::ldexp(2.93, 29) + 3.3};
    long declined = 0;
    big t, y;
    for (double u : log_arguments()) {
        if (u == 1)
            continue;
        w128::u128 S;
        bool near1 = u >= 255.0 / 256 && u < 257.0 / 256;
        if (!log_first_value(bits_of(u), S)) {
            EXPECT_TRUE(near1) << std::hexfloat << u << " declined";
            declined++;
            continue;
        }
        EXPECT_FALSE(near1) << std::hexfloat << u << " taken";
        bool neg = S.hi >> 63;
        if (neg)
            S = w128::sub(w128::u128{0, 0}, S);
        set_fixed(y, S, -116);
        if (neg)
            mpfr_neg(y.v, y.v, MPFR_RNDN);
        mpfr_set_d(t.v, u, MPFR_RNDN);
        mpfr_log(t.v, t.v, MPFR_RNDN);
        absolute.see(error_in(y, t, -116, false), u);
    }
    report(absolute, "2^-116");
    EXPECT_GT(declined, 0);
}

// The exponential's arguments, 2^-70 <= |u| < 11400: every binade of
// either sign, the whole range uniformly, the ends of the cells of r
// (where u 256/ln 2 lies near a half), the hardest.
std::vector<double> exp_arguments()
{
    std::mt19937_64 g(20261228);
    std::uniform_real_distribution<double> whole(-11400.0, 11400.0), mant(1.0, 2.0);
    std::uniform_int_distribution<int> scale(-70, 13), cell(-4000000, 4000000);
    const long n = samples(15000);
    const double step = std::log(2.0) / 256;
    std::vector<double> v;
    for (long i = 0; i < n; i++) {
        double u = std::ldexp(mant(g), scale(g));
        v.push_back(i % 2 ? u : -u);
        v.push_back(whole(g));
        v.push_back((cell(g) + 0.5) * step);
    }
    for (double u : with_neighbours(std::vector<double>(std::begin(exp_hardest), std::end(exp_hardest))))
        v.push_back(u);
    return v;
}

// exp_ext.cpp, at its head: "The error of the result Y (in [1, 2.006)) is
// below 2^-90.4", 2^35.6 units of 2^-126 of Y, that is of 2^(k - 126) in
// the result.  The omitted terms, r^8/8! and beyond, take nearly all of it
// and are of one sign, so the largest error seen lies close to the bound.
TEST_F(ElementaryQuick, ExpIsWithinItsProvenBound)
{
    worst all{"exp, T (1 + p)", std::exp2(35.6)};
    big t, y;
    for (double u : exp_arguments()) {
        w128::u128 m;
        long k;
        if (!exp_quick_value(bits_of(u), m, k))
            continue;
        set_fixed(y, m, static_cast<int>(k) - 126);
        mpfr_set_d(t.v, u, MPFR_RNDN);
        mpfr_exp(t.v, t.v, MPFR_RNDN);
        all.see(error_in(y, t, static_cast<int>(k) - 126, false), u);
    }
    EXPECT_GT(all.count, samples(15000) * 2) << "arguments outside the quick path's range";
    report(all, "2^-126 of Y");
}

// The arctangent's arguments, x from 2^-32: every binade, the cells of c
// over [0, 2] and about 1/x up to 64, the relative form below 1/64 at
// every scale, each c = i/32 and 1/x at its ends; the hardest.
std::vector<double> atan_arguments()
{
    std::mt19937_64 g(20261227);
    std::uniform_real_distribution<double> cells(0.0, 2.0), wide_cells(1.0, 64.0), mant(1.0, 2.0);
    std::uniform_int_distribution<int> scale(-32, -7);
    const long n = samples(15000);
    std::vector<double> v;
    for (long i = 0; i < n; i++) {
        v.push_back(random_positive(g));
        v.push_back(cells(g));
        v.push_back(wide_cells(g));
        v.push_back(std::ldexp(mant(g), scale(g)));
    }
    for (double u : with_neighbours(std::vector<double>(std::begin(atan_hardest), std::end(atan_hardest))))
        v.push_back(std::fabs(u));
    for (int i = 0; i <= 64; i++)
        for (double c : {(i + 0.5) / 32, 32 / (i + 0.5), std::ldexp(1.0, i - 32)})
            for (double u : with_neighbours({c}))
                v.push_back(u);
    std::vector<double> taken;
    for (double u : v)
        if (u >= std::ldexp(1.0, -32))
            taken.push_back(u);
    return taken;
}

// atan_ext.cpp, quick(): for x < 1/64, "x P, relative to the exact x,
// within 17.3 units" of y 2^k; beyond, "within 7.5 units of 2^-127".
TEST_F(ElementaryQuick, AtanIsWithinItsProvenBounds)
{
    worst small{"atan, x P below 1/64", 17.3};
    worst reduced{"atan, atan c + atan t", 7.5};
    big t, y;
    for (double u : atan_arguments()) {
        w128::u128 m;
        int k;
        atan_quick_value(bits_of(u), m, k);
        set_fixed(y, m, k);
        mpfr_set_d(t.v, u, MPFR_RNDN);
        mpfr_atan(t.v, t.v, MPFR_RNDN);
        (u < 1.0 / 64 ? small : reduced).see(error_in(y, t, k, false), u);
    }
    report(small, "2^k");
    report(reduced, "2^-127");
}

// The sine's and cosine's arguments, |u| >= 2^-32: every binade of either
// sign; below 2^5, where r = |u| - q pi/2 is formed directly, uniformly;
// about the multiples of pi/2 (r small, the sine relative to it), near and
// far; each j/256 of r's table below pi/4; the hardest.
std::vector<double> sine_arguments()
{
    std::mt19937_64 g(20261229);
    std::uniform_real_distribution<double> near(-32.0, 32.0), mant(1.0, 2.0), unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-32, 1023), quarter(1, 1 << 30), off(-2000, 2000);
    const long n = samples(10000);
    const double pio2 = 1.5707963267948966;
    std::vector<double> v;
    for (long i = 0; i < n; i++) {
        double u = std::ldexp(mant(g), scale(g));
        v.push_back(i % 2 ? u : -u);
        v.push_back(near(g));
        double m = (i % 2 ? quarter(g) % 20 + 1 : quarter(g)) * pio2;
        v.push_back(m + off(g) * std::ldexp(std::fabs(m), -52));
        v.push_back(std::ldexp(unit(g), -9 - static_cast<int>(g() % 23)));
    }
    for (int j = 0; j <= 201; j++)
        for (double u : with_neighbours({j / 256.0, (j + 0.5) / 256}))
            v.push_back(u);
    for (const double* t : {std::begin(sine_hardest), std::begin(cos_hardest)})
        for (const double* e = t == std::begin(sine_hardest) ? std::end(sine_hardest) : std::end(cos_hardest); t < e; t++)
            v.push_back(*t);
    std::vector<double> taken;
    for (double u : v)
        if (std::fabs(u) >= std::ldexp(1.0, -32))
            taken.push_back(u);
    return taken;
}

// trig.h: sin_small, for the sine of r below 2^-9 + 2^-54 relative to r,
// "under 2^24.7 units of its 128-bit significand"; sin_or_cos, otherwise,
// "within 2^-89 (2^38 units)" of 2^-127, and sin_or_cos_limbs, the same in
// 32-bit limbs, "within 2^-89.3 (2^37.7 units)".  The first form's k lies
// below -136 (r < 2^-9 with R's top bit at 127), the others' is -127.
TEST_F(ElementaryQuick, SineAndCosineAreWithinTheirProvenBounds)
{
    worst small{"sin, relative to a small r", std::exp2(24.7)};
    worst table{"sin or cos, from the table", std::exp2(38)};
    worst limbs{"sin or cos, from the table in 32-bit limbs", std::exp2(37.7)};
    big t, y;
    long skipped = 0;
    for (double u : sine_arguments())
        for (int form = 0; form < 4; form++) {
            // The sine and the cosine in the 64-bit form, then in the
            // 32-bit one (whose small r takes sin_small as the other).
            bool cosine = form & 1, in_limbs = form >= 2;
            w128::u128 m;
            int k;
            if (!sine_path::quick_value(u, cosine, m, k, in_limbs)) {
                skipped++;
                continue;
            }
            set_fixed(y, m, k);
            mpfr_set_d(t.v, u, MPFR_RNDN);
            (cosine ? mpfr_cos : mpfr_sin)(t.v, t.v, MPFR_RNDN);
            mpfr_abs(t.v, t.v, MPFR_RNDN);
            (k != -127 ? small : in_limbs ? limbs : table).see(error_in(y, t, k, false), cosine ? -u : u);
        }
    std::printf("%ld left to the slow path; below, a cosine's argument is shown negated\n", skipped);
    report(small, "2^k");
    report(table, "2^-127");
    report(limbs, "2^-127");
}

} // namespace
