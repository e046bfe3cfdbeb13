/*
 * Checks fitab at three depths: its whole run against a stored output, W and Poisk_Napr at single
 * points, and Poisk from a start other than the built-in one. Tables of points feed the
 * parameterized tests. Poisk_Napr takes its step from the global d and answers through the globals
 * napr_a and napr_b, so they are set before the call and read after it. Poisk prints its result,
 * so it runs in a child whose output and exit code are captured.
 */
#include <cfloat>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "fitab/fitab.h"
#include "system/console.h"
#include "support.h"

namespace {

std::string e7(ext x)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.7e", to_double(x));
    return s;
}

TEST(Fitab, WholeRunIsTheReferenceRun)
{
    outcome o = run_program(FITAB_PATH);
    EXPECT_EQ(o.out, read_file(GOLDEN_DIR "/fitab.out"));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
}

struct w_case {
    float a, b;
    // Significant digits to print; 21 are enough to tell any two extended values apart.
    int digits;
    const char* expected;
    // Becomes the test's name through case_name, so it must differ from row to row.
    const char* shows;
};

const w_case w_cases[] = {
    {2.1f, -0.4f, 15, "1.06189939059148", "the built-in start point"},
    {3.146874189376831f, -0.23125004768371582f, 15, "0.337423822946628", "the end point of the search"},
    {-2.1f, -0.4f, 12, "12.4954654356", "the sine enters with its sign"},
    {0.0f, -0.4f, 21, "2.80000000000000008864", "a = 0: the sum of the squared ordinates"},
};

class WAt : public testing::TestWithParam<w_case> {};

TEST_P(WAt, KnownPoint)
{
    const w_case& c = GetParam();
    EXPECT_EQ(digits(W(c.a, c.b), c.digits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(W, WAt, testing::ValuesIn(w_cases),
                         [](const testing::TestParamInfo<w_case>& i) { return case_name(i.param.shows); });

TEST(W, ZeroAmplitudeIsOneValueForEveryB)
{
    // Every quotient is zero or too small to move its residual, so W is the
    // one extended sum of 0.4^2, 1, 1 and 0.8^2, to the last bit.
    const ext w0 = W(0.0f, 0.0f);
    // Pins the reference value itself, since the loops below only compare against it.
    EXPECT_EQ(digits(w0, 21), "2.80000000000000008864");
    const float bs[] = {-0.4f, 1.0f, -5.0f, -2.5f, 1e-30f, -1e20f, FLT_MAX, -FLT_MAX};
    for (float b : bs) {
        EXPECT_EQ(bits(W(0.0f, b)), bits(w0)) << "a = 0, b = " << b << ": " << hex(W(0.0f, b));
    }
    // Here a is not 0, but dividing by about 1e38 leaves quotients far below the last bit of an
    // extended residual.
    for (float b : {FLT_MAX, -FLT_MAX})
        EXPECT_EQ(bits(W(2.1f, b)), bits(w0)) << "a = 2.1, b = " << b << ": " << hex(W(2.1f, b));
}

TEST(W, DivisorsNearZeroStayFinite)
{
    // b x_i formed in extended: 1 + b x_i is -2^-54, not 0, at b = -5 and -2.5.
    EXPECT_EQ(e7(W(2.1f, -5.0f)), "2.2844222e+30");
    EXPECT_EQ(e7(W(2.1f, -2.5f)), "3.5278713e+31");
}

struct probe_case {
    float a, b, d;
    int napr_a, napr_b;
    const char* shows;
};

const probe_case probe_cases[] = {
    {2.1f, -0.4f, 0.1f, 1, 1, "the start point: both upward probes lower W"},
    {3.146874189376831f, -0.23125004768371582f, 0.0015625f, 0, 0, "the end point: no probe lowers W"},
    {6.15f, 0.0f, 0.1f, -1, 1, "both neighbours of a lower W: the downward probe decides last"},
    {2.1f, -0.4f, 1e-9f, 0, 0, "a + d rounds back to a: W compared with itself is no improvement"},
};

class PoiskNapr : public testing::TestWithParam<probe_case> {};

TEST_P(PoiskNapr, Directions)
{
    const probe_case& c = GetParam();
    d = c.d;
    // 7 is no direction, so a result that Poisk_Napr fails to write shows up, even where 0 is
    // expected.
    napr_a = 7;
    napr_b = 7;
    Poisk_Napr(c.a, c.b);
    EXPECT_EQ(napr_a, c.napr_a);
    EXPECT_EQ(napr_b, c.napr_b);
}

INSTANTIATE_TEST_SUITE_P(Probes, PoiskNapr, testing::ValuesIn(probe_cases),
                         [](const testing::TestParamInfo<probe_case>& i) { return case_name(i.param.shows); });

TEST(Poisk, SearchFromOtherPoints)
{
    // From the end point with the last step length the search has nothing
    // left to do: one pass, a halving, and the three final lines.
    outcome o = run_child([] {
        program_start("fitab");
        // The step 0.0015625 is still above the tolerance 0.001; one halving gives 0.00078125,
        // below it, and the search ends.
        Poisk(3.146874189376831f, -0.23125004768371582f, 0.0015625f, 0.001f);
        return program_finish();
    });
    EXPECT_EQ(o.out, " a = 3.146874e+00\n b = -2.312500e-01\n W = 3.374238e-01\n");
    EXPECT_EQ(o.exit_code, 0);
}

} // namespace
