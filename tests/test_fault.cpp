// The fault behaviour: each kind ends the child with its two lines on
// standard error and status 3; a line written before the fault is kept in
// the redirected standard output, and nothing after it is written.
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

#include "system/console.h"
#include "real/real.h"
#include "support.h"

namespace {

// Values that the optimiser cannot see through.
volatile double zero = 0.0, one = 1.0, huge = 1e300, inf = INFINITY, tiny = 0x1p-1074;
// Below the single limit of about 3.4e38, while its double, 6e38, is above it.
volatile float big = 3e38f;
// Just above 16384 ln 2, about 11356.52, where the exponential reaches 2^16384. The double before
// it lies below that point.
volatile double first_exp_overflow = 0x1.62e42fefa39f0p+13;

// Built from bits, so that making the NaN raises nothing and the fault comes from the operation
// under test.
ext quiet_nan()
{
    return from_bits(ext_bits{0xc000000000000000u, 0x7fff});
}

// One faulting operation. body is a plain function pointer, so the lambdas capture nothing and
// read the volatile values above. kind is the text between "Floating point error: " and the full
// stop.
struct fault_case {
    const char* what;
    int (*body)();
    const char* kind;
};

// Takes a reference so that the volatile read happens inside the body, in the child. Widening to
// extended is exact.
ext ex(volatile double& v)
{
    return ext(static_cast<double>(v));
}

// Some faults belong to the conversion and not to the arithmetic: 1e300 * 1e300 is 1e600, which
// extended holds, and it overflows only in to_double. The descriptions become test names and so
// must differ.
const fault_case cases[] = {
    {"0/0", [] { return int(to_double(ex(zero) / ex(zero))); }, "Domain"},
    {"NaN < 1", [] { return int(quiet_nan() < ex(one)); }, "Domain"},
    {"1 > NaN", [] { return int(ex(one) > quiet_nan()); }, "Domain"},
    {"sin(infinity) compared", [] { return int(sin_ext(inf) < ex(one)); }, "Domain"},
    {"sqrt(-1)", [] { return int(to_double(sqrt_ext(-one))); }, "Domain"},
    {"sqrt(-infinity)", [] { return int(to_double(sqrt_ext(-inf))); }, "Domain"},
    {"sqrt(-smallest subnormal)", [] { return int(to_double(sqrt_ext(-tiny))); }, "Domain"},
    {"exp of the first double whose exponential overflows",
     [] { return int(to_double(exp_ext(first_exp_overflow))); }, "Overflow"},
    {"exp(11400)", [] { return int(to_double(exp_ext(11400 * one))); }, "Overflow"},
    {"log(0)", [] { return int(to_double(log_ext(zero))); }, "Divide by 0"},
    {"log(-0)", [] { return int(to_double(log_ext(-zero))); }, "Divide by 0"},
    {"log(-1)", [] { return int(to_double(log_ext(-one))); }, "Domain"},
    {"log(-infinity)", [] { return int(to_double(log_ext(-inf))); }, "Domain"},
    {"pow(2, 16384)", [] { return int(to_double(pow_ext(2 * one, 16384 * one))); }, "Overflow"},
    {"pow(-10, 4933)", [] { return int(to_double(pow_ext(-10 * one, 4933 * one))); }, "Overflow"},
    {"pow(0.5, -1e300)", [] { return int(to_double(pow_ext(0.5 * one, -huge))); }, "Overflow"},
    {"pow(0, -1)", [] { return int(to_double(pow_ext(zero, -one))); }, "Divide by 0"},
    {"pow(-0, -0.5)", [] { return int(to_double(pow_ext(-zero, -0.5 * one))); }, "Divide by 0"},
    {"pow(-8, 1/3)", [] { return int(to_double(pow_ext(-8 * one, one / 3))); }, "Domain"},
    {"pow(-1, 0.5)", [] { return int(to_double(pow_ext(-one, 0.5 * one))); }, "Domain"},
    {"1/0", [] { return int(to_double(ex(one) / ex(zero))); }, "Divide by 0"},
    {"1e300 * 1e300 to double", [] { return int(to_double(ex(huge) * ex(huge))); }, "Overflow"},
    {"3e38 * 2 to single", [] { return int(to_single(ext(single(big)) * ext(2.0)).f); }, "Overflow"},
    // The operations on widened values fault as the general ones do.
    {"0 * infinity, widened", [] { return int(to_double(mul_widened(single(0.0f), static_cast<double>(inf)))); },
     "Domain"},
    {"infinity - infinity, widened", [] { return int(to_double(sub_widened(inf, ex(inf)))); }, "Domain"},
    {"infinity * 0, doubles widened", [] { return int(to_double(mul_widened(static_cast<double>(inf), zero))); },
     "Domain"},
    {"1e300 * 1e300 widened, to double", [] { return int(to_double(mul_widened(huge, huge))); }, "Overflow"},
    {"a report line whose value overflows", [] { report(" W = %e\n", to_double(ex(huge) * ex(huge))); return 0; }, "Overflow"},
};

// Also with SIGFPE blocked, as a parent may leave it across exec (POSIX:
// Windows has no signal mask to inherit).
#ifdef _WIN32
const bool blocked_at_start[] = {false};
#else
const bool blocked_at_start[] = {false, true};
#endif

// Each parameter pairs a starting signal mask with a case, so every operation is tried under each
// mask listed above.
class FaultKind : public testing::TestWithParam<std::tuple<bool, fault_case>> {};

TEST_P(FaultKind, EndsTheProgramAtTheFaultingOperation)
{
    [[maybe_unused]] const bool blocked = std::get<0>(GetParam());  // POSIX only
    const fault_case& c = std::get<1>(GetParam());
    outcome o = run_child([&] {
#ifndef _WIN32
        // The mask is changed inside the child, which leaves the test process alone, and before
        // program_start, as an inherited mask would be.
        if (blocked) {
            sigset_t fpe;
            sigemptyset(&fpe);
            sigaddset(&fpe, SIGFPE);
            sigprocmask(SIG_BLOCK, &fpe, nullptr);
        }
#endif
        program_start("test");
        // This line must survive although the process ends abruptly; the one after the body must
        // never appear.
        report(" before = %e\n", 1.0);
        int r = c.body();
        report(" after = %e\n", 2.0);
        return r;
    });
    EXPECT_EQ(o.exit_code, 3);
    // The child has to exit by itself with status 3; being killed by SIGFPE would show up here as
    // a signal.
    EXPECT_EQ(o.signal, 0);
    // The whole of standard error is compared, so extra output or a second report fails too.
    EXPECT_EQ(o.err, std::string("Floating point error: ") + c.kind + ".\nAbnormal program termination\n");
    EXPECT_EQ(o.out, " before = 1.000000e+00\n");
}

INSTANTIATE_TEST_SUITE_P(Fault, FaultKind, testing::Combine(testing::ValuesIn(blocked_at_start), testing::ValuesIn(cases)),
                         [](const testing::TestParamInfo<FaultKind::ParamType>& i) {
                             // The suffix keeps the two runs of a case apart, since the names
                             // within a suite must be unique.
                             return case_name(std::string(std::get<1>(i.param).what) +
                                              (std::get<0>(i.param) ? " SIGFPE blocked at start" : ""));
                         });

// A set of exception flags handed straight to fp_check, and the kind it must name.
struct pending {
    unsigned flags;
    const char* kind;
};

// Each row drops the kind named before it, which fixes the order: Domain over Divide by 0, and
// that over Overflow.
const pending pending_cases[] = {
    {fp_invalid | fp_divide_by_zero | fp_overflow, "Domain"},
    {fp_divide_by_zero | fp_overflow, "Divide by 0"},
    {fp_overflow | 0x30, "Overflow"},  // with masked underflow and inexact
};

class OfSeveralPending : public testing::TestWithParam<pending> {};

TEST_P(OfSeveralPending, TheFirstOfDomainDivideOverflowIsNamed)
{
    const pending& c = GetParam();
    // No floating-point operation is needed here: the flags are passed as an argument, so the
    // choice among them is tested by itself.
    outcome o = run_child([&] {
        fp_check(c.flags);
        return 0;
    });
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_EQ(o.err, std::string("Floating point error: ") + c.kind + ".\nAbnormal program termination\n");
}

// The kind alone serves as the name, which works while each row expects a different one.
INSTANTIATE_TEST_SUITE_P(Fault, OfSeveralPending, testing::ValuesIn(pending_cases),
                         [](const testing::TestParamInfo<pending>& i) { return case_name(i.param.kind); });

TEST(Fault, OnlyMaskedExceptionsPendingAreNoFault)
{
    // Here fp_check must return, so the child reaches its own return and ends with status 0.
    outcome o = run_child([] {
        fp_check(0x30);  // only masked exceptions: no fault
        return 0;
    });
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
}

TEST(Fault, NoExitHandlersRun)
{
    outcome o = run_child([] {
        program_start("test");
        // Registered in the child before the division. If the fault left through the normal exit
        // path, this text would join standard error and break the exact comparison below.
        std::atexit([] { std::fputs("exit handler\n", stderr); });
        return int(to_double(ex(one) / ex(zero)));
    });
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_EQ(o.err, "Floating point error: Divide by 0.\nAbnormal program termination\n");
}

} // namespace
