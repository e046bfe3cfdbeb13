// What the exp, log and sqrt targets share: the case format and the report
// of a difference.  Each 9 bytes of the input are one case: a double (the
// first byte its lowest) and a widening of the quick path's error
// allowance, 0 to 24 (a wider allowance only decides less often, never
// otherwise); the square root, which has no allowance, ignores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oracle.h"
#include "real/ext_bits.h"

namespace elem_fuzz {

inline std::string text(ext_bits r, bool overflow = false)
{
    if (overflow)
        return "an overflow";
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", r.sign_exponent, static_cast<unsigned long long>(r.significand));
    return s;
}

[[noreturn]] inline void differ(const char* fn, const char* what, double u, const std::string& got, const xr& want)
{
    std::fprintf(stderr, "%s: %s(%a): %s, not %s\n", what, fn, u, got.c_str(), model_hex(want).c_str());
    std::abort();
}

// A NaN argument's result: itself widened and quieted, its sign kept.
inline void expect_nan(const char* fn, double u, ext_bits got)
{
    std::uint64_t b;
    std::memcpy(&b, &u, sizeof b);
    std::uint64_t f = b & ((std::uint64_t(1) << 52) - 1);
    ext_bits want{(std::uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>((b >> 63 ? 0x8000 : 0) | 0x7fff)};
    if (!(got == want)) {
        std::fprintf(stderr, "NaN: %s(%a): %s, not %s\n", fn, u, text(got).c_str(), text(want).c_str());
        std::abort();
    }
}

// check(u, widen) on every case of the input.
inline int run(void (*check)(double, int), const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 8 <= size; i += 9) {
        std::uint64_t b = 0;
        for (int k = 7; k >= 0; k--)
            b = (b << 8) | data[i + k];
        double u;
        std::memcpy(&u, &b, sizeof u);
        check(u, i + 8 < size ? data[i + 8] % 25 : 0);
    }
    return 0;
}

} // namespace elem_fuzz
