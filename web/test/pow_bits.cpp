// A command for the WebAssembly tests: the digest of pow_ext's results on
// the seeded operands of tests/pow_operands.h, which the native tests
// check against MPFR and tests/golden/pow_bits.txt.
#include <cstdio>

#include "real/real.h"
#include "pow_operands.h"

int main()
{
    fpu_start();
    std::uint64_t s = pow_operands::seed, h = pow_operands::basis;
    for (long i = 0; i < pow_operands::count; i++) {
        pow_operands::pair p = pow_operands::make(s);
        h = pow_operands::add(h, bits(pow_ext(p.x, p.y)));
    }
    char text[64];
    pow_operands::line(text, sizeof text, h);
    std::fputs(text, stdout);
    return 0;
}
