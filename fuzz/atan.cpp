// Differential fuzzing of atan_ext: its quick path against its slow path
// at each width, and all, with atan_ext itself, against MPFR's arctangent
// rounded once to a 64-bit significand.  Each 9 bytes of the input are one
// case: a double (the first byte its lowest) and a widening of the quick
// path's error allowance, 0 to 60 (a wider allowance only decides less
// often, never otherwise).  A difference aborts with the argument and both
// results.  The seeds (corpus/atan/) are the edges of the table's cells,
// the thresholds of the tiny and the reciprocal ranges, the special values
// and arguments whose arctangent lies nearest a midpoint.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "real/functions/elem_path.h"
#include "real/real.h"
#include "trig_check.h"

namespace {

// The oracle and the report of the trigonometric targets; the paths are
// checked here, width by width.  |atan u| >= 2^-1075: never an extended
// subnormal.
const trig_fuzz::function fn{"atan", atan_ext, mpfr_atan, nullptr, nullptr};

[[noreturn]] void differ(const char* what, double u, ext_bits got, ext_bits want)
{
    trig_fuzz::differ(fn, what, u, got, want);
}

void check(std::uint64_t b, int widen)
{
    double u = trig_fuzz::double_of(b);
    ext_bits got = bits(atan_ext(u));
    if (std::isnan(u)) {
        // A NaN widened and quieted.
        std::uint64_t f = b & ((std::uint64_t(1) << 52) - 1);
        ext_bits want{(std::uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>((b >> 63 ? 0x8000 : 0) | 0x7fff)};
        if (!(got == want))
            differ("atan_ext of a NaN", u, got, want);
        return;
    }
    ext_bits want = trig_fuzz::mpfr_result(fn, u);
    if (!(got == want))
        differ("atan_ext against MPFR", u, got, want);
    if (!(std::fabs(u) >= 0x1p-32) || std::isinf(u))
        return;  // u itself, or pi/2: neither path is taken
    ext_bits quick;
    bool decided = atan_path::quick(u, quick, widen);
    for (int words = 4; words <= 16; words *= 2) {
        ext_bits slow;
        bool vouched = atan_path::slow_at(u, words, slow);
        if (vouched && !(slow == want))
            differ("slow path against MPFR", u, slow, want);
        if (vouched && decided && !(quick == slow))
            differ("quick path against slow path", u, quick, slow);
    }
    if (decided && !(quick == want))
        differ("quick path against MPFR", u, quick, want);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The programs' own settings: a trap in the arctangent shows as their fault.
    fpu_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 8 <= size; i += 9) {
        std::uint64_t b = 0;
        for (int k = 7; k >= 0; k--)
            b = (b << 8) | data[i + k];
        check(b, i + 8 < size ? data[i + 8] % 61 : 0);
    }
    return 0;
}
