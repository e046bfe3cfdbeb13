// libFuzzer: the expression compiler on any bytes.  The first byte chooses
// the names (a model of x with some of a, b, c, or a function of L); the
// rest is the text.  Whatever it is, compile gives a program or a refusal
// with a place inside the text; a program's constants are computed at a
// few points and it is evaluated there.  A fault of the arithmetic returns
// here through the wrapped fault functions instead of ending the process.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "methods/expression.h"
#include "real/fault.h"

namespace {

std::jmp_buf faulted;

} // namespace

// Linked with --wrap: the platform's faults come here.
extern "C" [[noreturn]] void __wrap__Z8fp_fault7fp_kind(fp_kind)
{
    std::longjmp(faulted, 1);
}

extern "C" void __wrap__Z8fp_checkj(unsigned flags)
{
    if (flags & (fp_invalid | fp_divide_by_zero | fp_overflow))
        std::longjmp(faulted, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    expr::names nm;
    if (data[0] & 8) {
        nm.variable = "L";
    } else {
        nm.data = "x";
        for (int k = 0; k < 3; k++)
            if (data[0] & (1 << k))
                nm.parameters.push_back(std::string(1, "abc"[k]));
    }
    expr::program p;
    expr::error e;
    if (!expr::compile(text, nm, p, e)) {
        if (e.at > text.size() || e.what.empty())
            std::abort();
        (void)expr::message(text, e);
        return 0;
    }
    const char* xs[] = {"0", "-1", "0.2", "1e-310", "3.5e300", "123456789.123456789"};
    const single ps[][3] = {{0.5f, -2.0f, 3.0f}, {0.0f, 1e30f, -1e-30f}, {-7.25f, 0.1f, 1e38f}};
    double C[4096];
    if (expr::constant_count(p) > sizeof C / sizeof C[0])
        std::abort();  // more constants than the text has characters
    volatile std::size_t at = 0;
    p.at = &at;
    for (const char* xt : xs) {
        number::exact x;
        std::string s(xt);
        if (number::read(s.data(), s.data() + s.size(), x) != number::status::ok)
            std::abort();
        std::string what;
        if (!expr::constants_at(p, x, C, what)) {
            if (what.empty())
                std::abort();
            continue;
        }
        for (const auto& q : ps) {
            if (setjmp(faulted) == 0) {
                (void)expr::evaluate(p, q, C, q[0]);
            } else if (at >= p.tree.size()) {
                std::abort();  // a fault outside every node
            } else {
                (void)expr::describe(p, at);
            }
        }
    }
    return 0;
}
