// Differential fuzzing of sin_ext (trig_check.h): its quick path against
// its slow path, and both, with sin_ext itself, against MPFR's sine.  The
// seeds (corpus/sine/, sine.dict) are doubles nearest multiples of pi/2
// over the exponents, the arguments nearest a midpoint that the search
// beside the sine found, and the edges of each path.
#include "real/sine/sine_path.h"
#include "trig_check.h"

namespace {

const trig_fuzz::function sine{"sin", sin_ext, mpfr_sin, sine_path::quick, sine_path::slow};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The programs' own settings: a trap in the sine shows as their fault.
    fpu_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return trig_fuzz::run(sine, data, size);
}
