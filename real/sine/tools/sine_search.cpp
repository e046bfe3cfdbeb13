// sine_search: the search for the hardest arguments of sin_ext, cos_ext
// and tan_ext, whose results are the tables sine_hardest.inc,
// cos_hardest.inc and tan_hardest.inc beside it (the tests check every
// entry).  Runs of 2^20 consecutive doubles from seeded random
// starts; an argument is kept where the quick path's rounding test fails
// with its error allowance widened 2^16 times (to 2^-72, 2^-8 units in the
// last place of a result near 1: one in about 2^7 is kept).  Each kept
// argument is measured with MPFR, and a line printed: u, its result's
// distance from the nearest midpoint in units in the last place of the
// extended result, the width in words at which the slow path decided it,
// and "slow" where sin_ext itself leaves it to the slow path ("quick"
// otherwise).
//
// Built on request, not by default nor by ctest (it needs MPFR, as the
// tests do):
//   cmake --build --preset gcc-O3 --target sine_search
//   build/gcc-O3/tests/sine_search [-f cos|tan] SEED RUNS [LOW HIGH]
// -f picks the cosine or the tangent in place of the sine.  The tangent's
// allowance is widened 2^8 times only (its quick path's is already 2^-79
// for most arguments: one in 2^7 is kept again).
// with LOW and HIGH the starts are uniform in [LOW, HIGH]; without them
// the starts have random bits (every binade from 2^-32 up).  RUNS runs scan
// RUNS 2^20 doubles (one run in fitab's range takes about 0.1 s).  The
// table holds the nearest of what seeds 1 to 10 found over fitab's range
// (0.08 to 2.6), [0, 8] and every binade, 15.7e9 doubles in all; from the
// lines of such runs gathered in `found`:
//   sort -g -k2 found | head -n 27 | awk '{printf "%s,  // %s\n", $1, $2}'
// The cosine's and the tangent's tables hold the 14 nearest of seed 1 over
// [0, 8] and the 14 nearest of seed 2 over every binade (600 runs each for
// the cosine, 300 for the tangent), merged by the same sort.  Over those
// runs the quick path left 420 of 1.26e9 doubles to the slow path for the
// cosine and 37,897 of 0.63e9 for the tangent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mpfr.h>
#include <random>

#include "real/sine/sine_path.h"
#include "real/tools/midpoint.h"

namespace {

int (*mpfr_function)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = mpfr_sin;
bool (*quick)(double, ext_bits&, int) = sine_path::quick;
ext_bits (*slow)(double, int&) = sine_path::slow;

} // namespace

int main(int argc, char** argv)
{
    int widen = 16;
    if (argc > 2 && std::strcmp(argv[1], "-f") == 0) {
        if (std::strcmp(argv[2], "cos") == 0) {
            mpfr_function = mpfr_cos;
            quick = cos_path::quick;
            slow = cos_path::slow;
        } else if (std::strcmp(argv[2], "tan") == 0) {
            mpfr_function = mpfr_tan;
            quick = tan_path::quick;
            slow = tan_path::slow;
            widen = 8;
        } else {
            std::fprintf(stderr, "sine_search: -f %s: not cos or tan\n", argv[2]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: sine_search [-f cos|tan] SEED RUNS [LOW HIGH]\n");
        return 2;
    }
    std::mt19937_64 g(std::strtoull(argv[1], nullptr, 10));
    long runs = std::atol(argv[2]);
    const long run_length = 1 << 20;
    std::uniform_real_distribution<double> start(argc == 5 ? std::atof(argv[3]) : 0, argc == 5 ? std::atof(argv[4]) : 1);
    long scanned = 0, failed = 0;
    for (long i = 0; i < runs; i++) {
        std::uint64_t b;
        if (argc == 5) {
            double u = start(g);
            std::memcpy(&b, &u, sizeof b);
        } else {
            do
                b = g() & 0x7fefffffffffffffu;
            while (b < 0x3df0000000000000u);  // 2^-32
        }
        for (long k = 0; k < run_length; k++, b++) {
            double u;
            std::memcpy(&u, &b, sizeof u);
            if (!std::isfinite(u))
                break;
            scanned++;
            ext_bits r;
            if (quick(u, r, widen))
                continue;
            failed++;
            int words;
            slow(u, words);
            const char* path = quick(u, r, 0) ? "quick" : "slow";
            std::printf("%a %.3e %d %s\n", u, distance_from_midpoint(mpfr_function, u), words, path);
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "scanned %ld, within the widened allowance %ld\n", scanned, failed);
    return 0;
}
