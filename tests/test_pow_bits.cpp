// pow_ext's bits on this target: the digest of its results on the seeded
// operands is the golden file's, which the MPFR tests vouch for (each
// result correctly rounded) and every other build, WebAssembly included,
// compares with too.  Built everywhere, MPFR or not.
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "real/real.h"
#include "pow_operands.h"

TEST(PowBits, TheSeededOperandsGiveTheGoldenDigest)
{
    std::uint64_t s = pow_operands::seed, h = pow_operands::basis;
    for (long i = 0; i < pow_operands::count; i++) {
        pow_operands::pair p = pow_operands::make(s);
        h = pow_operands::add(h, bits(pow_ext(p.x, p.y)));
    }
    char text[64];
    pow_operands::line(text, sizeof text, h);
    std::ifstream f(std::string(GOLDEN_DIR) + "/pow_bits.txt");
    std::string want;
    ASSERT_TRUE(std::getline(f, want)) << GOLDEN_DIR << "/pow_bits.txt";
    EXPECT_EQ(text, want + "\n");
}
