// The computation of both default runs as a WebAssembly command, timed
// inside it, without output (the benchmarks' silent report line): the
// least time per run of `repetitions` batches of `runs` runs, in ns, the
// figure that bench/run gives for the native programs.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "real/real.h"

extern long lines_reported;

namespace {

template <class F>
double least_ns(F run, int runs, int repetitions)
{
    double best = 1e300;
    for (int r = 0; r < repetitions; r++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; i++)
            run();
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / runs;
        if (ns < best)
            best = ns;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 10;
    fpu_start();
    double fit = least_ns([] { Poisk(2.1f, -0.4f, 0.1f, 0.001f); }, runs, repetitions);
    double chord = least_ns([] { Hord(0.0f, 6.0f, 0.001f); }, runs, repetitions);
    std::printf("fitab_search %.0f ns\nchordroot_run %.0f ns\nlines %ld\n", fit, chord, lines_reported);
    return 0;
}
