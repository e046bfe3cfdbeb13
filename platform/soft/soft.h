// Inside the software extended real: the unpacked operand and the rounding
// routine shared by every operation and conversion.
#pragma once

#include <cstdint>

#include "platform/real.h"

namespace soft {

__extension__ typedef unsigned __int128 u128;

// A binary format: significand bits (integer bit included) and the range of
// unbiased exponents of normal numbers.  The bias equals emax.
struct format {
    int precision;
    int emin;
    int emax;
};

constexpr format extended{64, -16382, 16383};
constexpr format binary64{53, -1022, 1023};
constexpr format binary32{24, -126, 127};

// A rounded value: the significand in `precision` bits, integer bit
// included, and the biased exponent (0 for a subnormal or zero;
// 2 emax + 1 for an overflow, the significand then 0).
struct rounded {
    bool sign;
    int biased;
    std::uint64_t sig;
};

// Rounds (sig + sticky) * 2^k, sig nonzero or sticky set, to `f`: the one
// rounding routine.  Sets inexact, underflow and overflow in `flags`.
rounded round(bool sign, u128 sig, int k, bool sticky, const format& f, unsigned& flags);

// An extended operand taken apart.
enum class kind { zero, finite, infinity, quiet_nan, signalling_nan, unsupported };

struct unpacked {
    kind what;
    bool sign;
    int e;            // value = m * 2^(e - 16446) for a finite operand
    std::uint64_t m;
};

unpacked unpack(ext x);

// (sig + sticky) * 2^k rounded to the extended format, with its flags.
result round_extended(bool sign, u128 sig, int k, bool sticky);

result pack(const rounded& r);
result pack_zero(bool sign);
result pack_infinity(bool sign);

// The result of an invalid operation: the default NaN, with the flag.
result invalid_operation();

// True when x or y is a NaN or an encoding the unit does not support; `r`
// is then the result: the NaN the x87 unit returns (the quieted one of larger
// significand) or the invalid operation.
bool not_a_number(ext x, ext y, result& r);

} // namespace soft
