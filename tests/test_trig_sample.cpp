// The sine, the cosine and the tangent give the reference bits over a fixed
// sample on every target, those without MPFR included: test_sine checks
// each of these results against MPFR where MPFR exists, and the digest of
// them all against the same reference.
#include <gtest/gtest.h>

#include "support.h"
#include "trig_sample.h"

TEST(TrigSample, GivesTheReferenceBits)
{
    EXPECT_EQ(trig_sample::lines(trig_sample::arguments()), read_file(GOLDEN_DIR "/trig_sample.out"));
}
