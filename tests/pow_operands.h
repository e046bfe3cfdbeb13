// Seeded operands of pow_ext, the same on every target (integer
// arithmetic only), and a digest of its results: a test compares each
// with MPFR and the digest with tests/golden/pow_bits.txt, and the
// WebAssembly build prints the digest for its own test to compare.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "real/real.h"

namespace pow_operands {

using std::uint64_t;

constexpr long count = 20000;

struct pair {
    double x, y;
};

inline uint64_t next(uint64_t& s)  // splitmix64
{
    uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

inline double of_bits(uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// A double of the binade 2^e, its fraction from f.
inline double binade(int e, uint64_t f)
{
    return of_bits((uint64_t(1023 + e) << 52) | (f >> 12));
}

// By kind: x in [2^-24, 2^24) with y below 64 in magnitude; a base of
// either sign with an integral y from -300 to 300; x within 2^-28 of 1
// with y from 2^20 to 2^36; k^2 with a half-integral y.  None overflows.
inline pair make(uint64_t& s)
{
    uint64_t a = next(s), b = next(s), c = next(s);
    int ex = static_cast<int>((a >> 8) % 48) - 24;
    double sign = (c >> 63) ? -1.0 : 1.0;
    switch (a & 3) {
    case 0:
        return {binade(ex, b), sign * binade(static_cast<int>((a >> 16) % 14) - 8, c)};
    case 1:
        return {sign * binade(ex, b), static_cast<double>(static_cast<long>((a >> 16) % 601) - 300)};
    case 2: {
        double x = 1.0 + static_cast<double>(static_cast<long>((b >> 40) % (1L << 24)) + 1) * 0x1p-52;
        return {(a >> 40) & 1 ? x : 2.0 - x, sign * binade(20 + static_cast<int>((a >> 16) % 16), c)};
    }
    default: {
        double k = static_cast<double>(static_cast<long>(b % 3000) + 2);
        return {k * k, static_cast<double>(static_cast<long>((c >> 8) % 9) - 4) + 0.5};
    }
    }
}

// FNV-1a over each result's ten bytes.
inline uint64_t add(uint64_t h, ext_bits r)
{
    unsigned char bytes[10];
    for (int i = 0; i < 8; i++)
        bytes[i] = static_cast<unsigned char>(r.significand >> (8 * i));
    bytes[8] = static_cast<unsigned char>(r.sign_exponent);
    bytes[9] = static_cast<unsigned char>(r.sign_exponent >> 8);
    for (unsigned char v : bytes)
        h = (h ^ v) * 0x100000001b3u;
    return h;
}

constexpr uint64_t seed = 20261229, basis = 0xcbf29ce484222325u;

// The line the golden file holds: the count and the digest.
inline void line(char* out, std::size_t size, uint64_t h)
{
    std::snprintf(out, size, "%ld %016llx\n", count, static_cast<unsigned long long>(h));
}

} // namespace pow_operands
