// The named parts of an extended real, as the 80-bit format lays them out.
#pragma once

#include <cstdint>

struct ext_bits {
    std::uint64_t significand;  // explicit integer bit in bit 63
    std::uint16_t sign_exponent;  // sign in bit 15, biased exponent below

    bool sign() const { return sign_exponent >> 15; }
    unsigned exponent() const { return sign_exponent & 0x7fffu; }
};

inline bool operator==(ext_bits x, ext_bits y)
{
    return x.significand == y.significand && x.sign_exponent == y.sign_exponent;
}
