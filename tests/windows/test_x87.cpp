// The unit as the programs leave it at the start, whatever the C runtime or
// the system set before main.
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>

#include "system/console.h"
#include "real/real.h"
#include "support.h"

namespace {

// The control word without its reserved bits (bit 6 reads as set).
std::uint16_t control_word()
{
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw & 0x1f3f;
}


TEST(Unit, TheTestsRunWithTheProgramsSettings)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04x", control_word());
    EXPECT_STREQ(s, "0332");
}

struct setting {
    std::uint16_t cw;
    const char* shows;
};

const setting settings[] = {
    {0x037f, "all masked, 64-bit precision: the runtime's own"},
    {0x027f, "53-bit precision, as the system starts a thread"},
    {0x0c7f, "24-bit precision, round toward zero"},
    {0x0b72, "round up, invalid and divide-by-zero unmasked"},
};

class StartOverrides : public testing::TestWithParam<setting> {};

TEST_P(StartOverrides, WhateverWasSetBefore)
{
    const setting& c = GetParam();
    outcome o = run_child([&] {
        std::uint16_t cw = c.cw;
        asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
        program_start("test");
        // Both sums need all 64 bits and rounding to nearest: 0.75 of
        // the last place rounds away from 1 in either direction.
        const ext one(1.0), q(0x3p-65);
        std::printf("%04x %.17g %.17g\n", control_word(), to_double((one + q) - one),
                    to_double((ext(-1.0) - q) + one));
        return 0;
    });
    EXPECT_EQ(o.out, "0332 1.0842021724855044e-19 -1.0842021724855044e-19\n");
    EXPECT_EQ(o.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Unit, StartOverrides, testing::ValuesIn(settings),
                         [](const testing::TestParamInfo<setting>& i) { return case_name(i.param.shows); });

} // namespace
