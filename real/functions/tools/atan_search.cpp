// atan_search: the search for the hardest arguments of atan_ext, whose
// result is tests/atan_hardest.inc (the elementary-function tests check
// every entry).  Runs of 2^20 consecutive doubles from seeded random
// starts with random bits between 2^-32 and 2^64; an argument is kept
// where the quick path's rounding test fails with its error allowance
// widened 2^WIDEN times (40 by default: to 2^-84 of a result near 1, 2^-21
// units in its last place; one argument in about 2^20 is kept).  Each kept argument is measured with MPFR and
// a line printed: u, its arctangent's distance from the nearest midpoint
// in units in the last place of the extended result, the width in words
// at which the slow path decided it, and "slow" where atan_ext itself
// leaves it to the slow path ("quick" otherwise).
//
// Built on request, not by default nor by ctest (it needs MPFR):
//   cmake --build --preset gcc-O3 --target atan_search
//   build/gcc-O3/tests/atan_search SEED RUNS [WIDEN]
// One run takes about 0.05 s.  From the lines of such runs gathered in
// `found`, the table:
//   sort -g -k2 found | head -n 40 | awk '{printf "%s,  // %s\n", $1, $2}'
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mpfr.h>
#include <random>

#include "real/functions/elem_path.h"
#include "real/tools/midpoint.h"

namespace {

// The first width of the slow path that decides.
int decided_at(double u)
{
    ext_bits r;
    for (int words = 4; words <= 16; words *= 2)
        if (atan_path::slow_at(u, words, r))
            return words;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: atan_search SEED RUNS [WIDEN]\n");
        return 2;
    }
    std::mt19937_64 g(std::strtoull(argv[1], nullptr, 10));
    long runs = std::atol(argv[2]);
    int widen = argc == 4 ? std::atoi(argv[3]) : 40;
    const long run_length = 1 << 20;
    long scanned = 0, failed = 0;
    for (long i = 0; i < runs; i++) {
        std::uint64_t b;
        do
            b = g() & 0x7fffffffffffffffu;
        while (b < 0x3df0000000000000u || b >= 0x43f0000000000000u);  // [2^-32, 2^64)
        for (long k = 0; k < run_length; k++, b++) {
            double u;
            std::memcpy(&u, &b, sizeof u);
            scanned++;
            ext_bits r;
            if (atan_path::quick(u, r, widen))
                continue;
            failed++;
            const char* path = atan_path::quick(u, r) ? "quick" : "slow";
            std::printf("%a %.3e %d %s\n", u, distance_from_midpoint(mpfr_atan, u), decided_at(u), path);
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "scanned %ld, within the widened allowance %ld\n", scanned, failed);
    return 0;
}
