// The bits of a double, as an integer, never through a floating-point load.
// GCC for 32-bit x86 copies a double through the x87 unit (a memcpy of it
// becomes fldl and fstpl), whose load of a signalling NaN traps under the
// programs' settings; there the bits are read through a pointer the compiler
// cannot follow: a copy of 8 bytes of unknown memory into an integer, an
// integer load.  Every other target copies a double as bits (an SSE, general
// or WebAssembly register move), and there the plain copy is kept: forcing
// the argument into memory costs about 3 % of the fit natively and 5 % in
// WebAssembly.
#pragma once

#include <cstdint>
#include <cstring>

static_assert(sizeof(double) == sizeof(std::uint64_t), "a double in 64 bits");

inline std::uint64_t bits_of(const double& u)
{
    std::uint64_t b;
#if defined(__i386__) || defined(_M_IX86)
    const double* volatile at = &u;
    std::memcpy(&b, at, sizeof b);
#else
    std::memcpy(&b, &u, sizeof b);
#endif
    return b;
}
