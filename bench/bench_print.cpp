// The two decimal printers, one value a call over a table of 65,536 values
// (never the same value twice in a row, so that neither the branches nor
// the data are learnt): the records' 21 digits of an extended value and the
// report line's "%e" of a double.  Each on values of ordinary size (what
// the programs print) and on encodings of any exponent (where the exact
// integers are longest).
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "number/e_format.h"
#include "number/number.h"

namespace {

constexpr std::size_t count = 65536;  // a power of two

std::vector<ext_bits> extended(bool any_exponent)
{
    std::mt19937_64 g(21);
    std::vector<ext_bits> v(count);
    for (auto& b : v) {
        std::uint64_t m = g() | (std::uint64_t(1) << 63);
        unsigned e = any_exponent ? 1 + static_cast<unsigned>(g() % 0x7ffe) : 0x3fff - 40 + static_cast<unsigned>(g() % 81);
        b = ext_bits{m, static_cast<std::uint16_t>((g() & 0x8000) | e)};
    }
    return v;
}

std::vector<double> doubles(bool any_exponent)
{
    std::mt19937_64 g(7);
    std::vector<double> v(count);
    for (auto& d : v) {
        std::uint64_t b = g() & ~(std::uint64_t(0x7ff) << 52);
        std::uint64_t e = any_exponent ? 1 + g() % 0x7fe : 0x3ff - 40 + g() % 81;
        b |= e << 52;
        std::memcpy(&d, &b, sizeof d);
    }
    return v;
}

void ext_decimal_over(benchmark::State& state, const std::vector<ext_bits>& v)
{
    char out[number::ext_decimal_max];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number::ext_decimal(v[i++ & (count - 1)], out));
        benchmark::ClobberMemory();
    }
}

void e_format_over(benchmark::State& state, const std::vector<double>& v)
{
    char out[e_format_max];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e_format(v[i++ & (count - 1)], out));
        benchmark::ClobberMemory();
    }
}

const std::vector<ext_bits> ext_ordinary = extended(false), ext_any = extended(true);
const std::vector<double> double_ordinary = doubles(false), double_any = doubles(true);

void BM_ext_decimal_ordinary(benchmark::State& state) { ext_decimal_over(state, ext_ordinary); }
void BM_ext_decimal_any_exponent(benchmark::State& state) { ext_decimal_over(state, ext_any); }
void BM_e_format_ordinary(benchmark::State& state) { e_format_over(state, double_ordinary); }
void BM_e_format_any_exponent(benchmark::State& state) { e_format_over(state, double_any); }
BENCHMARK(BM_ext_decimal_ordinary);
BENCHMARK(BM_ext_decimal_any_exponent);
BENCHMARK(BM_e_format_ordinary);
BENCHMARK(BM_e_format_any_exponent);

} // namespace
