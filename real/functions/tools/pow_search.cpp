// pow_search: the search for the hardest arguments of pow_ext, whose result
// is the table pow_hardest.inc beside it (the tests check every entry).
// A run holds one operand fixed and steps the other through 2^16
// consecutive doubles from a seeded random start; the runs take turns
// among four kinds of operands:
//   0. x in (0, 16), y uniform in [-24, 24];
//   1. x any positive double, y chosen so that x^y lies anywhere in the
//      extended range (log x^y uniform in [-11000, 11000]);
//   2. x in (0, 64) stepped, y a small integer or half of an odd one
//      (-40 .. 40), the powers most often asked for;
//   3. x within 2^20 units of 1 stepped, y huge (|y| up to 2^40).
// Kinds 0 and 1 step x in odd runs and y in even ones.  A pair is kept
// where the quick path's rounding test fails with its allowance widened
// 2^W times (-w W, 14 by default: the allowance is about 2^-90 of the
// result, so one pair in about 2^12 is kept).  Each kept pair is measured
// with MPFR and a line printed: x, y, the result's distance from the
// nearest midpoint in units in the last place of the extended result, the
// width in words at which the general path decided it, and "slow" where
// the function itself leaves it to the general path ("quick" otherwise).
// The counts of pairs scanned, kept and left to the general path go to
// stderr; a pair whose result is not normal is counted apart (the general
// path takes it by design) and not printed.
//
// Built on request, not by default nor by ctest (it needs MPFR):
//   cmake --build --preset gcc-O3 --target pow_search
//   build/gcc-O3/tests/pow_search [-w W] SEED RUNS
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

double of_bits(std::uint64_t b)
{
    double u;
    std::memcpy(&u, &b, sizeof u);
    return u;
}

std::uint64_t bits(double u)
{
    std::uint64_t b;
    std::memcpy(&b, &u, sizeof b);
    return b;
}

// The first width at which the general path vouches for its result, 0
// when none does.
int slow_width(double x, double y)
{
    for (int words : {2, 4, 8, 16}) {
        ext_bits r;
        bool overflow = false;
        if (pow_path::slow_at(x, y, words, r, overflow))
            return words;
    }
    return 0;
}

// x^y's distance from the nearest midpoint in units in the last place;
// normal is set when x^y lies in the extended format's normal range.
double pow_distance(double x, double y, bool& normal)
{
    mpfr_t a, b, s;
    mpfr_inits2(400, a, b, s, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    mpfr_pow(s, a, b, MPFR_RNDN);
    normal = mpfr_get_exp(s) >= -16381 && mpfr_get_exp(s) <= 16384;
    double d = distance_from_midpoint(s);
    mpfr_clears(a, b, s, static_cast<mpfr_ptr>(nullptr));
    return d;
}

int usage()
{
    std::fprintf(stderr, "usage: pow_search [-w W] SEED RUNS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int widen = 14;
    if (argc > 2 && std::strcmp(argv[1], "-w") == 0) {
        widen = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc != 3)
        return usage();
    std::mt19937_64 g(std::strtoull(argv[1], nullptr, 10));
    long runs = std::atol(argv[2]);
    const long run_length = 1 << 16;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long scanned = 0, kept = 0, slow = 0, outside = 0;
    for (long i = 0; i < runs; i++) {
        int kind = static_cast<int>(i % 4);
        bool step_x = kind >= 2 || (i / 4) % 2 == 1;
        double x = 0, y = 0;
        switch (kind) {
        case 0:
            x = 16 * unit(g);
            y = 48 * unit(g) - 24;
            break;
        case 1:
            do
                x = of_bits(g() & 0x7fefffffffffffffu);
            while (x == 0 || x == 1);
            y = (22000 * unit(g) - 11000) / std::log(x);
            break;
        case 2:
            x = 64 * unit(g);
            y = static_cast<double>(static_cast<long>(g() % 81) - 40);
            if (g() & 1)
                y += 0.5;
            break;
        default:
            x = of_bits(bits(1.0) + (g() % (std::uint64_t(1) << 21)) - (std::uint64_t(1) << 20));
            y = std::ldexp(unit(g) + 0.5, static_cast<int>(g() % 40)) * ((g() & 1) ? 1 : -1);
            break;
        }
        for (long k = 0; k < run_length; k++) {
            if (k) {
                if (step_x)
                    x = of_bits(bits(x) + 1);
                else
                    y = of_bits(bits(y) + 1);
            }
            if (!(x > 0) || !std::isfinite(x) || !std::isfinite(y))
                break;
            if (x == 1 || y == 0)  // 1 exactly, taken before either path
                continue;
            scanned++;
            ext_bits r;
            bool overflow = false;
            if (pow_path::exact(x, y, r, overflow) || pow_path::quick(x, y, r, overflow, widen))
                continue;
            // A result outside the normal range (beyond it, subnormal or
            // zero) goes to the general path by design, not as a hard case.
            bool normal;
            double d = pow_distance(x, y, normal);
            if (!normal) {
                outside++;
                continue;
            }
            kept++;
            bool decided = pow_path::quick(x, y, r, overflow, 0);
            slow += !decided;
            std::printf("%a %a %.3e %d %s\n", x, y, d, slow_width(x, y), decided ? "quick" : "slow");
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr,
                 "scanned %ld, results outside the normal range %ld, within the widened allowance %ld, left to "
                 "the general path %ld\n",
                 scanned, outside, kept, slow);
    return 0;
}
