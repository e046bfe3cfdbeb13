#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "system/console.h"
#include "support.h"

namespace {

TEST(Chordroot, WholeRunIsTheReferenceRun)
{
    outcome o = run_program(CHORDROOT_PATH);
    EXPECT_EQ(o.out, read_file(GOLDEN_DIR "/chordroot.out"));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
}

TEST(Cubic, AtZeroTheConstantsComeThroughExactly)
{
    EXPECT_EQ(bits(Pr_V(0.0f)), bits(ext(1.36125))) << hex(Pr_V(0.0f));
    EXPECT_EQ(bits(V(0.0f)), (ext_bits{0, 0})) << hex(V(0.0f));
}

struct cubic_case {
    float L1;
    int v_digits;
    const char* V;
    int p_digits;
    const char* Pr_V;
    const char* shows;
};

const cubic_case cubic_cases[] = {
    {6.0f, 4, "0.0675", 5, "-0.21375", "the right end: Pr_V negative"},
    {2.2f, 7, "1.331", 4, "-1.967e-08", "the single nearest 2.2, just above the zero"},
    {2.2014153f, 7, "1.331", 4, "-0.0005836", "the point the run reports"},
    {4.4f, 4, "0.6655", 5, "-0.45375", "the trough of Pr_V"},
};

class CubicAt : public testing::TestWithParam<cubic_case> {};

TEST_P(CubicAt, KnownPoint)
{
    const cubic_case& c = GetParam();
    EXPECT_EQ(digits(V(c.L1), c.v_digits), c.V);
    EXPECT_EQ(digits(Pr_V(c.L1), c.p_digits), c.Pr_V);
}

INSTANTIATE_TEST_SUITE_P(Cubic, CubicAt, testing::ValuesIn(cubic_cases),
                         [](const testing::TestParamInfo<cubic_case>& i) { return case_name(i.param.shows); });

struct run_case {
    float L10, L11, e;
    const char* out;
    bool faults;  // ends with the Domain fault
    const char* shows;
};

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

const run_case runs[] = {
    {0.0f, 2.0f, 0.001f, " Function no chenged sign!!!\n", false, "ends of equal sign: only the message"},
    {3.0f, 6.0f, 0.001f, " Function no chenged sign!!!\n", false, "both ends negative"},
    {0.0f, 6.0f, 0.5f, " L1 = 6.000000e+00\n V(L1) = 6.750000e-02\n", false,
     "the stop test holds at once: the final lines show the right end"},
    {0.0f, 6.0f, 0.2f, " L11 = 5.185714e+00\n L11 = 4.017391e+00\n L11 = 3.036000e+00\n L11 = 2.519084e+00\n"
                      " L1 = 2.519084e+00\n V(L1) = 1.311016e+00\n", false,
     "a looser tolerance stops the same chords earlier"},
    {0.0f, nan, 0.001f, "", true, "a right end that is not a number: the sign test's comparison"},
    {0.0f, 6.0f, nan, "", true, "a tolerance that is not a number: the first stop test"},
    {-inf, 6.0f, 0.001f, "", true, "an infinite left end: inf / inf in the sign test"},
    {0.0f, -inf, 0.001f, "", true, "Pr_V(-inf) is +inf, so the quotient is 0: 0 / |0| in the sign test"},
};

class HordOn : public testing::TestWithParam<run_case> {};

TEST_P(HordOn, OtherDataEndsAsItShould)
{
    const run_case& c = GetParam();
    outcome o = run_child([&] {
        program_start("chordroot");
        Hord(c.L10, c.L11, c.e);
        return program_end();
    });
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.faults ? "Floating point error: Domain.\nAbnormal program termination\n" : "");
    EXPECT_EQ(o.exit_code, c.faults ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hord, HordOn, testing::ValuesIn(runs),
                         [](const testing::TestParamInfo<run_case>& i) { return case_name(i.param.shows); });

// What a run told: its chord points and its end.
struct told_run {
    std::vector<float> points;
    chord_event end{chord_event::end};
};
told_run told;

void keep(const chord_event& event)
{
    if (event.kind == chord_event::chord)
        told.points.push_back(event.L12.f);
    else if (event.kind == chord_event::end)
        told.end = event;
}

// A fixed sequence of doubles in [0, 1), the same on every system.
struct sequence {
    std::uint64_t state;
    double next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
    }
    double in(double low, double high) { return low + (high - low) * next(); }
};

// Random cubics whose Pr_V = k (L - r)(L - s) changes sign on [0, 4], from
// either end: a run that ends "tolerance" ends inside the interval with
// |Pr_V| there within the tolerance (in double, with room for the rounding
// of the sum); one that leaves the interval ends at its first point outside;
// a stall is at the first point equal to one visited before.  Where the chords must converge
// (Pr_V monotonic on the interval, the fixed end where Pr_V has the sign of
// its second derivative 2k), they do, or stall below a tolerance too fine
// for single precision.
TEST(Hord, ASurveyOfCubicsThatChangeSign)
{
    const int cubics = 400;
    outcome o = run_child([&] {
        program_start("survey");
        sequence g{2512};
        std::string failures;
        int ends[2][5] = {}, only[2] = {}, grown[2] = {};
        for (int i = 0; i < cubics;) {
            const double r = g.in(0.05, 3.95), s = g.in(-12.0, 16.0);
            const double k = (g.next() < 0.5 ? -1 : 1) * std::pow(10.0, g.in(-2.0, 2.0));
            const double P2 = k, P1 = -k * (r + s), C1 = k * r * s;
            auto P = [&](double L) { return P2 * L * L + P1 * L + C1; };
            if (!(P(0.0) * P(4.0) < 0.0))
                continue;
            // One in five with a tolerance below what single precision resolves.
            const bool fine = i++ % 5 == 4;
            const cubic c = {P2 / 3, P1 / 2, C1, P2, P1};
            const single e = static_cast<float>((fine ? 1e-30 : 1e-4) * std::fabs(k));
            // Monotonic: the vertex (r + s) / 2 outside; the sign of Pr_V'' is that of k.
            const bool monotonic = (r + s) / 2 <= 0.0 || (r + s) / 2 >= 4.0;
            const bool converges[2] = {monotonic && P(0.0) * k > 0, monotonic && P(4.0) * k > 0};
            bool reached[2];
            for (int right = 0; right < 2; right++) {
                told = told_run{};
                chord_stop why = Hord(Pr_V_of(c), V_of(c), 0.0f, 4.0f, e, right ? fixed_end::right : fixed_end::left,
                                      10000, keep);
                const float L = told.end.L12.f;
                const std::vector<float>& p = told.points;
                bool ok = why == told.end.why;
                // Every point new but the last, which is new too unless the run stalled on it.
                std::set<float> seen = {0.0f, 4.0f};
                for (std::size_t j = 0; j < p.size(); j++)
                    ok = ok && seen.insert(p[j]).second == (j + 1 < p.size() || why != chord_stop::stall);
                switch (why) {
                case chord_stop::tolerance: {
                    const double bound = e.f + 0x1p-49 * (std::fabs(P2) * L * L + std::fabs(P1 * L) + std::fabs(C1));
                    ok = ok && L >= 0.0f && L <= 4.0f && std::fabs(P(L)) <= bound;
                    break;
                }
                case chord_stop::left_interval:
                    ok = ok && !p.empty() && p.back() == L && (L < 0.0f || L > 4.0f);
                    for (std::size_t j = 0; j + 1 < p.size(); j++)
                        ok = ok && p[j] >= 0.0f && p[j] <= 4.0f;
                    break;
                case chord_stop::stall:
                    ok = ok && !p.empty() && p.back() == L;
                    break;
                default:
                    ok = false;
                    break;
                }
                ok = ok && (!converges[right] || why == chord_stop::tolerance || (fine && why == chord_stop::stall));
                if (!ok) {
                    char line[200];
                    std::snprintf(line, sizeof line, "k %.17g r %.17g s %.17g from the %s: stop %d at %.9g after %zu chords\n",
                                  k, r, s, right ? "right" : "left", static_cast<int>(why), double(L), p.size());
                    failures += line;
                }
                ends[right][static_cast<int>(why)]++;
                // More points than the table's own 64 slots hold half full.
                grown[right] += why == chord_stop::stall && p.size() + 2 > 32;
                reached[right] = why == chord_stop::tolerance;
            }
            for (int right = 0; right < 2; right++)
                only[right] += reached[right] && !reached[1 - right];
        }
        std::string counts;
        for (int right = 0; right < 2; right++) {
            for (int why = 0; why < 5; why++)
                counts += std::to_string(ends[right][why]) + " ";
            counts += std::to_string(only[right]) + " " + std::to_string(grown[right]) + "\n";
        }
        message((failures + counts).c_str());
        return program_finish();
    });
    ASSERT_EQ(o.exit_code, 0) << o.err;
    std::vector<std::string> lines;
    for (std::size_t at = 0, n; (n = o.out.find('\n', at)) != std::string::npos; at = n + 1)
        lines.push_back(o.out.substr(at, n - at));
    ASSERT_GE(lines.size(), 2u) << o.out;
    for (std::size_t j = 0; j + 2 < lines.size(); j++)
        ADD_FAILURE() << lines[j];
    // Per fixed end: tolerance, limit, stall, no sign change, left, the
    // cubics on which only that end converged, and the stalls found after
    // the table of visited points grew.
    for (int right = 0; right < 2; right++) {
        std::istringstream in(lines[lines.size() - 2 + right]);
        int tolerance, limit, stall, none, left, only, grown;
        in >> tolerance >> limit >> stall >> none >> left >> only >> grown;
        const char* end = right ? "from the right" : "from the left";
        EXPECT_EQ(tolerance + limit + stall + none + left, cubics) << end;
        EXPECT_GT(tolerance, cubics / 4) << end;
        EXPECT_GT(left, 0) << end;
        EXPECT_GT(stall, 0) << end;
        EXPECT_GT(only, 0) << end << ": no cubic that only this end solves";
        EXPECT_GT(grown, 0) << end << ": no stall after the table grew";
        std::printf("%s: %d tolerance, %d limit, %d stall (%d after the table grew), %d left the interval; %d solved "
                    "from this end only\n", end, tolerance, limit, stall, grown, left, only);
    }
}

} // namespace
