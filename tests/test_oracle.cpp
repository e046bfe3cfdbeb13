// The shipped functions against the MPFR model, bit for bit: at every
// argument of the two built-in runs, and at seeded random arguments.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "oracle.h"
#include "support.h"

namespace {

struct OracleTest : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

std::string fmt(const char* format, double v)
{
    char s[64];
    std::snprintf(s, sizeof s, format, v);
    return s;
}

// The search replayed on the model, recording every point W is asked for.
std::string replay_fitab(std::vector<std::pair<float, float>>& asked)
{
    auto Wm = [&](float a, float b) {
        asked.push_back({a, b});
        return oracle_W(a, b);
    };
    std::string out;
    float a = 2.1f, b = -0.4f, dd = 0.1f, e = 0.001f;
    int Iter1, Iter2 = 0;
    int na = 0, nb = 0;
    while (!less(widen(dd), widen(e))) {
        float up = narrow_single(add(widen(a), widen(dd))), dn = narrow_single(sub(widen(a), widen(dd)));
        xr w = Wm(up, b);
        na = less(w, Wm(a, b)) ? 1 : 0;
        w = Wm(dn, b);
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
        Iter1 = Iter2;
        for (;;) {
            xr wn = Wm(a_n, b_n);
            if (!less(wn, Wm(a, b)))
                break;
            float a_s = a, b_s = b;
            a = a_n;
            b = b_n;
            a_n = narrow_single(sub(mul(widen(2.0f), widen(a)), widen(a_s)));
            b_n = narrow_single(sub(mul(widen(2.0f), widen(b)), widen(b_s)));
            out += fmt(" W = %e\n", narrow_double(Wm(a, b)));
            Iter2++;
        }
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
    xr q = div(P(L10), P(L11));
    if (!less(div(q, widen(std::fabs(narrow_double(q)))), widen(0.0)))
        return " Function no chenged sign!!!\n";
    while (less(widen(e), widen(std::fabs(narrow_double(P(L11)))))) {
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
        if (!same(m, W(a, b)) && ++differ <= 10)
            ADD_FAILURE() << "W(" << fmt("%a", a) << ", " << fmt("%a", b) << ") = " << hex(W(a, b)) << ", model " << model_hex(m);
    }
    EXPECT_EQ(differ, 0);

    // Every sine the run asks for is the nearest extended value.
    int sines = 0, misrounded = 0;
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
        if ((u & 0x7fffffffu) < bound) {
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
    }
}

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
    return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}();

TEST_F(OracleTest, WAtRandomArguments)
{
    std::mt19937_64 g(20261222);
    std::uniform_real_distribution<float> ordinary_a(-10.0f, 10.0f), ordinary_b(-3.0f, 3.0f);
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
            break;
        default:  // tiny arguments
            a = any_single(g, 1e-3f), b = any_single(g, 1e-3f);
            break;
        }
        xr m = oracle_W(a, b);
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
            L = near(g, i % 8 < 4 ? 2.2f : 6.6f, 1000);
            break;
        default:
            L = near(g, 4.4f, 1000);
            break;
        }
        xr p = oracle_Pr_V(L), v = oracle_V(L);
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
        ASSERT_LT(L, 8.0f) << f.name << ": no argument separates the two forms";
        EXPECT_TRUE(same(f.defined(L), f.shipped(L))) << f.name << "(" << fmt("%a", L) << ")";
        EXPECT_FALSE(same(f.nested(L), f.shipped(L))) << f.name << "(" << fmt("%a", L) << ")";
    }
}

} // namespace
