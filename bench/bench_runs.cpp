// Whole runs of the default problems, the built-in functions against the
// same problems as numopt's expressions: the same driver, start, tolerance
// and observer on both sides, so that the difference is the evaluation of
// W, Pr_V and V alone.  Before a pair is timed, each side's run is made
// once and its end compared with the built-in's: the same point, the same
// value to the bit, the same counts, or the benchmark stops the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "methods/chords.h"
#include "methods/search.h"
#include "numopt/options.h"
#include "numopt/setup.h"

namespace {

double least_of(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

bool same_bits(ext a, ext b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

bool same_bits(single a, single b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

[[noreturn]] void unequal(const char* what)
{
    std::fprintf(stderr, "%s: the run's end differs from the built-in's\n", what);
    std::abort();
}

settings parsed(std::vector<const char*> argv)
{
    settings s;
    std::string error;
    if (!parse_arguments(static_cast<int>(argv.size()), argv.data(), s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return s;
}

// ---------------------------------------------------------------- search

// The end of the last search, kept by the observer both sides share.
struct search_end {
    single p[2] = {0.0f, 0.0f};
    ext W = ext(0.0);
    fit_counts counts;
    fit_stop why = fit_stop::tolerance;
};
search_end last_search;

void on_search(const fit_event& e)
{
    if (e.kind != fit_event::end)
        return;
    last_search.p[0] = e.p[0];
    last_search.p[1] = e.p[1];
    last_search.W = e.W_at;
    last_search.counts = e.counts;
    last_search.why = e.why;
}

const single fit_start[2] = {2.1f, -0.4f};

void search(const objective& w)
{
    Poisk(w, fit_start, 0.1f, 0.001f, no_limit, nullptr, on_search);
}

// numopt fit --model='sin(a*x^2)/(1+b*x)' on the built-in points.  With
// `noted`, the fault note's places are set as the console sets them: the
// node of the model and the data point being evaluated.
struct fit_problem {
    settings s = parsed({"numopt", "fit", "--model=sin(a*x^2)/(1+b*x)"});
    fit_setup f;
    volatile std::size_t node = 0, point = 0;
    explicit fit_problem(bool noted)
    {
        std::string error;
        if (!setup_fit(s, f, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        if (noted) {
            s.program.at = &node;
            f.data.at = &point;
        }
    }
};

const search_end& builtin_search_end()
{
    static const search_end e = [] {
        search(fitab_objective(builtin_data));
        return last_search;
    }();
    return e;
}

void check_search(const objective& w, const char* what)
{
    const search_end& ref = builtin_search_end();
    last_search = search_end();
    search(w);
    const search_end& e = last_search;
    if (!same_bits(e.p[0], ref.p[0]) || !same_bits(e.p[1], ref.p[1]) || !same_bits(e.W, ref.W) ||
        e.counts.evaluations != ref.counts.evaluations || e.counts.passes != ref.counts.passes ||
        e.counts.steps != ref.counts.steps || e.counts.halvings != ref.counts.halvings || e.why != ref.why)
        unequal(what);
}

void time_search(benchmark::State& state, const objective& w, const char* what)
{
    check_search(w, what);
    for (auto _ : state)
        search(w);
    state.counters["evaluations"] = static_cast<double>(last_search.counts.evaluations);
}

void BM_search_builtin(benchmark::State& state)
{
    time_search(state, fitab_objective(builtin_data), "BM_search_builtin");
}
BENCHMARK(BM_search_builtin)->ComputeStatistics("min", least_of);

// W over the model as an expression, every evaluation computed, no note:
// the evaluator against fitab's W.
void BM_search_expression(benchmark::State& state)
{
    static fit_problem P(false);
    time_search(state, P.f.memo.w, "BM_search_expression");
}
BENCHMARK(BM_search_expression)->ComputeStatistics("min", least_of);

// numopt's own objective as its console runs it: the note set, and W at a
// point evaluated before taken from memory.
void BM_search_numopt(benchmark::State& state)
{
    static fit_problem P(true);
    time_search(state, P.f.w, "BM_search_numopt");
}
BENCHMARK(BM_search_numopt)->ComputeStatistics("min", least_of);

// ---------------------------------------------------------------- chords

struct chord_end {
    single L = 0.0f;
    ext P = ext(0.0), V = ext(0.0);
    bool has_V = false;
    std::uint64_t chords = 0, evaluations = 0;
    chord_stop why = chord_stop::tolerance;
};
chord_end last_chords;

void on_chords(const chord_event& e)
{
    if (e.kind != chord_event::end)
        return;
    last_chords.L = e.L12;
    last_chords.P = e.P11;
    last_chords.V = e.V12;
    last_chords.has_V = e.has_V12;
    last_chords.chords = e.number;
    last_chords.evaluations = e.evaluations;
    last_chords.why = e.why;
}

void chords(chord_function Pr_V, chord_function V)
{
    Hord(Pr_V, V, 0.0f, 6.0f, 0.001f, fixed_end::left, no_chord_limit, on_chords);
}

// numopt chord with chordroot's cubic as its two expressions; `noted` as
// for the fit.
struct chord_problem {
    settings s = parsed({"numopt", "chord", "--function=0.09375*L*L + (1.36125 - 0.825*L)",
                         "--value=1.36125*L - 0.4125*L*L + 0.03125*L*L*L"});
    chord_function Pr_V{}, V{};
    volatile std::size_t node = 0;
    explicit chord_problem(bool noted)
    {
        setup_chord(s, Pr_V, V);
        if (noted)
            s.function.at = s.value.at = &node;
    }
};

const chord_end& builtin_chord_end()
{
    static const chord_end e = [] {
        chords(Pr_V_of(builtin_cubic), V_of(builtin_cubic));
        return last_chords;
    }();
    return e;
}

void time_chords(benchmark::State& state, chord_function Pr_V, chord_function V, const char* what)
{
    const chord_end& ref = builtin_chord_end();
    last_chords = chord_end();
    chords(Pr_V, V);
    const chord_end& e = last_chords;
    if (!same_bits(e.L, ref.L) || !same_bits(e.P, ref.P) || !same_bits(e.V, ref.V) || e.has_V != ref.has_V ||
        e.chords != ref.chords || e.evaluations != ref.evaluations || e.why != ref.why)
        unequal(what);
    for (auto _ : state)
        chords(Pr_V, V);
    state.counters["evaluations"] = static_cast<double>(last_chords.evaluations);
}

void BM_chords_builtin(benchmark::State& state)
{
    time_chords(state, Pr_V_of(builtin_cubic), V_of(builtin_cubic), "BM_chords_builtin");
}
BENCHMARK(BM_chords_builtin)->ComputeStatistics("min", least_of);

void BM_chords_expression(benchmark::State& state)
{
    static chord_problem P(false);
    time_chords(state, P.Pr_V, P.V, "BM_chords_expression");
}
BENCHMARK(BM_chords_expression)->ComputeStatistics("min", least_of);

// As numopt's console runs them: each step that may fault notes its node.
void BM_chords_numopt(benchmark::State& state)
{
    static chord_problem P(true);
    time_chords(state, P.Pr_V, P.V, "BM_chords_numopt");
}
BENCHMARK(BM_chords_numopt)->ComputeStatistics("min", least_of);

} // namespace

int main(int argc, char** argv)
{
    fpu_start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
