#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "chordroot/chordroot.h"
#include "platform/console.h"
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

TEST(Cubic, KnownValues)
{
    const cubic_case cases[] = {
        {6.0f, 4, "0.0675", 5, "-0.21375", "the right end: Pr_V negative"},
        {2.2f, 7, "1.331", 4, "-1.967e-08", "the single nearest 2.2, just above the zero"},
        {2.2014153f, 7, "1.331", 4, "-0.0005836", "the point the run reports"},
        {4.4f, 4, "0.6655", 5, "-0.45375", "the trough of Pr_V"},
    };
    for (const cubic_case& c : cases) {
        EXPECT_EQ(digits(V(c.L1), c.v_digits), c.V) << c.shows;
        EXPECT_EQ(digits(Pr_V(c.L1), c.p_digits), c.Pr_V) << c.shows;
    }
}

struct run_case {
    float L10, L11, e;
    const char* out;
    const char* shows;
};

outcome run_chords(const run_case& c)
{
    return run_child([&] {
        program_start("chordroot");
        Hord(c.L10, c.L11, c.e);
        return program_end();
    });
}

TEST(Hord, OtherData)
{
    const run_case cases[] = {
        {0.0f, 2.0f, 0.001f, " Function no chenged sign!!!\n", "ends of equal sign: only the message"},
        {3.0f, 6.0f, 0.001f, " Function no chenged sign!!!\n", "both ends negative"},
        {0.0f, 6.0f, 0.5f, " L1 = 6.000000e+00\n V(L1) = 6.750000e-02\n",
         "the stop test holds at once: the final lines show the right end"},
        {0.0f, 6.0f, 0.2f, " L11 = 5.185714e+00\n L11 = 4.017391e+00\n L11 = 3.036000e+00\n L11 = 2.519084e+00\n"
                          " L1 = 2.519084e+00\n V(L1) = 1.311016e+00\n",
         "a looser tolerance stops the same chords earlier"},
    };
    for (const run_case& c : cases) {
        outcome o = run_chords(c);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, "") << c.shows;
        EXPECT_EQ(o.exit_code, 0) << c.shows;
    }
}

TEST(Hord, FaultsEndTheRun)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const run_case cases[] = {
        {0.0f, nan, 0.001f, "", "a right end that is not a number: the sign test's comparison"},
        {0.0f, 6.0f, nan, "", "a tolerance that is not a number: the first stop test"},
        {-std::numeric_limits<float>::infinity(), 6.0f, 0.001f, "", "an infinite left end: inf / inf in the sign test"},
        {0.0f, -std::numeric_limits<float>::infinity(), 0.001f, "",
         "Pr_V(-inf) is +inf, so the quotient is 0: 0 / |0| in the sign test"},
    };
    for (const run_case& c : cases) {
        outcome o = run_chords(c);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, "Floating point error: Domain.\nAbnormal program termination\n") << c.shows;
        EXPECT_EQ(o.exit_code, 3) << c.shows;
    }
}

} // namespace
