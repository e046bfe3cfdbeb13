// The shipped functions against the MPFR model, bit for bit: at every
// argument of the two built-in runs, and at seeded random arguments.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "oracle.h"
#include "support.h"

namespace {

// Compares the shipped W, V, Pr_V and sin_ext with the model at single arguments, then compares
// whole numopt runs with runs of the model. The replay functions walk the two built-in searches on
// the model and record the arguments asked for, which the tests then put to both sides. model_fit
// and model_chord return the text, error line and status a run should have, and expect_model_run
// holds the program to them. A problem on which the model faults is counted and skipped, so the
// totals after the loops show that enough runs were really compared. The fixture starts the oracle
// once, before the first test of the suite.
struct OracleTest : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};


// The search replayed on the model, recording every point W is asked for.
std::string replay_fitab(std::vector<std::pair<float, float>>& asked)
{
    // The point is recorded before it is evaluated, and repeats are kept, so the list holds one
    // entry for each evaluation of W, in the order the search makes them. Reusing an earlier W(a,
    // b) here would change the count the test checks.
    auto Wm = [&](float a, float b) {
        asked.push_back({a, b});
        return oracle_W(a, b);
    };
    std::string out;
    float a = 2.1f, b = -0.4f, dd = 0.1f, e = 0.001f;
    int Iter1, Iter2 = 0;
    int na = 0, nb = 0;
    while (!less(widen(dd), widen(e))) {
        // Both neighbours are rounded to single before W sees them, while sums, products and
        // comparisons stay in extended values. Carrying the unrounded sum into W would ask for a
        // different point.
        float up = narrow_single(add(widen(a), widen(dd))), dn = narrow_single(sub(widen(a), widen(dd)));
        xr w = Wm(up, b);
        na = less(w, Wm(a, b)) ? 1 : 0;
        w = Wm(dn, b);
        // The lower neighbour is tried second and overrides the upper one, so if both are below
        // the centre the search goes down. If neither is below, na stays 0 and a does not move.
        if (less(w, Wm(a, b)))
            na = -1;
        up = narrow_single(add(widen(b), widen(dd)));
        dn = narrow_single(sub(widen(b), widen(dd)));
        w = Wm(a, up);
        nb = less(w, Wm(a, b)) ? 1 : 0;
        w = Wm(a, dn);
        if (less(w, Wm(a, b)))
            nb = -1;
        float a_n = narrow_single(add(mul(widen(double(na)), widen(dd)), widen(a)));
        float b_n = narrow_single(add(mul(widen(double(nb)), widen(dd)), widen(b)));
        // Iter2 is always 0 here, because it is cleared at the end of each pass, so the later test
        // Iter1 == Iter2 means that this pass took no step.
        Iter1 = Iter2;
        for (;;) {
            xr wn = Wm(a_n, b_n);
            if (!less(wn, Wm(a, b)))
                break;
            float a_s = a, b_s = b;
            a = a_n;
            b = b_n;
            // Repeats the last displacement, since 2a - a_s = a + (a - a_s): after a step from 2.1
            // to 2.2 the next trial is about 2.3. The result is rounded to single once, after the
            // whole expression.
            a_n = narrow_single(sub(mul(widen(2.0f), widen(a)), widen(a_s)));
            b_n = narrow_single(sub(mul(widen(2.0f), widen(b)), widen(b_s)));
            out += fmt(" W = %e\n", narrow_double(Wm(a, b)));
            Iter2++;
        }
        // The step is halved only after a pass without a step; after a successful pass the same dd
        // is tried again around the new point. From 0.1 it takes seven halvings to fall below
        // 0.001, at about 0.00078.
        if (Iter1 == Iter2)
            dd = narrow_single(div(widen(dd), widen(2.0f)));
        Iter2 = 0;
    }
    out += fmt(" a = %e\n", a);
    out += fmt(" b = %e\n", b);
    out += fmt(" W = %e\n", narrow_double(Wm(a, b)));
    return out;
}

// The chord run replayed on the model, recording the arguments of Pr_V and V.
std::string replay_chordroot(std::vector<float>& asked_Pr_V, std::vector<float>& asked_V)
{
    auto P = [&](float L) {
        asked_Pr_V.push_back(L);
        return oracle_Pr_V(L);
    };
    std::string out;
    float L10 = 0.0f, L11 = 6.0f, e = 0.001f, L12 = L11;
    // q / |q| is -1 when the two ends have opposite signs and 1 when they agree, so anything not
    // below zero ends the run with the message, before any chord is drawn.
    xr q = div(P(L10), P(L11));
    if (!less(div(q, widen(std::fabs(narrow_double(q)))), widen(0.0)))
        return " Function no chenged sign!!!\n";
    while (less(widen(e), widen(std::fabs(narrow_double(P(L11)))))) {
        // L10 stays at 0 for the whole run and only L11 moves. The quotient and the product after
        // it are kept extended, and the new point is rounded to single only when it is stored in
        // L12.
        xr f = div(sub(widen(L11), widen(L10)), sub(P(L11), P(L10)));
        L12 = narrow_single(sub(widen(L10), mul(P(L10), f)));
        L11 = L12;
        out += fmt(" L11 = %e\n", L12);
    }
    out += fmt(" L1 = %e\n", L12);
    asked_V.push_back(L12);
    out += fmt(" V(L1) = %e\n", narrow_double(oracle_V(L12)));
    return out;
}

TEST_F(OracleTest, StartPointResidualsAndTerms)
{
    std::vector<double> r;
    std::vector<xr> t;
    xr w = oracle_W(2.1f, -0.4f, &r, &t);
    const char* residuals[] = {"0.3088029922", "0.6074840450", "-0.1899773926", "-0.7492742008"};
    const char* terms[] = {"0.09535928801", "0.3690368650", "0.03609140969", "0.5614118279"};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(fmt("%.10f", r[i]), residuals[i]) << "residual " << i + 1;
        // Each term is the square of the residual with the same index, for example 0.3088029922
        // squared is about 0.0953592880. The # flag keeps trailing zeros, without which
        // 0.3690368650 would print as 0.369036865 and fail the text comparison.
        EXPECT_EQ(fmt("%#.10g", mpfr_get_d(t[i].v, MPFR_RNDN)), terms[i]) << "term " << i + 1;
    }
    EXPECT_TRUE(same(w, W(2.1f, -0.4f))) << model_hex(w) << " vs " << hex(W(2.1f, -0.4f));
}

TEST_F(OracleTest, EveryArgumentOfTheBuiltInRuns)
{
    std::vector<std::pair<float, float>> ab;
    EXPECT_EQ(replay_fitab(ab), read_file(GOLDEN_DIR "/fitab.out")) << "the model's own run";
    // 15 passes of 8 probes, 29 stepping tests of 2, 14 step lines, 1 final line.
    EXPECT_EQ(ab.size(), 193u);
    int differ = 0;
    for (auto [a, b] : ab) {
        xr m = oracle_W(a, b);
        // The counter is raised for each mismatch, but only the first ten are printed. The check
        // after the loop still fails on the full number, so a broad failure stays readable without
        // being hidden.
        if (!same(m, W(a, b)) && ++differ <= 10)
            ADD_FAILURE() << "W(" << fmt("%a", a) << ", " << fmt("%a", b) << ") = " << hex(W(a, b)) << ", model " << model_hex(m);
    }
    EXPECT_EQ(differ, 0);

    // Every sine the run asks for is the nearest extended value.
    int sines = 0, misrounded = 0;
    // The four factors are the squares of the abscissas 0.2, 0.4, 0.7 and 0.9. The product is
    // rounded to double before the sine is taken, and 193 points times 4 factors give the 772
    // sines checked below.
    for (auto [a, b] : ab)
        for (double X : {0.04, 0.16, 0.49, 0.81}) {
            double u = narrow_double(mul(widen(a), widen(X)));
            sines++;
            if (!same(sine(u), sin_ext(u)) && ++misrounded <= 10)
                ADD_FAILURE() << "sin_ext(" << fmt("%a", u) << ") = " << hex(sin_ext(u)) << ", nearest " << model_hex(sine(u));
        }
    EXPECT_EQ(sines, 772);
    EXPECT_EQ(misrounded, 0);

    std::vector<float> Ls, Vs;
    EXPECT_EQ(replay_chordroot(Ls, Vs), read_file(GOLDEN_DIR "/chordroot.out")) << "the model's own run";
    for (float L : Ls)
        EXPECT_TRUE(same(oracle_Pr_V(L), Pr_V(L))) << "Pr_V(" << fmt("%a", L) << ") = " << hex(Pr_V(L)) << ", model " << model_hex(oracle_Pr_V(L));
    for (float L : Vs)
        EXPECT_TRUE(same(oracle_V(L), V(L))) << "V(" << fmt("%a", L) << ") = " << hex(V(L)) << ", model " << model_hex(oracle_V(L));
}

// A single with random bits, finite, below `limit` in magnitude.  The bits
// are tested as integers: on 32-bit x86 a float is loaded into the x87 unit,
// where a signalling NaN would trap as the programs set it.
float any_single(std::mt19937_64& g, float limit)
{
    std::uint32_t bound;
    std::memcpy(&bound, &limit, sizeof bound);
    for (;;) {
        std::uint32_t u = static_cast<std::uint32_t>(g());
        // With the sign bit masked off, the bit patterns of singles order like their magnitudes,
        // so one integer comparison rejects large values, infinities and NaNs together. The limit
        // must be positive and finite; a limit of 0 would leave nothing to accept and the loop
        // would not end. Drawing bits rather than values makes small exponents as likely as large
        // ones.
        if ((u & 0x7fffffffu) < bound) {
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
    }
}

// Moves a random whole number of representable singles away from the centre, from -ulps to ulps. A
// draw of 0 gives the centre itself, so the exact value is tested too.
float near(std::mt19937_64& g, float centre, int ulps)
{
    std::uniform_int_distribution<int> k(-ulps, ulps);
    float f = centre;
    for (int n = k(g); n != 0; n += n > 0 ? -1 : 1)
        f = std::nextafter(f, n > 0 ? INFINITY : -INFINITY);
    return f;
}

// NUMOPT_ORACLE_SAMPLES sets a smaller sample where every instruction is
// emulated.
const int samples = [] {
    const char* n = std::getenv("NUMOPT_ORACLE_SAMPLES");
    // Text that atoi reads as zero, such as a word, counts as unset and gives the default of
    // 200000.
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}();

TEST_F(OracleTest, WAtRandomArguments)
{
    // The fixed seed repeats the same engine output on each run, so a failure can be reproduced.
    // The distributions are left to the standard library, so another library may draw different
    // arguments from the same seed.
    std::mt19937_64 g(20261222);
    std::uniform_real_distribution<float> ordinary_a(-10.0f, 10.0f), ordinary_b(-3.0f, 3.0f);
    // The singles nearest -1/0.2, -1/0.4, -1/0.7 and -1/0.9, where 1 + b x comes to zero or close
    // to it for one of the four points. Here cancellation leaves few correct bits in the divisor,
    // so any difference in rounding is magnified.
    const float poles[] = {-5.0f, -2.5f, -1.4285714626312255859375f, -1.111111164093017578125f};
    int differ = 0;
    for (int i = 0; i < samples; i++) {
        float a, b;
        switch (i % 4) {
        case 0:
            a = ordinary_a(g), b = ordinary_b(g);
            break;
        case 1:  // any magnitude; |a| kept where every |a X_i| is below 2^53
            a = any_single(g, 1e15f), b = any_single(g, FLT_MAX);
            break;
        case 2:  // the divisors near zero
            a = ordinary_a(g), b = near(g, poles[(i / 4) % 4], 64);
            // Dividing i by 4 first moves on to the next pole each time this case comes up: i = 2,
            // 6, 10, 14 give poles 0, 1, 2, 3. Using i % 4 alone would always pick the same one.
            break;
        default:  // tiny arguments
            a = any_single(g, 1e-3f), b = any_single(g, 1e-3f);
            break;
        }
        xr m = oracle_W(a, b);
        // A finite model value is a precondition of the comparison, so the test stops at once if
        // the argument ranges above are widened too far, before W is called at that point.
        ASSERT_TRUE(mpfr_number_p(m.v)) << "W(" << fmt("%a", a) << ", " << fmt("%a", b) << ") not finite in the model";
        if (!same(m, W(a, b)) && ++differ <= 10)
            ADD_FAILURE() << "W(" << fmt("%a", a) << ", " << fmt("%a", b) << ") = " << hex(W(a, b)) << ", model " << model_hex(m);
    }
    EXPECT_EQ(differ, 0) << "of " << samples;
}

TEST_F(OracleTest, VAndPrVAtRandomArguments)
{
    std::mt19937_64 g(6600);
    std::uniform_real_distribution<float> ordinary(-10.0f, 20.0f);
    int differ = 0;
    for (int i = 0; i < samples; i++) {
        float L;
        switch (i % 4) {
        case 0:
            L = ordinary(g);
            break;
        case 1:
            L = any_single(g, FLT_MAX);
            break;
        case 2:
            // 2.2 and 6.6 are the zeros of Pr_V, and 6.6 is also a double zero of V; 4.4, used in
            // the next case, is where Pr_V has its minimum. Around the zeros large terms cancel
            // and the last bits of the result depend on the order of operations.
            L = near(g, i % 8 < 4 ? 2.2f : 6.6f, 1000);
            break;
        default:
            L = near(g, 4.4f, 1000);
            break;
        }
        xr p = oracle_Pr_V(L), v = oracle_V(L);
        // One counter serves both functions, so the ten printed failures are shared between them
        // and the total at the end is out of twice the sample count.
        if (!same(p, Pr_V(L)) && ++differ <= 10)
            ADD_FAILURE() << "Pr_V(" << fmt("%a", L) << ") = " << hex(Pr_V(L)) << ", model " << model_hex(p);
        if (!same(v, V(L)) && ++differ <= 10)
            ADD_FAILURE() << "V(" << fmt("%a", L) << ") = " << hex(V(L)) << ", model " << model_hex(v);
    }
    EXPECT_EQ(differ, 0) << "of " << 2 * samples;
}

TEST_F(OracleTest, TheDefinedOrderOfOperationsIsTheOneShipped)
{
    // The first single above 1 where the nested form differs from the
    // defined order in the last bit tells the two apart.
    struct form {
        const char* name;
        xr (*defined)(float);
        xr (*nested)(float);
        ext (*shipped)(single);
    };
    const form forms[] = {{"Pr_V", oracle_Pr_V, horner_Pr_V, Pr_V}, {"V", oracle_V, horner_V, V}};
    for (const form& f : forms) {
        float L = 1.0f;
        while (mpfr_equal_p(f.defined(L).v, f.nested(L).v) && L < 8.0f)
            L = std::nextafter(L, INFINITY);
        // Without a separating argument the two checks below could not tell the forms apart, so
        // running out of range is a failure of the test itself. The shipped value must then equal
        // the defined form and also differ from the nested one.
        ASSERT_LT(L, 8.0f) << f.name << ": no argument separates the two forms";
        EXPECT_TRUE(same(f.defined(L), f.shipped(L))) << f.name << "(" << fmt("%a", L) << ")";
        EXPECT_FALSE(same(f.nested(L), f.shipped(L))) << f.name << "(" << fmt("%a", L) << ")";
    }
}


// A decimal m * 10^k with m of up to `digits` digits, as text, and the
// numbers derived from it exactly: its square and small multiples.
struct decimal {
    bool negative;
    unsigned long long m;
    int k;
    std::string text() const { return (negative ? "-" : "") + std::to_string(m) + "e" + std::to_string(k); }
    // The square is formed in integers, so 15e-2 gives exactly 225e-4. This holds for up to 9
    // digits, where m * m stays below 10^18; with 10 digits it could pass the 64-bit range and
    // wrap.
    std::string square() const { return std::to_string(m * m) + "e" + std::to_string(2 * k); }
    std::string times(unsigned f) const { return (negative ? "-" : "") + std::to_string(f * m) + "e" + std::to_string(k); }
};

decimal random_decimal(std::mt19937_64& g, int digits, int k_low, int k_high, bool may_be_negative = true)
{
    unsigned long long top = 1;
    for (int i = 0; i < digits; i++)
        top *= 10;
    // The range starts at 1, so the number is never zero: 3 digits give 1 to 999. Trailing zeros
    // in m are allowed.
    std::uniform_int_distribution<unsigned long long> m(1, top - 1);
    std::uniform_int_distribution<int> k(k_low, k_high);
    // The braces fix the order of the draws as sign, digits, exponent. When no sign is wanted, the
    // && skips its draw, so changing that argument also shifts all later numbers from the same
    // generator.
    return decimal{may_be_negative && (g() & 1), m(g), k(g)};
}

// The search as numopt fit runs it, with its limit and its stall test.
model_run model_fit(const model_data& data, float a, float b, float dd, float e, std::uint64_t max)
{
    model_run run;
    std::uint64_t evaluations = 0;
    auto Wm = [&](float p, float q) {
        evaluations++;
        xr w = oracle_W(data, p, q);
        // The fault flag is never cleared once set. The caller then throws the whole run away, so
        // the text and status gathered after a fault do not matter.
        run.fault = run.fault || !finite(w);
        return w;
    };
    auto moved = [](float u, float v) { return !mpfr_equal_p(widen(u).v, widen(v).v); };
    auto single_of = [&](const xr& x) {
        float f = narrow_single(x);
        run.fault = run.fault || !finite(f);
        return f;
    };
    bool stop = false;
    while (!stop && !less(widen(dd), widen(e)) && !run.fault) {
        // The limit is looked at only before a pass and before a stepping test, not before each
        // evaluation. A pass entered at max - 1 therefore still makes its 8 probes and reaches max
        // + 7.
        if (evaluations >= max) {
            run.status = 4;
            break;
        }
        // The probes in their order, each point rounded just before its W;
        // the stall is decided from them, after them.
        float ap = single_of(add(widen(a), widen(dd)));
        xr w = Wm(ap, b);
        int na = less(w, Wm(a, b)) ? 1 : 0;
        float am = single_of(sub(widen(a), widen(dd)));
        w = Wm(am, b);
        if (less(w, Wm(a, b)))
            na = -1;
        float bp = single_of(add(widen(b), widen(dd)));
        w = Wm(a, bp);
        int nb = less(w, Wm(a, b)) ? 1 : 0;
        float bm = single_of(sub(widen(b), widen(dd)));
        w = Wm(a, bm);
        if (less(w, Wm(a, b)))
            nb = -1;
        if (run.fault)
            break;
        // A stall needs all four probes to round back to the centre. If even one still moves, the
        // pass goes on, because a smaller coordinate can still be resolved when the larger one
        // cannot.
        if (!moved(ap, a) && !moved(am, a) && !moved(bp, b) && !moved(bm, b)) {
            run.status = 5;
            break;
        }
        float a_n = single_of(add(mul(widen(double(na)), widen(dd)), widen(a)));
        float b_n = single_of(add(mul(widen(double(nb)), widen(dd)), widen(b)));
        int steps = 0;
        for (;;) {
            if (evaluations >= max) {
                run.status = 4;
                // Leaves both loops and also keeps dd from being halved, which the step count of 0
                // would otherwise cause when the limit is met before the first step.
                stop = true;
                break;
            }
            xr wn = Wm(a_n, b_n);
            if (!less(wn, Wm(a, b)) || run.fault)
                break;
            float a_s = a, b_s = b;
            a = a_n;
            b = b_n;
            a_n = single_of(sub(mul(widen(2.0f), widen(a)), widen(a_s)));
            b_n = single_of(sub(mul(widen(2.0f), widen(b)), widen(b_s)));
            // Printing the line costs another evaluation, so a successful step counts 3 in all. W
            // can be finite as an extended value and still overflow when narrowed to double, hence
            // the second check.
            double line = narrow_double(Wm(a, b));
            run.fault = run.fault || !std::isfinite(line);
            run.out += fmt(" W = %e\n", line);
            steps++;
        }
        if (!stop && steps == 0)
            dd = narrow_single(div(widen(dd), widen(2.0f)));
    }
    // The closing lines are written after a limit or a stall as well, with the point reached so
    // far, and their W is evaluated without regard to the limit.
    run.out += fmt(" a = %e\n", a);
    run.out += fmt(" b = %e\n", b);
    double last = narrow_double(Wm(a, b));
    run.fault = run.fault || !std::isfinite(last);
    run.out += fmt(" W = %e\n", last);
    if (run.status == 4)
        run.err = "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)\n";
    if (run.status == 5)
        run.err = "numopt fit: stalled: the step " + shortest_text(dd) + " no longer moves a = " + shortest_text(a) +
                  " or b = " + shortest_text(b) + " in single precision; the smallest tolerance it resolves there is " +
                  shortest_text(std::min(model_least_step(a), model_least_step(b))) + "\n";
    return run;
}

using ::model_chord;

// Passes Pr_V and V of the given cubic to the global model_chord as functions of L. This overload
// would hide the global name, which is why the using-declaration above is needed.
model_run model_chord(const model_cubic& c, float l0, float l1, float e, std::uint64_t max, bool right = false)
{
    return model_chord([&c](float L) { return oracle_Pr_V(c, L); }, [&c](float L) { return oracle_V(c, L); }, l0,
                       l1, e, max, right);
}

// Whole runs of the program: fewer where each start of a process is emulated
// (a third of a second under qemu-user); NUMOPT_ORACLE_RUNS sets the number.
const int runs = [] {
    const char* n = std::getenv("NUMOPT_ORACLE_RUNS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : emulated() ? 100 : 300;
}();

// A short positive single given as a decimal.
decimal random_positive(std::mt19937_64& g, int k_low, int k_high)
{
    return random_decimal(g, 1 + static_cast<int>(g() % 4), k_low, k_high, false);
}

// numopt with `args` prints what the model printed, on both streams, and
// ends with the model's status; `context` goes with a failure.
void expect_model_run(const std::vector<std::string>& args, const model_run& m, const std::string& context = "")
{
    outcome o = run_program(NUMOPT_PATH, args);
    std::string shown;
    for (const std::string& s : args)
        shown += " " + s;
    shown += context;
    EXPECT_EQ(o.out, m.out) << shown;
    EXPECT_EQ(o.err, m.err) << shown;
    EXPECT_EQ(o.exit_code, m.status) << shown;
}

TEST_F(OracleTest, WholeFitRunsOnRandomProblems)
{
    std::mt19937_64 g(1707);
    const std::string file = "numopt-oracle-points.txt";
    // stopped is indexed by the exit status, so it must be as long as the highest status plus one;
    // here model_fit sets 4 or 5, or leaves the status as it was.
    int compared = 0, faulted = 0, stopped[6] = {};
    for (int i = 0; i < runs; i++) {
        model_data data;
        std::string text = i % 3 == 0 ? "x, y\n" : "";
        int n = 1 + static_cast<int>(g() % 8);
        for (int p = 0; p < n; p++) {
            decimal x = random_decimal(g, 1 + static_cast<int>(g() % 8), -8, 0);
            decimal y = random_decimal(g, 1 + static_cast<int>(g() % 8), -8, 0);
            data.x.push_back(decimal_to_double(x.text()));
            // The square is taken in decimal and rounded once. For x = 2e-1 this is the double
            // nearest 0.04, while squaring the double 0.2 gives the next double up, and the runs
            // would differ in the last bits.
            data.X.push_back(decimal_to_double(x.square()));
            data.y.push_back(decimal_to_double(y.text()));
            text += x.text() + (p % 2 ? "," : " ") + y.text() + "\n";
        }
        {
            std::ofstream(file, std::ios::binary) << text;
        }
        decimal a = random_decimal(g, 1 + static_cast<int>(g() % 6), -6, 0);
        decimal b = random_decimal(g, 1 + static_cast<int>(g() % 6), -7, -1);
        decimal d0 = random_positive(g, -4, -1);
        // Each tenth run gets a tolerance far below what single precision resolves for most
        // starting points, so that the step stalls; each seventh gets a limit of 20 to 319
        // evaluations so that it is cut short. The checks after the loop rely on both.
        decimal e = i % 10 == 0 ? random_positive(g, -40, -12) : random_positive(g, -6, -3);
        std::uint64_t max = i % 7 == 0 ? 20 + g() % 300 : 20000;
        model_run m = model_fit(data, decimal_to_single(a.text()), decimal_to_single(b.text()),
                                decimal_to_single(d0.text()), decimal_to_single(e.text()), max);
        if (m.fault) {
            faulted++;
            continue;
        }
        std::vector<std::string> args = {"fit", "--data=" + file, "--start=" + a.text() + "," + b.text(),
                                         "--step=" + d0.text(), "--tolerance=" + e.text(),
                                         "--max-evaluations=" + std::to_string(max)};
        compared++;
        stopped[m.status]++;
        expect_model_run(args, m, "\n" + text);
        // fitab's model as an expression: the same run, and the same
        // records in every format.
        if (i % 3 == 1) {
            std::vector<std::string> as_expression = args;
            as_expression.push_back("--model=sin(a*x^2)/(1+b*x)");
            expect_model_run(as_expression, m, "\n" + text);
            const char* format = i % 2 ? "--format=csv" : "--format=json";
            args.insert(args.end(), {format, "--trace"});
            as_expression.insert(as_expression.end(), {format, "--trace"});
            // These two runs are compared with each other and not with the model, which produces
            // only the plain report. The plain form of the same problem has already been checked
            // against the model above.
            outcome built_in = run_program_bytes(NUMOPT_PATH, args), expression = run_program_bytes(NUMOPT_PATH, as_expression);
            EXPECT_EQ(expression.out, built_in.out) << format << "\n" << text;
            EXPECT_EQ(expression.exit_code, built_in.exit_code) << format << "\n" << text;
        }
        // Ends at the first problem that fails, so its arguments and data are not buried under
        // later ones; the file is still removed.
        if (HasFailure())
            break;
    }
    std::remove(file.c_str());
    // With 300 runs more than 270 must have been compared. The checks below need each ending to
    // occur, so a very small NUMOPT_ORACLE_RUNS cannot satisfy them: a single run has only one
    // status.
    EXPECT_GT(compared, runs * 9 / 10) << faulted << " faulted in the model";
    EXPECT_GT(stopped[4], 0) << "no run met the limit";
    EXPECT_GT(stopped[5], 0) << "no run stalled";
    EXPECT_GT(stopped[0], runs / 2);
}

TEST_F(OracleTest, WholeChordRunsOnRandomProblems)
{
    std::mt19937_64 g(2202);
    int compared = 0, faulted = 0, stopped[8] = {};
    for (int i = 0; i < runs; i++) {
        decimal c3 = random_decimal(g, 1 + static_cast<int>(g() % 7), -6, 0);
        decimal c2 = random_decimal(g, 1 + static_cast<int>(g() % 7), -6, 0);
        decimal c1 = random_decimal(g, 1 + static_cast<int>(g() % 7), -6, 0);
        // The derivative's coefficients are the exact decimals 3 c3 and 2 c2, each rounded once.
        // Tripling the already rounded c3 would round twice and could miss the nearest double.
        model_cubic c{decimal_to_double(c3.text()), decimal_to_double(c2.text()), decimal_to_double(c1.text()),
                      decimal_to_double(c3.times(3)), decimal_to_double(c2.times(2))};
        decimal L0 = random_decimal(g, 1 + static_cast<int>(g() % 4), -3, 0);
        float l0 = decimal_to_single(L0.text());
        decimal width = random_positive(g, -2, 1);
        // L1 as the shortest text of the single above L0.
        float l1 = decimal_to_single(fmt("%.9g", static_cast<double>(l0) + decimal_to_double(width.text())));
        if (!(l0 < l1))
            continue;
        decimal e = i % 10 == 0 ? random_positive(g, -30, -10) : random_positive(g, -7, -2);
        std::uint64_t max = i % 7 == 0 ? 1 + g() % 10 : 100000;
        const bool right = i % 2 == 1;
        model_run m = model_chord(c, l0, l1, decimal_to_single(e.text()), max, right);
        if (m.fault) {
            faulted++;
            continue;
        }
        std::vector<std::string> args = {"chord", "--cubic=" + c3.text() + "," + c2.text() + "," + c1.text(),
                                         "--interval=" + L0.text() + "," + fmt("%.9g", l1), "--tolerance=" + e.text(),
                                         "--max-chords=" + std::to_string(max)};
        // The left end is named only when i % 4 is 2. When i % 4 is 0 the option is left out while
        // the model still fixes the left end, so the default is tested as well.
        if (right || i % 4 == 2)
            args.push_back(right ? "--fixed=right" : "--fixed=left");
        compared++;
        stopped[m.status]++;
        expect_model_run(args, m);
        if (HasFailure())
            break;
    }
    EXPECT_GT(compared, runs * 8 / 10) << faulted << " faulted in the model";
    EXPECT_GT(stopped[0], 0);
    EXPECT_GT(stopped[4], 0) << "no run met the limit";
    EXPECT_GT(stopped[5], 0) << "no run stalled";
    EXPECT_GT(stopped[7], 0) << "no run left the interval";
    EXPECT_GT(stopped[6], 0) << "no run without a sign change";
}

// x^n, the exact power rounded once.
xr power(float L, long n)
{
    xr r;
    // The ternary value tells which way the power was rounded. mpfr_subnormalize uses it to bring
    // a result in the subnormal range to its shorter precision without rounding twice.
    int ternary = mpfr_pow_si(r.v, widen(L).v, n, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

// Functions of L given as expressions, against the model of each written
// out by the rounding rule (a literal the double nearest it, a function's
// argument rounded to double), on random intervals about a zero, with
// random tolerances, limits and fixed ends; with --value and without.
TEST_F(OracleTest, ChordRunsOnFunctionsOfL)
{
    auto w = [](double d) { return widen(d); };
    const struct {
        const char* function;
        model_function P;
        const char* value;  // "" for none
        model_function V;
        float low, high;  // the interval's ends are drawn from [low, zero) and (zero, high]
        float zero;
    } cases[] = {
        {"L*L - 2", [&](float L) { return sub(mul(widen(L), widen(L)), w(2)); }, "L*L*L/3 - 2*L",
         [&](float L) { return sub(div(mul(mul(widen(L), widen(L)), widen(L)), w(3)), mul(w(2), widen(L))); }, 0.0f,
         5.0f, 1.41421356f},
        {"exp(L) - 3", [&](float L) { return sub(exponential(L), w(3)); }, "", nullptr, -2.0f, 3.0f, 1.09861229f},
        {"log(L) - 1", [&](float L) { return sub(logarithm(L), w(1)); }, "L*log(L) - 2*L",
         [&](float L) { return sub(mul(widen(L), logarithm(L)), mul(w(2), widen(L))); }, 0.5f, 9.0f, 2.71828183f},
        {"sqrt(L) - 0.7", [&](float L) { return sub(square_root(L), w(0.7)); }, "", nullptr, 0.0f, 4.0f, 0.49f},
        {"1/L - 0.3", [&](float L) { return sub(div(w(1), widen(L)), w(0.3)); }, "L", [](float L) { return widen(L); },
         0.5f, 8.0f, 3.33333333f},
        {"L^3 - 5*L + 1.5", [&](float L) { return add(sub(power(L, 3), mul(w(5), widen(L))), w(1.5)); }, "-L^2",
         [&](float L) {
             // The minus applies to the finished power, so L = 3 gives -9. Changing the sign is
             // exact and adds no rounding.
             xr r = power(L, 2);
             mpfr_neg(r.v, r.v, MPFR_RNDN);
             return r;
         },
         0.5f, 3.0f, 2.0f},
    };
    std::mt19937_64 g(3303);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    int compared = 0, faulted = 0, stopped[8] = {};
    const int per_case = runs / 6 > 10 ? runs / 6 : 10;
    for (const auto& c : cases) {
        for (int i = 0; i < per_case; i++) {
            // Now and then an interval on one side of the zero: no sign change.
            const bool across = i % 8 != 7;
            float l0 = c.low + u(g) * (c.zero - c.low);
            // On one side only, l1 is drawn between l0 and the zero. A draw of 0, or one too small
            // to change l0, makes the ends equal, and the next test skips that interval.
            float l1 = across ? c.zero + u(g) * (c.high - c.zero) : l0 + u(g) * (c.zero - l0);
            if (!(l0 < l1))
                continue;
            decimal e = i % 10 == 0 ? random_positive(g, -30, -10) : random_positive(g, -7, -2);
            const std::uint64_t max = i % 7 == 0 ? 1 + g() % 5 : 100000;
            // An empty value text switches the option off for that function; the others go without
            // it on each third run. The model then gets no V, to match the missing --value.
            const bool right = i % 2 == 1, with_value = *c.value && i % 3 != 2;
            model_run m = model_chord(c.P, with_value ? c.V : nullptr, l0, l1, decimal_to_single(e.text()), max, right);
            if (m.fault) {
                faulted++;
                continue;
            }
            std::vector<std::string> args = {"chord", std::string("--function=") + c.function,
                                             "--interval=" + fmt("%.9g", l0) + "," + fmt("%.9g", l1),
                                             "--tolerance=" + e.text(), "--max-chords=" + std::to_string(max)};
            if (with_value)
                args.push_back(std::string("--value=") + c.value);
            if (right)
                args.push_back("--fixed=right");
            compared++;
            stopped[m.status]++;
            expect_model_run(args, m);
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(compared, 6 * per_case * 8 / 10) << faulted << " faulted in the model";
    EXPECT_GT(stopped[0], 6 * per_case / 4);
    EXPECT_GT(stopped[4], 0) << "no run met the limit";
    EXPECT_GT(stopped[6], 0) << "no run without a sign change";
}

TEST_F(OracleTest, TheGeneralModelIsTheBuiltInOneOnTheBuiltInProblem)
{
    // The built-in cubic held with signed coefficients and added, as the
    // shipped code holds it, against the model's subtraction of the positive ones.
    const model_cubic c{0.03125, -0.4125, 1.36125, 0.09375, -0.825};
    const model_data data{{0.2, 0.4, 0.7, 0.9}, {0.04, 0.16, 0.49, 0.81}, {0.4, 1.0, 1.0, 0.8}};
    std::mt19937_64 g(44);
    std::uniform_real_distribution<float> L(-10.0f, 20.0f), a(-10.0f, 10.0f), b(-3.0f, 3.0f);
    for (int i = 0; i < 2000; i++) {
        float l = i % 2 ? L(g) : any_single(g, FLT_MAX);
        // mpfr_equal_p treats +0 and -0 as equal, so the sign is compared separately for V.
        EXPECT_TRUE(mpfr_equal_p(oracle_V(c, l).v, oracle_V(l).v) && mpfr_signbit(oracle_V(c, l).v) == mpfr_signbit(oracle_V(l).v))
            << fmt("%a", l);
        EXPECT_TRUE(mpfr_equal_p(oracle_Pr_V(c, l).v, oracle_Pr_V(l).v)) << fmt("%a", l);
        float p = a(g), q = b(g);
        EXPECT_TRUE(mpfr_equal_p(oracle_W(data, p, q).v, oracle_W(p, q).v)) << fmt("%a", p) << " " << fmt("%a", q);
    }
    // 193 is the full number of evaluations in the built-in search. The limit is last tested at
    // 190, before the closing stepping test and the final W, so the run ends by its tolerance and
    // the text must match the recorded output.
    EXPECT_EQ(model_fit(data, 2.1f, -0.4f, 0.1f, 0.001f, 193).out, read_file(GOLDEN_DIR "/fitab.out"));
    EXPECT_EQ(model_chord(c, 0.0f, 6.0f, 0.001f, 9).out, read_file(GOLDEN_DIR "/chordroot.out"));
}

} // namespace
