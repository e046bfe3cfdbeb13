// The report lines through a system that takes a few bytes at a time, is
// interrupted or is busy: every byte arrives once, in order.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "output.h"
#include "system/console.h"
#include "real/fault.h"
#include "support.h"

namespace {

// The C library's write behind a writer that takes 1 to 7 bytes of a
// call, fails every fifth call with EINTR and, on POSIX systems, every
// seventh with EAGAIN, as a non-blocking descriptor does (standard output
// is a file, always ready: the wait returns at once).  Windows writes
// through its C runtime, which blocks.
int calls = 0;

long stingy(const char* text, std::size_t n)
{
    calls++;
    if (calls % 5 == 0) {
        errno = EINTR;
        return -1;
    }
#ifndef _WIN32
    if (calls % 7 == 0) {
        errno = EAGAIN;
        return -1;
    }
#endif
    std::size_t k = static_cast<std::size_t>(calls % 7) + 1;
    long r = static_cast<long>(std::fwrite(text, 1, k < n ? k : n, stdout));
    std::fflush(stdout);
    return r;
}

TEST(Output, ShortAndInterruptedWritesLoseNoByte)
{
    std::string expected;
    for (int i = 0; i < 200; i++) {
        char line[64];
        std::snprintf(line, sizeof line, " W = %e\n", 1.5 * i);
        expected += line;
        expected += "# a line of the program's own, " + std::to_string(i) + "\n";
    }
    outcome o = run_child([] {
        program_start("test");
        output_write_with(stingy);
        for (int i = 0; i < 200; i++) {
            report(" W = %e\n", 1.5 * i);
            message(("# a line of the program's own, " + std::to_string(i) + "\n").c_str());
        }
        output_write_with(nullptr);
        return program_finish();
    });
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, expected);
}

// Lines written before a fault, some already handed over and some still
// held (more than one buffer's worth, ending at a size that fits no
// boundary), then the fault: every line arrives once, in order, before the
// fault's own record line, and the fault lines on standard error.
TEST(Output, AFaultHandsOverEveryLineWrittenBeforeIt)
{
    for (int count : {1, 2, 700, 3001}) {
        std::string expected;
        for (int i = 0; i < count; i++)
            expected += "line " + std::to_string(i) + " of a run that faults, padded to a length\n";
        expected += "fault,divide\n";
        outcome o = run_child([count] {
            program_start("test");
            for (int i = 0; i < count; i++)
                message(("line " + std::to_string(i) + " of a run that faults, padded to a length\n").c_str());
            static const fault_record record = {{"fault,domain\n", "fault,divide\n", "fault,overflow\n"}};
            fp_fault_record(&record);
            fp_fault(fp_kind::divide);
            return 0;
        });
        EXPECT_EQ(o.exit_code, 3) << count;
        EXPECT_EQ(o.out, expected) << count;
        EXPECT_EQ(o.err, "Floating point error: Divide by 0.\nAbnormal program termination\n") << count;
    }
}

} // namespace

// A run that ends through exit() between lines (memory refused in the
// middle of a run, say) after some lines were handed over and some are
// still held: every line is out, once and in order, with the status.
TEST(Output, AnExitMidRunHandsOverTheHeldLines)
{
    for (int count : {2, 3001}) {
        std::string expected;
        for (int i = 0; i < count; i++)
            expected += "line " + std::to_string(i) + " of a run that exits early\n";
        outcome o = run_child([count] {
            program_start("test");
            for (int i = 0; i < count; i++)
                message(("line " + std::to_string(i) + " of a run that exits early\n").c_str());
            std::exit(5);
            return 0;
        });
        EXPECT_EQ(o.exit_code, 5) << count;
        EXPECT_EQ(o.out, expected) << count;
    }
}
