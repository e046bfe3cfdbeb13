// One extended add, multiply and divide on the backend of this build,
// against libgcc's binary128 soft-float on the same values (converted once,
// before the timing loop).  The operands are normal, of ordinary magnitude
// and random sign, so that every peer takes its common path.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "real/real.h"

namespace {

constexpr int n = 1024;  // a power of two

struct operands {
    ext x[n], y[n];
#if defined(__SIZEOF_FLOAT128__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    __float128 qx[n], qy[n];
#endif
    operands()
    {
        std::mt19937_64 g(1);
        for (int i = 0; i < n; i++) {
            x[i] = make(g);
            y[i] = make(g);
#if defined(__SIZEOF_FLOAT128__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            qx[i] = quad(x[i]);
            qy[i] = quad(y[i]);
#endif
        }
    }

    static ext make(std::mt19937_64& g)
    {
        std::uint64_t m = g() | (std::uint64_t(1) << 63);
        unsigned e = 0x3fff - 30 + static_cast<unsigned>(g() % 61);
        return from_bits(ext_bits{m, static_cast<std::uint16_t>((g() & 0x8000) | e)});
    }

#if defined(__SIZEOF_FLOAT128__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The same value in binary128: the same exponent bias, the fraction
    // (the significand without its integer bit) at the top of 112 bits.
    static __float128 quad(ext v)
    {
        ext_bits b = bits(v);
        std::uint64_t w[2] = {b.significand << 49, (std::uint64_t(b.sign_exponent) << 48) | ((b.significand << 1) >> 16)};
        __float128 q;
        std::memcpy(&q, w, sizeof q);
        return q;
    }
#endif
};

const operands values;

double least(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

template <class T, class F>
void run(benchmark::State& state, const T* x, const T* y, F op)
{
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op(x[i], y[i]));
        i = (i + 1) & (n - 1);
    }
}

void BM_ext_add(benchmark::State& s) { run(s, values.x, values.y, [](ext a, ext b) { return a + b; }); }
void BM_ext_mul(benchmark::State& s) { run(s, values.x, values.y, [](ext a, ext b) { return a * b; }); }
void BM_ext_div(benchmark::State& s) { run(s, values.x, values.y, [](ext a, ext b) { return a / b; }); }
BENCHMARK(BM_ext_add)->ComputeStatistics("min", least);
BENCHMARK(BM_ext_mul)->ComputeStatistics("min", least);
BENCHMARK(BM_ext_div)->ComputeStatistics("min", least);

#if defined(__SIZEOF_FLOAT128__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
using quad = __float128;
void BM_float128_add(benchmark::State& s) { run(s, values.qx, values.qy, [](quad a, quad b) { return a + b; }); }
void BM_float128_mul(benchmark::State& s) { run(s, values.qx, values.qy, [](quad a, quad b) { return a * b; }); }
void BM_float128_div(benchmark::State& s) { run(s, values.qx, values.qy, [](quad a, quad b) { return a / b; }); }
BENCHMARK(BM_float128_add)->ComputeStatistics("min", least);
BENCHMARK(BM_float128_mul)->ComputeStatistics("min", least);
BENCHMARK(BM_float128_div)->ComputeStatistics("min", least);
#endif

} // namespace
