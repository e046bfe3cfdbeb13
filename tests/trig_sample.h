// A fixed sample of arguments for the sine, the cosine and the tangent, and
// a digest of their results, so that a target without MPFR (Windows, the
// WebAssembly commands) can show that it computes the same bits as the
// targets where every one of them is checked against MPFR.  The arguments
// come from raw 64-bit words of a seeded std::mt19937_64, whose sequence the
// standard fixes, and from exact operations on them: the same doubles
// everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "real/real.h"

namespace trig_sample {

const double hardest[] = {
#include "sine_hardest.inc"
#include "cos_hardest.inc"
#include "tan_hardest.inc"
};

inline double double_of(std::uint64_t b)
{
    double u;
    std::memcpy(&u, &b, sizeof u);
    return u;
}

inline std::uint64_t bits_of_double(double u)
{
    std::uint64_t b;
    std::memcpy(&b, &u, sizeof b);
    return b;
}

// The hardest arguments and their neighbours, then n drawn in turn: random
// bits over every binade (huge arguments among them), [-8, 8) in steps of
// 2^-49, and 2^-40 to 2^-20.
inline std::vector<double> arguments(long n = 30000)
{
    std::vector<double> v;
    for (double u : hardest)
        for (std::uint64_t d = 0; d < 3; d++) {
            v.push_back(double_of(bits_of_double(u) - 1 + d));
            v.push_back(-double_of(bits_of_double(u) - 1 + d));
        }
    std::mt19937_64 g(20261225);
    for (long i = 0; i < n; i++) {
        std::uint64_t w = g();
        switch (i % 3) {
        case 0:
            if (((w >> 52) & 0x7ff) == 0x7ff)
                w ^= std::uint64_t(1) << 62;  // an exponent not all ones: finite
            v.push_back(double_of(w));
            break;
        case 1:  // (w >> 11) < 2^53: exact, as is the scaling
            v.push_back(static_cast<double>(static_cast<std::int64_t>(w >> 11) - (std::int64_t(1) << 52)) * 0x1p-49);
            break;
        default:
            v.push_back(double_of(((1023 - 40 + (w >> 59) % 21) << 52) | (w & ((std::uint64_t(1) << 52) - 1))));
        }
    }
    return v;
}

// FNV-1a over each result's exponent and sign, then its significand, a byte
// at a time from the lowest.
struct digest {
    std::uint64_t h = 0xcbf29ce484222325u;
    void add(ext x)
    {
        ext_bits b = bits(x);
        std::uint64_t words[2] = {b.sign_exponent, b.significand};
        for (std::uint64_t w : words)
            for (int i = 0; i < 8; i++) {
                h ^= (w >> (8 * i)) & 0xff;
                h *= 0x100000001b3u;
            }
    }
};

// One line per function: its name, the number of arguments, the digest.
inline std::string lines(const std::vector<double>& args)
{
    struct named {
        const char* name;
        ext (*f)(double);
    };
    const named fns[] = {{"sin", sin_ext}, {"cos", cos_ext}, {"tan", tan_ext}};
    std::string out;
    for (const named& fn : fns) {
        digest d;
        for (double u : args)
            d.add(fn.f(u));
        char line[80];
        std::snprintf(line, sizeof line, "%s %zu %016llx\n", fn.name, args.size(), static_cast<unsigned long long>(d.h));
        out += line;
    }
    return out;
}

} // namespace trig_sample
