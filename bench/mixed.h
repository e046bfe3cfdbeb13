// Random numbers for the benchmarks' data: the same stream on every
// machine and build, fast enough not to show in a set-up.
#pragma once

#include <cstdint>

namespace bench {

// The next of a stream of 64-bit values from the state s (a mixing of an
// arithmetic sequence: well spread, not for anything but test data).
inline std::uint64_t mixed(std::uint64_t& s)
{
    std::uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// Uniform in [0, 1) from 53 random bits.
inline double uniform(std::uint64_t& s)
{
    return double(mixed(s) >> 11) * 0x1p-53;
}

} // namespace bench
