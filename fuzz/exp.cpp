// Differential fuzzing of exp_ext (elem_check.h): exp_ext against MPFR's
// exponential rounded once to the extended format (subnormals included),
// its quick path and each width of its slow path against MPFR wherever
// their own tests vouch for them, and the widest width always.  The
// arguments that overflow are checked through the slow path, which
// reports the overflow rather than ends the process.  The seeds
// (corpus/exp/) are the hardest arguments of exp_hardest.inc and the ends
// of the range.
#include <cmath>

#include "elem_check.h"
#include "real/functions/elem_path.h"
#include "real/real.h"

namespace {

void check(double u, int widen)
{
    if (u != u)
        return elem_fuzz::expect_nan("exp", u, bits(exp_ext(u)));
    xr want = exponential(u);
    bool overflows = std::isfinite(u) && mpfr_inf_p(want.v);
    if (!overflows && !same(want, exp_ext(u)))
        elem_fuzz::differ("exp", "exp_ext against MPFR", u, elem_fuzz::text(bits(exp_ext(u))), want);
    if (!(std::fabs(u) >= 0x1p-70 && std::fabs(u) < 11400))
        return;  // neither path is taken
    for (int words : {4, 8, 16}) {
        ext_bits r;
        bool overflow = false;
        bool decided = exp_path::slow_at(u, words, r, overflow);
        if ((decided || words == 16) && (overflow ? !overflows : !same(want, from_bits(r))))
            elem_fuzz::differ("exp", words == 16 && !decided ? "widest width, undecided, against MPFR" : "slow path against MPFR",
                              u, elem_fuzz::text(r, overflow), want);
    }
    ext_bits r;
    if (exp_path::quick(u, r, widen) && !same(want, from_bits(r)))
        elem_fuzz::differ("exp", "quick path against MPFR", u, elem_fuzz::text(r), want);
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
