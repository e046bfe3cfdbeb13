// Differential fuzzing of pow_ext: its quick path and the first width of
// its general path (2 words) against the widest (16), and pow_ext itself against MPFR's
// x^y rounded once to the extended format.  Each 16 bytes of the input
// are one case, two doubles (x, then y, each lowest byte first).  The
// operands that fault (an overflow, 0 to a negative power, a negative
// base with a non-integral exponent) are checked through the paths, which
// report an overflow rather than end the process.  A difference aborts
// with the operands and both results.  The seeds (corpus/pow/) are exact
// cases, midpoints and operands near the ends of the range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mpfr.h>

#include "oracle.h"
#include "real/functions/elem_path.h"
#include "real/real.h"

namespace {

double double_of(const std::uint8_t* p)
{
    std::uint64_t b = 0;
    for (int k = 7; k >= 0; k--)
        b = (b << 8) | p[k];
    double u;
    std::memcpy(&u, &b, sizeof u);
    return u;
}

[[noreturn]] void differ(const char* what, double x, double y, const char* got, const xr& want)
{
    std::fprintf(stderr, "%s: pow(%a, %a): %s, not %s\n", what, x, y, got, model_hex(want).c_str());
    std::abort();
}

std::string text(ext_bits r, bool overflow)
{
    if (overflow)
        return "an overflow";
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", r.sign_exponent, static_cast<unsigned long long>(r.significand));
    return s;
}

void check(double x, double y)
{
    xr want = power(x, y);
    bool faults = (x == 0 && y < 0) || (x < 0 && std::isfinite(x) && std::isfinite(y) && y != std::floor(y)) ||
                  (mpfr_inf_p(want.v) && std::isfinite(x) && std::isfinite(y));
    if (!faults && !same(want, pow_ext(x, y)))
        differ("pow_ext against MPFR", x, y, text(bits(pow_ext(x, y)), false).c_str(), want);
    ext_bits r;
    bool overflow = false;
    if (pow_path::exact(x, y, r, overflow)) {
        if (overflow ? !mpfr_inf_p(want.v) : !same(want, from_bits(r)))
            differ("exact case against MPFR", x, y, text(r, overflow).c_str(), want);
        return;
    }
    ext_bits slow;
    bool slow_overflow = false;
    if (!pow_path::slow_at(x, y, 16, slow, slow_overflow))
        return;  // not a case the paths take, or undecided even so
    if (slow_overflow ? !mpfr_inf_p(want.v) : !same(want, from_bits(slow)))
        differ("widest width against MPFR", x, y, text(slow, slow_overflow).c_str(), want);
    if (pow_path::slow_at(x, y, 2, r, overflow) && !(overflow == slow_overflow && (overflow || r == slow)))
        differ("first width against the widest", x, y, text(r, overflow).c_str(), want);
    if (pow_path::quick(x, y, r, overflow) && !(overflow == slow_overflow && (overflow || r == slow)))
        differ("quick path against the widest", x, y, text(r, overflow).c_str(), want);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oracle_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 16 <= size; i += 16)
        check(double_of(data + i), double_of(data + i + 8));
    return 0;
}
