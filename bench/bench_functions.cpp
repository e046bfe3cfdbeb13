#include <benchmark/benchmark.h>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"

extern long lines_reported;

namespace {

void BM_W(benchmark::State& state)
{
    single a = 2.1f, b = -0.4f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W(a, b));
    }
}
BENCHMARK(BM_W);

void BM_Pr_V(benchmark::State& state)
{
    single L = 2.2014153f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(Pr_V(L));
    }
}
BENCHMARK(BM_Pr_V);

void BM_fitab_search(benchmark::State& state)
{
    for (auto _ : state)
        Poisk(2.1f, -0.4f, 0.1f, 0.001f);
    benchmark::DoNotOptimize(lines_reported);
}
BENCHMARK(BM_fitab_search);

void BM_chordroot_run(benchmark::State& state)
{
    for (auto _ : state)
        Hord(0.0f, 6.0f, 0.001f);
    benchmark::DoNotOptimize(lines_reported);
}
BENCHMARK(BM_chordroot_run);

} // namespace

int main(int argc, char** argv)
{
    fpu_start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
