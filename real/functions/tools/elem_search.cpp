// elem_search: the search for the hardest arguments of exp_ext and log_ext,
// whose results are the tables exp_hardest.inc and log_hardest.inc beside
// it (the tests check every entry).  Runs of 2^20 consecutive doubles from
// seeded random starts; an argument is kept where the quick path's rounding
// test fails with its error allowance widened 2^W times (-w W; 16 for the
// exponential, whose allowance is 2^-90 of a result in [1, 2), so that one
// in about 2^10 is kept; 40 for the logarithm, whose allowance is absolute,
// 2^-111, and so far below half a unit for most results).  Each kept
// argument is measured with MPFR, and a line printed: u, its result's
// distance from the nearest midpoint in units in the last place of the
// extended result, the width in words at which the slow path decided it,
// and "slow" where the function itself leaves it to the slow path ("quick"
// otherwise).  The count of doubles scanned, of those kept and of those
// the quick path itself left to the slow path go to stderr.
//
// Built on request, not by default nor by ctest (it needs MPFR):
//   cmake --build --preset gcc-O3 --target elem_search
//   build/gcc-O3/tests/elem_search -f exp|log [-w W] SEED RUNS [LOW HIGH]
// With LOW and HIGH the starts are uniform in [LOW, HIGH]; without them
// the starts have random bits: for the exponential every binade from
// 2^-70 to 2^13 with either sign (below 11354 in magnitude), for the
// logarithm every positive double, subnormals included.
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

bool is_exp = true;

// Whether u is an argument the quick path takes at all.
bool in_range(double u)
{
    if (is_exp)
        return std::fabs(u) >= 0x1p-70 && std::fabs(u) < 11354.0;
    return std::isfinite(u) && u > 0 && u != 1.0;
}

bool quick(double u, ext_bits& r, int widen)
{
    return is_exp ? exp_path::quick(u, r, widen) : log_path::quick(u, r, widen);
}

// The width at which the slow path first vouches for its result, 0 when
// none does.
int slow_width(double u)
{
    for (int words : {4, 8, 16}) {
        ext_bits r;
        bool overflow = false;
        if (is_exp ? exp_path::slow_at(u, words, r, overflow) : log_path::slow_at(u, words, r))
            return words;
    }
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: elem_search -f exp|log [-w W] SEED RUNS [LOW HIGH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "-f") != 0)
        return usage();
    if (std::strcmp(argv[2], "log") == 0)
        is_exp = false;
    else if (std::strcmp(argv[2], "exp") != 0) {
        std::fprintf(stderr, "elem_search: -f %s: not exp or log\n", argv[2]);
        return 2;
    }
    int widen = is_exp ? 16 : 40;
    argc -= 2;
    argv += 2;
    if (argc > 2 && std::strcmp(argv[1], "-w") == 0) {
        widen = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc != 3 && argc != 5)
        return usage();
    std::mt19937_64 g(std::strtoull(argv[1], nullptr, 10));
    long runs = std::atol(argv[2]);
    const long run_length = 1 << 20;
    std::uniform_real_distribution<double> start(argc == 5 ? std::atof(argv[3]) : 0, argc == 5 ? std::atof(argv[4]) : 1);
    long scanned = 0, kept = 0, slow = 0;
    for (long i = 0; i < runs; i++) {
        std::uint64_t b;
        if (argc == 5) {
            double u = start(g);
            std::memcpy(&b, &u, sizeof b);
        } else if (is_exp) {
            do
                b = g() & 0x40cfffffffffffffu;  // below 2^14, either sign
            while ((b & 0x7fffffffffffffffu) < 0x3b90000000000000u);  // 2^-70
        } else {
            b = g() & 0x7fefffffffffffffu;
        }
        for (long k = 0; k < run_length; k++, b++) {
            double u;
            std::memcpy(&u, &b, sizeof u);
            if (!in_range(u))
                break;
            scanned++;
            ext_bits r;
            if (quick(u, r, widen))
                continue;
            kept++;
            bool decided = quick(u, r, 0);
            slow += !decided;
            std::printf("%a %.3e %d %s\n", u, distance_from_midpoint(is_exp ? mpfr_exp : mpfr_log, u), slow_width(u), decided ? "quick" : "slow");
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "scanned %ld, within the widened allowance %ld, left to the slow path %ld\n", scanned, kept, slow);
    return 0;
}
