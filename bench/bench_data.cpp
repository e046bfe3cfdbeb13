// W on data that does not repeat.  fitab's four points, evaluated again
// and again, let a branch predictor learn every branch of the sine and of
// the software real; real data do not.  Here W runs over a window of four
// points that moves through 10^5 random ones, and over all of them at
// once, beside the four repeated points: ns per point in each case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/mixed.h"
#include "fitab/fitab.h"

namespace {

double least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

using bench::mixed;
using bench::uniform;

struct fresh_points {
    std::vector<double> x, X, y;
    explicit fresh_points(std::size_t n) : x(n), X(n), y(n)
    {
        std::uint64_t s = 20261225;
        for (std::size_t i = 0; i < n; i++) {
            x[i] = uniform(s);
            // For timing only: the square in double arithmetic, not the
            // double nearest the exact square that the reader keeps.
            X[i] = x[i] * x[i];
            y[i] = 1.5 * uniform(s);
        }
    }
};

constexpr std::size_t fresh_count = 100000;
const fresh_points fresh(fresh_count);

constexpr std::size_t window = 4;

void BM_W_points_repeated(benchmark::State& state)
{
    single a = 2.1f, b = -0.4f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W(builtin_data, a, b));
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations() * window), benchmark::Counter::kIsRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_W_points_repeated)->ComputeStatistics("min", least);

// Four fresh points a call: the window steps on by four.
void BM_W_points_window(benchmark::State& state)
{
    single a = 2.1f, b = -0.4f;
    std::size_t i = 0;
    for (auto _ : state) {
        fit_data data{window, &fresh.x[i], &fresh.X[i], &fresh.y[i]};
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W(data, a, b));
        i += window;
        if (i + window > fresh_count)
            i = 0;
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations() * window), benchmark::Counter::kIsRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_W_points_window)->ComputeStatistics("min", least);

// One W over all 10^5 points.
void BM_W_points_all(benchmark::State& state)
{
    single a = 2.1f, b = -0.4f;
    fit_data data{fresh_count, fresh.x.data(), fresh.X.data(), fresh.y.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W(data, a, b));
    }
    state.counters["ns_per_point"] =
        benchmark::Counter(double(state.iterations() * fresh_count), benchmark::Counter::kIsRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_W_points_all)->ComputeStatistics("min", least)->Unit(benchmark::kMillisecond);

} // namespace
