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

} // namespace
