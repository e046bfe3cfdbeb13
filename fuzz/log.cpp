// Differential fuzzing of log_ext (elem_check.h): log_ext against MPFR's
// logarithm rounded once to the extended format, its first stage, its
// quick path and each width of its slow path against MPFR wherever their
// own tests vouch for them, and the widest width always.  Zero and the negative arguments,
// which fault, are left out of log_ext's check (the tests cover them).
// The seeds (corpus/log/) are the hardest arguments of log_hardest.inc,
// the neighbours of 1 and the ends of the range.
#include <cmath>

#include "elem_check.h"
#include "real/functions/elem_path.h"
#include "real/real.h"

namespace {

void check(double u, int widen)
{
    if (u != u)
        return elem_fuzz::expect_nan("log", u, bits(log_ext(u)));
    xr want = logarithm(u);
    if (!(u <= 0) && !same(want, log_ext(u)))
        elem_fuzz::differ("log", "log_ext against MPFR", u, elem_fuzz::text(bits(log_ext(u))), want);
    if (!(std::isfinite(u) && u > 0 && u != 1))
        return;  // neither path is taken
    for (int words : {4, 8, 16}) {
        ext_bits r;
        bool decided = log_path::slow_at(u, words, r);
        if ((decided || words == 16) && !same(want, from_bits(r)))
            elem_fuzz::differ("log", words == 16 && !decided ? "widest width, undecided, against MPFR" : "slow path against MPFR",
                              u, elem_fuzz::text(r), want);
    }
    ext_bits r;
    if (log_path::quick(u, r, widen) && !same(want, from_bits(r)))
        elem_fuzz::differ("log", "quick path against MPFR", u, elem_fuzz::text(r), want);
    if (log_path::first(u, r, widen) && !same(want, from_bits(r)))
        elem_fuzz::differ("log", "first stage against MPFR", u, elem_fuzz::text(r), want);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oracle_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return elem_fuzz::run(check, data, size);
}
