// atan_bits: atan_ext's result at a fixed list of arguments, one line each,
// the argument's bits and the result's ("%016llx %04x:%016llx"), for the
// comparison of every build and of WebAssembly with tests/golden/
// atan_bits.txt (which the elementary-function tests check against MPFR).
// The list: the special values, the edges of the table's cells and of the
// tiny and reciprocal ranges with their neighbours, the hardest arguments
// found (atan_hardest.inc), and 4,000 doubles of random bits from a fixed
// xorshift, of every binade and either sign.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "real/double_bits.h"
#include "real/real.h"

namespace {

const double hardest[] = {
#include "atan_hardest.inc"
};

void line(std::uint64_t b)
{
    double u;
    std::memcpy(&u, &b, sizeof u);
    ext_bits r = bits(atan_ext(u));
    std::printf("%016llx %04x:%016llx\n", static_cast<unsigned long long>(b), r.sign_exponent,
                static_cast<unsigned long long>(r.significand));
}

// b and its neighbours of the same sign, positive and negative.
void around(std::uint64_t b)
{
    for (int sign = 0; sign < 2; sign++)
        for (std::uint64_t c = b - 1; c <= b + 1; c++)
            line(c | std::uint64_t(sign) << 63);
}

} // namespace

int main()
{
    const std::uint64_t special[] = {0x0000000000000000u, 0x8000000000000000u, 0x7ff0000000000000u,
                                     0xfff0000000000000u, 0x7ff8000000000123u, 0xfff0000000000001u,
                                     0x0000000000000001u, 0x000fffffffffffffu};
    for (std::uint64_t b : special)
        line(b);
    for (int i = 1; i <= 64; i++) {
        double a = i / 64.0, b = 64.0 / i;  // the cells' middles and ends, and their reciprocals
        around(bits_of(a));
        around(bits_of(b));
    }
    for (std::uint64_t e = 1; e < 2047; e += 7)
        around(e << 52);  // powers of two
    const std::uint64_t edges[] = {0x3df0000000000000u, 0x3f90000000000000u, 0x4050000000000000u,
                                   0x7fefffffffffffffu};  // 2^-32, 1/64, 64, the largest double
    for (std::uint64_t b : edges)
        around(b);
    for (double u : hardest) {
        line(bits_of(u));
        line(bits_of(u) | std::uint64_t(1) << 63);
    }
    std::uint64_t x = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 4000;) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        if ((x & 0x7ff0000000000000u) != 0x7ff0000000000000u) {
            line(x);
            i++;
        }
    }
    return 0;
}
