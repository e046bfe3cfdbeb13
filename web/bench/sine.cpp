// The sine's quick path alone, in both of its forms, as a WebAssembly
// command: the 64-bit words that the other targets take and the 32-bit
// limbs that WebAssembly and the 32-bit targets ship, and sin_ext itself, over fitab's range
// ([0.08, 2.6]) and over [0, 8].  The three take turns within each of
// `rounds` rounds (each the least of 3 batches of 4096 calls); printed:
// each one's median ns a call over the rounds, with the least and the
// greatest, and the ratio limbs / words taken round by round.
//   node web/bench/sine.mjs build/web   (or any WASI host; natively too)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "real/real.h"
#include "real/sine/sine_path.h"

namespace {

volatile unsigned sink;

template <class F>
double least_ns(const std::vector<double>& args, F f)
{
    double best = 1e300;
    for (int r = 0; r < 3; r++) {
        auto t0 = std::chrono::steady_clock::now();
        unsigned acc = 0;
        for (double u : args)
            acc += f(u);
        auto t1 = std::chrono::steady_clock::now();
        sink = acc;
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / double(args.size()));
    }
    return best;
}

unsigned quick(bool limbs, double u)
{
    ext_bits r{};
    return sine_path::quick_in(limbs, u, r) + static_cast<unsigned>(r.significand);
}

unsigned whole(double u)
{
    return static_cast<unsigned>(bits(sin_ext(u)).significand);
}

struct spread {
    std::vector<double> v;
    void print(const char* name)
    {
        std::sort(v.begin(), v.end());
        std::printf("  %-22s %8.1f (%.1f-%.1f)\n", name, v[v.size() / 2], v.front(), v.back());
    }
};

void run(const char* range, double lo, double hi, int rounds)
{
    std::mt19937_64 g(20261226);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> args(4096);
    for (double& u : args)
        u = d(g);
    spread words, limbs, ext, ratio;
    for (int i = 0; i < rounds; i++) {
        double w, l, s;
        if (i % 2) {
            l = least_ns(args, [](double u) { return quick(true, u); });
            w = least_ns(args, [](double u) { return quick(false, u); });
            s = least_ns(args, whole);
        } else {
            s = least_ns(args, whole);
            w = least_ns(args, [](double u) { return quick(false, u); });
            l = least_ns(args, [](double u) { return quick(true, u); });
        }
        words.v.push_back(w);
        limbs.v.push_back(l);
        ext.v.push_back(s);
        ratio.v.push_back(l / w);
    }
    std::printf("%s, ns a call, median of %d rounds (least-greatest):\n", range, rounds);
    words.print("quick, 64-bit words");
    limbs.print("quick, 32-bit limbs");
    ext.print("sin_ext as shipped");
    std::sort(ratio.v.begin(), ratio.v.end());
    std::printf("  limbs / words          %8.3f (%.3f-%.3f)\n", ratio.v[ratio.v.size() / 2], ratio.v.front(),
                ratio.v.back());
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1)
        rounds = 1;
    fpu_start();
    run("fitab's range [0.08, 2.6]", 0.08, 2.6, rounds);
    run("[0, 8]", 0.0, 8.0, rounds);
    return 0;
}
