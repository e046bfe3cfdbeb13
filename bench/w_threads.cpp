// W alone on n threads, in the process: fitab's model over fresh random
// points, evaluated at distinct points of the search's kind one after
// another, as numopt's run evaluates them, without the reading, the start
// or the search around it.  The thread count is fixed for a process
// (threads_start), so bench/threads runs this once per count, alternated.
//
//   w_threads THREADS [POINTS=1000000] [EVALUATIONS=60]
//
// Prints the median and the least milliseconds a W, and W's bits at the
// last point (the same at every thread count).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/mixed.h"
#include "methods/search.h"
#include "methods/terms.h"
#include "numopt/setup.h"
#include "real/real.h"

namespace {

using bench::mixed;
using bench::uniform;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: w_threads THREADS [POINTS] [EVALUATIONS]\n");
        return 2;
    }
    const unsigned threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    const std::size_t n = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const int evaluations = argc > 3 ? std::atoi(argv[3]) : 60;
    if (threads < 1 || n < 1 || evaluations < 1) {
        std::fprintf(stderr, "w_threads: THREADS, POINTS and EVALUATIONS are at least 1\n");
        return 2;
    }
    std::vector<double> x(n), X(n), y(n);
    std::uint64_t s = 20261226;
    for (std::size_t i = 0; i < n; i++) {
        x[i] = uniform(s);
        X[i] = x[i] * x[i];  // for timing only: not the double nearest the exact square
        y[i] = 1.2 * uniform(s);
    }
    const fit_data data{n, x.data(), X.data(), y.data()};
    const model m{&data, builtin_f, &data, nullptr, threaded_W};
    threads_start(threads, n);
    std::vector<double> ms;
    ext w = 0.0;
    for (int k = 0; k < evaluations; k++) {
        // A step of the search's size about its start: a new point each time.
        const single p[2] = {single(2.1f + 0.001f * float(k)), single(-0.4f + 0.0005f * float(k))};
        const auto t0 = std::chrono::steady_clock::now();
        w = threaded_W(m, p);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    const ext_bits b = bits(w);
    std::printf("threads %u (in use %u), %zu points, %d evaluations: median %.3f ms, least %.3f ms a W; W %04x:%016llx\n",
                threads, threads_in_use(), n, evaluations, ms[ms.size() / 2], ms[0], unsigned(b.sign_exponent),
                static_cast<unsigned long long>(b.significand));
    return 0;
}
