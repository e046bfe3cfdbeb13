// Differential fuzzing of sqrt_ext (elem_check.h): against MPFR's square
// root rounded once to the extended format.  The negative arguments, which
// fault, are left out (the tests cover them).  The seeds (corpus/sqrt/)
// are the ends of the range, exact squares and the neighbours of squares.
#include "elem_check.h"
#include "real/real.h"

namespace {

void check(double u, int)
{
    if (u != u)
        return elem_fuzz::expect_nan("sqrt", u, bits(sqrt_ext(u)));
    xr want = square_root(u);
    if (!(u < 0) && !same(want, sqrt_ext(u)))
        elem_fuzz::differ("sqrt", "sqrt_ext against MPFR", u, elem_fuzz::text(bits(sqrt_ext(u))), want);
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
