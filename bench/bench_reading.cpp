// numopt's data reader on 10^5 fresh lines of two shapes: short decimals
// as a person or a spreadsheet writes them ("0.123456 1.5"), and the 19
// significant digits of numpy's %.18e.  ns per line, the file held in
// memory, so that only the splitting and the exact conversions count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/mixed.h"
#include "numopt/data.h"

namespace {

using bench::mixed;

constexpr int lines = 100000;

std::string file_of(bool long_form)
{
    std::uint64_t s = 20261225;
    std::string text;
    char b[128];
    for (int i = 0; i < lines; i++) {
        std::uint64_t u = mixed(s), v = mixed(s);
        if (long_form)
            std::snprintf(b, sizeof b, "%d.%018llde-01 %d.%018llde+00\n", static_cast<int>(1 + u % 9),
                          static_cast<long long>(u / 9 % 1000000000000000000ull), static_cast<int>(1 + v % 9),
                          static_cast<long long>(v / 9 % 1000000000000000000ull));
        else
            std::snprintf(b, sizeof b, "0.%06d %d.%d\n", static_cast<int>(u % 1000000), static_cast<int>(v % 10),
                          static_cast<int>(v / 10 % 10));
        text += b;
    }
    return text;
}

void read_all(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        std::size_t at = 0;
        data_table t;
        std::string error;
        bool ok = parse_data("bench", [&](char* b, std::size_t n) -> long {
            std::size_t k = std::min(n, text.size() - at);
            std::memcpy(b, text.data() + at, k);
            at += k;
            return static_cast<long>(k);
        }, t, error);
        if (!ok)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(t.X.data());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_read_short_decimals(benchmark::State& state)
{
    static const std::string text = file_of(false);
    read_all(state, text);
}

void BM_read_18_digit_exponent_form(benchmark::State& state)
{
    static const std::string text = file_of(true);
    read_all(state, text);
}

} // namespace

BENCHMARK(BM_read_short_decimals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_18_digit_exponent_form)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
