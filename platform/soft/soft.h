// Inside the software extended real: the operand taken apart, for the
// special cases that the inline path leaves out of line.
#pragma once

#include <cstdint>

#include "platform/real.h"

namespace soft {

enum class kind { zero, finite, infinity, quiet_nan, signalling_nan, unsupported };

struct unpacked {
    kind what;
    operand x;  // a finite operand normalised; otherwise the raw significand
};

unpacked unpack(ext x);

result pack_zero(bool sign);
result pack_infinity(bool sign);

// The result of an invalid operation: the default NaN, with the flag.
result invalid_operation();

// True when x or y (taken apart as a and b) is a NaN or an encoding the
// unit does not support; `r` is then the result: the NaN the x87 unit
// returns (the quieted one of larger significand) or the invalid operation.
bool not_a_number(ext x, ext y, const unpacked& a, const unpacked& b, result& r);

} // namespace soft
