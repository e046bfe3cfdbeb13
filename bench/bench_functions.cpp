#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "real/functions/elem_path.h"
#include "real/sine/sine_path.h"

extern long lines_reported;

// The benchmark is linked with --wrap for sin_ext: fitab's calls come here,
// and while `recording` is set their arguments are kept.
static bool recording = false;
static std::vector<double> fitab_arguments;
extern "C" ext __real__Z7sin_extd(double u);
extern "C" ext __wrap__Z7sin_extd(double u)
{
    if (recording)
        fitab_arguments.push_back(u);
    return __real__Z7sin_extd(u);
}

namespace {

std::vector<double> uniform_arguments()
{
    std::mt19937_64 g(8);
    std::uniform_real_distribution<double> d(0.0, 8.0);
    std::vector<double> v(4096);
    for (double& u : v)
        u = d(g);
    return v;
}

const std::vector<double> uniform = uniform_arguments();

// One call per iteration, cycling through the arguments.
template <class F>
void sine_over(benchmark::State& state, const std::vector<double>& args, F f)
{
    std::size_t i = 0, n = args.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i]));
        if (++i == n)
            i = 0;
    }
}

// The extended sine, with the share of its arguments that the quick path
// leaves to the slow one (the calls cycle through them).
void ours(benchmark::State& state, const std::vector<double>& args)
{
    sine_over(state, args, __real__Z7sin_extd);
    std::size_t slow = 0;
    for (double u : args) {
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && std::isfinite(u) && !sine_path::quick(u, r);
    }
    state.counters["slow_path_rate"] = args.empty() ? 0.0 : double(slow) / double(args.size());
}

long double libm(double u) { return sinl(u); }

void BM_sin_ext_fitab(benchmark::State& state) { ours(state, fitab_arguments); }
void BM_sinl_fitab(benchmark::State& state) { sine_over(state, fitab_arguments, libm); }
void BM_sin_ext_uniform_0_8(benchmark::State& state) { ours(state, uniform); }
void BM_sinl_uniform_0_8(benchmark::State& state) { sine_over(state, uniform, libm); }
BENCHMARK(BM_sin_ext_fitab);
BENCHMARK(BM_sinl_fitab);
BENCHMARK(BM_sin_ext_uniform_0_8);
BENCHMARK(BM_sinl_uniform_0_8);

// The cosine and the tangent beside cosl and tanl, over [0, 8] and over the
// hardest arguments their searches found (each nearer a midpoint than
// 2^-27 units in the last place: all of them left to the slow path), with
// the share that the quick path leaves to the slow one.
const double cos_hardest[] = {
#include "cos_hardest.inc"
};
const double tan_hardest[] = {
#include "tan_hardest.inc"
};
const std::vector<double> cos_hard(std::begin(cos_hardest), std::end(cos_hardest));
const std::vector<double> tan_hard(std::begin(tan_hardest), std::end(tan_hardest));

void trig_ours(benchmark::State& state, const std::vector<double>& args, ext (*f)(double),
               bool (*quick)(double, ext_bits&, int))
{
    sine_over(state, args, f);
    std::size_t slow = 0;
    for (double u : args) {
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && std::isfinite(u) && !quick(u, r, 0);
    }
    state.counters["slow_path_rate"] = args.empty() ? 0.0 : double(slow) / double(args.size());
}

long double libm_cos(double u) { return cosl(u); }
long double libm_tan(double u) { return tanl(u); }

void BM_cos_ext_uniform_0_8(benchmark::State& state) { trig_ours(state, uniform, cos_ext, cos_path::quick); }
void BM_cosl_uniform_0_8(benchmark::State& state) { sine_over(state, uniform, libm_cos); }
void BM_cos_ext_hard(benchmark::State& state) { trig_ours(state, cos_hard, cos_ext, cos_path::quick); }
void BM_cosl_hard(benchmark::State& state) { sine_over(state, cos_hard, libm_cos); }
void BM_tan_ext_uniform_0_8(benchmark::State& state) { trig_ours(state, uniform, tan_ext, tan_path::quick); }
void BM_tanl_uniform_0_8(benchmark::State& state) { sine_over(state, uniform, libm_tan); }
void BM_tan_ext_hard(benchmark::State& state) { trig_ours(state, tan_hard, tan_ext, tan_path::quick); }
void BM_tanl_hard(benchmark::State& state) { sine_over(state, tan_hard, libm_tan); }
BENCHMARK(BM_cos_ext_uniform_0_8);
BENCHMARK(BM_cosl_uniform_0_8);
BENCHMARK(BM_cos_ext_hard);
BENCHMARK(BM_cosl_hard);
BENCHMARK(BM_tan_ext_uniform_0_8);
BENCHMARK(BM_tanl_uniform_0_8);
BENCHMARK(BM_tan_ext_hard);
BENCHMARK(BM_tanl_hard);

// Positive doubles of every binade, from uniform random bits: 4096 of
// them, which the calls cycle through (so that the branch predictor comes
// to know them), or 2^20, fresh to it at each call.
std::vector<double> positive_arguments(std::size_t n = 4096)
{
    std::mt19937_64 g(9);
    std::vector<double> v;
    while (v.size() < n) {
        std::uint64_t b = g() >> 1;
        double u;
        std::memcpy(&u, &b, sizeof u);
        if (std::isfinite(u))
            v.push_back(u);
    }
    return v;
}

const std::vector<double> positive = positive_arguments();
const std::vector<double> positive_fresh = positive_arguments(std::size_t(1) << 20);

void BM_sqrt_ext_positive(benchmark::State& state) { sine_over(state, positive, sqrt_ext); }
void BM_sqrtl_positive(benchmark::State& state)
{
    sine_over(state, positive, [](double u) { return sqrtl(u); });
}
void BM_sqrt_ext_fresh(benchmark::State& state) { sine_over(state, positive_fresh, sqrt_ext); }
void BM_sqrtl_fresh(benchmark::State& state)
{
    sine_over(state, positive_fresh, [](double u) { return sqrtl(u); });
}
BENCHMARK(BM_sqrt_ext_positive);
BENCHMARK(BM_sqrtl_positive);
BENCHMARK(BM_sqrt_ext_fresh);
BENCHMARK(BM_sqrtl_fresh);

// The exponential on [-20, 20] and over the whole finite range, with the
// share of its arguments that the quick path leaves to the slow one.
std::vector<double> exp_arguments(double lo, double hi)
{
    std::mt19937_64 g(10);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(4096);
    for (double& u : v)
        u = d(g);
    return v;
}

const std::vector<double> exp_small = exp_arguments(-20.0, 20.0), exp_whole = exp_arguments(-11350.0, 11350.0);

void exp_ours(benchmark::State& state, const std::vector<double>& args)
{
    sine_over(state, args, exp_ext);
    std::size_t slow = 0;
    for (double u : args) {
        ext_bits r;
        slow += !exp_path::quick(u, r);
    }
    state.counters["slow_path_rate"] = double(slow) / double(args.size());
}

long double libm_exp(double u) { return expl(u); }

void BM_exp_ext_small(benchmark::State& state) { exp_ours(state, exp_small); }
void BM_expl_small(benchmark::State& state) { sine_over(state, exp_small, libm_exp); }
void BM_exp_ext_whole(benchmark::State& state) { exp_ours(state, exp_whole); }
void BM_expl_whole(benchmark::State& state) { sine_over(state, exp_whole, libm_exp); }
BENCHMARK(BM_exp_ext_small);
BENCHMARK(BM_expl_small);
BENCHMARK(BM_exp_ext_whole);
BENCHMARK(BM_expl_whole);

// The logarithm on (0, 4] and over every binade, with the shares its first
// stage sends on to the quick path and that reach the slow path.
std::vector<double> log_arguments()
{
    std::mt19937_64 g(11);
    std::uniform_real_distribution<double> d(0.0, 4.0);
    std::vector<double> v(4096);
    for (double& u : v)
        do
            u = d(g);
        while (u == 0.0);
    return v;
}

const std::vector<double> log_small = log_arguments();

void log_ours(benchmark::State& state, const std::vector<double>& args)
{
    sine_over(state, args, log_ext);
    std::size_t on = 0, slow = 0;
    for (double u : args) {
        ext_bits r;
        if (!log_path::first(u, r)) {
            on++;
            slow += !log_path::quick(u, r);
        }
    }
    state.counters["quick_path_rate"] = double(on) / double(args.size());
    state.counters["slow_path_rate"] = double(slow) / double(args.size());
}

long double libm_log(double u) { return logl(u); }

void BM_log_ext_0_4(benchmark::State& state) { log_ours(state, log_small); }
void BM_logl_0_4(benchmark::State& state) { sine_over(state, log_small, libm_log); }
void BM_log_ext_positive(benchmark::State& state) { log_ours(state, positive); }
void BM_logl_positive(benchmark::State& state) { sine_over(state, positive, libm_log); }
void BM_log_ext_fresh(benchmark::State& state) { log_ours(state, positive_fresh); }
void BM_logl_fresh(benchmark::State& state) { sine_over(state, positive_fresh, libm_log); }
BENCHMARK(BM_log_ext_0_4);
BENCHMARK(BM_logl_0_4);
BENCHMARK(BM_log_ext_positive);
BENCHMARK(BM_logl_positive);
BENCHMARK(BM_log_ext_fresh);
BENCHMARK(BM_logl_fresh);

// x^y for x in (0, 10] with y in [-20, 20], and for x of every binade with
// y such that x^y spreads over the whole extended range; the slow-path
// share counts the calls that neither the exact cases nor the quick path
// decide.
struct pow_case {
    double x, y;
};

std::vector<pow_case> pow_arguments(bool whole)
{
    std::mt19937_64 g(12);
    std::uniform_real_distribution<double> base(0.0, 10.0), expo(-20.0, 20.0), log_result(-11000.0, 11000.0);
    std::vector<pow_case> v;
    while (v.size() < 4096) {
        double x = whole ? positive[v.size()] : base(g);
        if (x == 0.0 || x == 1.0)
            continue;
        v.push_back({x, whole ? log_result(g) / std::log(x) : expo(g)});
    }
    return v;
}

const std::vector<pow_case> pow_small = pow_arguments(false), pow_whole = pow_arguments(true);

template <class F>
void pow_over(benchmark::State& state, const std::vector<pow_case>& args, F f)
{
    std::size_t i = 0, n = args.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(args[i].x, args[i].y));
        if (++i == n)
            i = 0;
    }
}

void pow_ours(benchmark::State& state, const std::vector<pow_case>& args)
{
    pow_over(state, args, pow_ext);
    std::size_t slow = 0;
    for (const pow_case& c : args) {
        ext_bits r;
        bool overflow;
        slow += !pow_path::exact(c.x, c.y, r, overflow) && !pow_path::quick(c.x, c.y, r, overflow);
    }
    state.counters["slow_path_rate"] = double(slow) / double(args.size());
}

long double libm_pow(double x, double y) { return powl(x, y); }

void BM_pow_ext_small(benchmark::State& state) { pow_ours(state, pow_small); }
void BM_powl_small(benchmark::State& state) { pow_over(state, pow_small, libm_pow); }
void BM_pow_ext_whole(benchmark::State& state) { pow_ours(state, pow_whole); }
void BM_powl_whole(benchmark::State& state) { pow_over(state, pow_whole, libm_pow); }
// The 40 pairs nearest a midpoint that pow_search found, all of them left
// to the general path.
std::vector<pow_case> pow_hardest_cases()
{
    const pow_case v[] = {
#include "pow_hardest.inc"
    };
    return std::vector<pow_case>(std::begin(v), std::end(v));
}
const std::vector<pow_case> pow_hard = pow_hardest_cases();

void BM_pow_ext_hard(benchmark::State& state) { pow_ours(state, pow_hard); }
void BM_powl_hard(benchmark::State& state) { pow_over(state, pow_hard, libm_pow); }
BENCHMARK(BM_pow_ext_small);
BENCHMARK(BM_powl_small);
BENCHMARK(BM_pow_ext_whole);
BENCHMARK(BM_powl_whole);
BENCHMARK(BM_pow_ext_hard);
BENCHMARK(BM_powl_hard);

// The arctangent on [-4, 4], over every binade, and at the arguments the
// search found nearest a midpoint, with its slow-path share.
const double atan_hardest[] = {
#include "atan_hardest.inc"
};

std::vector<double> atan_arguments()
{
    std::mt19937_64 g(12);
    std::uniform_real_distribution<double> d(-4.0, 4.0);
    std::vector<double> v(4096);
    for (double& u : v)
        u = d(g);
    return v;
}

const std::vector<double> atan_small = atan_arguments(), atan_hard(std::begin(atan_hardest), std::end(atan_hardest));

void atan_ours(benchmark::State& state, const std::vector<double>& args)
{
    sine_over(state, args, atan_ext);
    std::size_t slow = 0;
    for (double u : args) {
        ext_bits r;
        slow += std::fabs(u) >= 0x1p-32 && std::isfinite(u) && !atan_path::quick(u, r);
    }
    state.counters["slow_path_rate"] = double(slow) / double(args.size());
}

long double libm_atan(double u) { return atanl(u); }

void BM_atan_ext_m4_4(benchmark::State& state) { atan_ours(state, atan_small); }
void BM_atanl_m4_4(benchmark::State& state) { sine_over(state, atan_small, libm_atan); }
void BM_atan_ext_positive(benchmark::State& state) { atan_ours(state, positive); }
void BM_atanl_positive(benchmark::State& state) { sine_over(state, positive, libm_atan); }
void BM_atan_ext_hard(benchmark::State& state) { atan_ours(state, atan_hard); }
void BM_atanl_hard(benchmark::State& state) { sine_over(state, atan_hard, libm_atan); }
BENCHMARK(BM_atan_ext_m4_4);
BENCHMARK(BM_atanl_m4_4);
BENCHMARK(BM_atan_ext_positive);
BENCHMARK(BM_atanl_positive);
BENCHMARK(BM_atan_ext_hard);
BENCHMARK(BM_atanl_hard);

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
    recording = true;
    Poisk(2.1f, -0.4f, 0.1f, 0.001f);
    recording = false;
    if (fitab_arguments.size() != 772) {
        std::fprintf(stderr, "fitab's run made %zu sines, not 772\n", fitab_arguments.size());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
