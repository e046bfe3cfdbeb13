// The built-in problems as expressions, beside BM_W and BM_Pr_V: the cost
// of the compiled program over its register file against the code written
// by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "methods/expression.h"

namespace {

double least_of(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// W as numopt sums it for a model: the residual rounded to double, its
// square in extended, added in data order.
struct model_W {
    expr::program p;
    std::vector<double> C;
    std::size_t per = 0;
    model_W()
    {
        expr::names nm;
        nm.data = "x";
        nm.parameters = {"a", "b"};
        expr::error e;
        if (!expr::compile("sin(a*x^2)/(1+b*x)", nm, p, e))
            std::abort();
        per = expr::constant_count(p);
        C.resize(4 * per);
        const char* xs[4] = {"0.2", "0.4", "0.7", "0.9"};
        for (int i = 0; i < 4; i++) {
            number::exact x;
            std::string s = xs[i], what;
            number::read(s.data(), s.data() + s.size(), x);
            if (!expr::constants_at(p, x, C.data() + i * per, what))
                std::abort();
        }
    }
    ext operator()(single a, single b) const
    {
        const single q[2] = {a, b};
        ext S = 0.0;
        for (std::size_t i = 0; i < 4; i++) {
            double r = to_double(builtin_data.y[i] - expr::evaluate(p, q, C.data() + i * per, 0.0f));
            S = S + ext(r) * ext(r);
        }
        return S;
    }
};

void BM_W_expression(benchmark::State& state)
{
    static const model_W W_of;
    single a = 2.1f, b = -0.4f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(W_of(a, b));
    }
}
BENCHMARK(BM_W_expression)->ComputeStatistics("min", least_of);

// BM_Pr_V's argument and call: one out-of-line call a value.  The noted
// form stores the node of each step that may fault, as numopt's chords do
// for their fault note.
void Pr_V_expression(benchmark::State& state, bool noted)
{
    expr::names nm;
    nm.variable = "L";
    expr::program p;
    expr::error e;
    if (!expr::compile("0.09375*L*L + (1.36125 - 0.825*L)", nm, p, e))
        std::abort();
    static volatile std::size_t node = 0;
    if (noted)
        p.at = &node;
    single L = 2.2014153f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(L);
        benchmark::DoNotOptimize(expr::evaluate(p, nullptr, nullptr, L));
    }
}

void BM_Pr_V_expression(benchmark::State& state)
{
    Pr_V_expression(state, false);
}
BENCHMARK(BM_Pr_V_expression)->ComputeStatistics("min", least_of);

void BM_Pr_V_expression_noted(benchmark::State& state)
{
    Pr_V_expression(state, true);
}
BENCHMARK(BM_Pr_V_expression_noted)->ComputeStatistics("min", least_of);

} // namespace
