// Differential fuzzing of tan_ext (trig_check.h): its quick path against
// its slow path, and both, with tan_ext itself, against MPFR's tangent.  The
// seeds (corpus/tan/, tan.dict) are the doubles nearest multiples of pi/2
// over the exponents, as the sine's, and the arguments nearest a midpoint
// that the search beside the sine found for the tangent.
#include "real/sine/sine_path.h"
#include "trig_check.h"

namespace {

const trig_fuzz::function fn{"tan", tan_ext, mpfr_tan, tan_path::quick, tan_path::slow};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The programs' own settings: a trap in the tangent shows as their fault.
    fpu_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return trig_fuzz::run(fn, data, size);
}
