#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"

extern long lines_reported;

namespace {

// On a machine shared with other work the least time of the repetitions is
// the steadiest figure: interference only ever adds.
double least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}


void BM_W(benchmark::State& state)
{
    single a = 2.1f, b = -0.4f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W(a, b));
    }
}
BENCHMARK(BM_W)->ComputeStatistics("min", least);

void BM_Pr_V(benchmark::State& state)
{
    single L = 2.2014153f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(Pr_V(L));
    }
}
BENCHMARK(BM_Pr_V)->ComputeStatistics("min", least);

void BM_fitab_search(benchmark::State& state)
{
    for (auto _ : state)
        Poisk(2.1f, -0.4f, 0.1f, 0.001f);
    benchmark::DoNotOptimize(lines_reported);
}
BENCHMARK(BM_fitab_search)->ComputeStatistics("min", least);

void BM_chordroot_run(benchmark::State& state)
{
    for (auto _ : state)
        Hord(0.0f, 6.0f, 0.001f);
    benchmark::DoNotOptimize(lines_reported);
}
BENCHMARK(BM_chordroot_run)->ComputeStatistics("min", least);

} // namespace

int main(int argc, char** argv)
{
    fpu_start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
