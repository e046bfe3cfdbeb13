// The software extended real against the x87 unit, bit for bit and fault
// for fault, over seeded random operands weighted towards the hard cases.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "platform/real.h"

namespace {

constexpr int pairs = 1000000;

// x87 status bits of the three faults; the first set one is what the
// program would name.
unsigned fault_of(unsigned flags)
{
    if (flags & 0x01)
        return 1;
    if (flags & 0x04)
        return 4;
    if (flags & 0x08)
        return 8;
    return 0;
}

long double ld(ext x)
{
    long double v = 0;
    std::memcpy(&v, &x.m, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.se, 2);
    return v;
}

ext_bits bits_of(long double v)
{
    ext_bits b{};
    std::memcpy(&b.significand, &v, 8);
    std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}

// The unit with every exception masked, 64-bit precision, round to nearest.
struct masked_unit {
    std::uint16_t saved;
    masked_unit()
    {
        std::uint16_t cw = 0x037f;
        asm volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(cw));
    }
    ~masked_unit() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved)); }
};

struct hw {
    long double v;
    unsigned flags;
};

template <char op>
hw x87(long double a, long double b)
{
    long double r;
    std::uint16_t sw;
    if (op == '+')
        asm volatile("fnclex\n\tfadd %%st(1), %%st\n\tfnstsw %1" : "=t"(r), "=m"(sw) : "0"(a), "u"(b));
    else if (op == '-')
        asm volatile("fnclex\n\tfsub %%st(1), %%st\n\tfnstsw %1" : "=t"(r), "=m"(sw) : "0"(a), "u"(b));
    else if (op == '*')
        asm volatile("fnclex\n\tfmul %%st(1), %%st\n\tfnstsw %1" : "=t"(r), "=m"(sw) : "0"(a), "u"(b));
    else
        asm volatile("fnclex\n\tfdiv %%st(1), %%st\n\tfnstsw %1" : "=t"(r), "=m"(sw) : "0"(a), "u"(b));
    return hw{r, sw & 0x3fu};
}

// Operands: every class of value, and pairs built to meet the hard cases.
struct operands {
    std::mt19937_64 g;
    explicit operands(std::uint64_t seed) : g(seed) {}

    std::uint64_t u64() { return g(); }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

    std::uint64_t significand()
    {
        switch (uniform(0, 5)) {
        case 0:
            return ~std::uint64_t(0);  // all ones: rounding carries out
        case 1:
            return (std::uint64_t(1) << 63) | (u64() << uniform(1, 63));  // trailing zeros: exact or tie
        case 2:
            return (std::uint64_t(1) << 63) | (u64() >> uniform(1, 63));
        case 3:
            return std::uint64_t(1) << 63;
        default:
            return u64() | (std::uint64_t(1) << 63);
        }
    }

    ext make(bool sign, int biased, std::uint64_t m)
    {
        return from_bits(ext_bits{m, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | biased)});
    }

    ext special()
    {
        bool s = u64() & 1;
        switch (uniform(0, 6)) {
        case 0:
            return make(s, 0, 0);  // signed zero
        case 1:
            return make(s, 0x7fff, std::uint64_t(1) << 63);  // infinity
        case 2:
            return make(s, 0, u64() >> uniform(1, 63));  // subnormal
        case 3:
            return make(s, 1, std::uint64_t(1) << 63);  // smallest normal
        case 4:
            return make(s, 0x7ffe, ~std::uint64_t(0));  // largest finite
        case 5:
            return make(s, 0x7fff, 0xc000000000000000u | (u64() >> 2));  // quiet NaN
        default:
            return make(s, 0, 1);  // smallest subnormal
        }
    }

    int exponent()
    {
        switch (uniform(0, 4)) {
        case 0:
            return uniform(1, 0x7ffe);
        case 1:
            return uniform(0x3fff - 80, 0x3fff + 80);  // ordinary magnitudes
        case 2:
            return uniform(0x7ffe - 70, 0x7ffe);  // towards overflow
        case 3:
            return uniform(1, 140);  // towards subnormal results
        default:
            return uniform(0x3fff - 8200, 0x3fff + 8200);  // products and quotients near either end
        }
    }

    ext any()
    {
        if (uniform(0, 15) == 0)
            return special();
        return make(u64() & 1, exponent(), significand());
    }

    // The second operand in relation to the first: near it (cancellation,
    // signed zeros), 63 to 66 binades below it (ties and carries of a sum),
    // or independent.
    ext partner(ext x)
    {
        ext_bits b = bits(x);
        int e = b.exponent();
        switch (uniform(0, 4)) {
        case 0: {
            std::uint64_t m = b.significand + static_cast<std::uint64_t>(uniform(-3, 3));
            if (!(m >> 63))
                m = b.significand;
            return make(u64() & 1, e, m);
        }
        case 1:
            if (e > 70)
                return make(u64() & 1, e - uniform(62, 66), uniform(0, 1) ? std::uint64_t(1) << 63 : significand());
            return any();
        case 2:  // a product near the overflow threshold or in the subnormal range
            return make(u64() & 1, std::max(1, std::min(0x7ffe, 0x3fff + (0x3fff - e) + uniform(-70, 70))), significand());
        default:
            return any();
        }
    }
};

// "%La" and the encoding, so that a difference of one bit shows.
std::string show(long double v)
{
    ext_bits b = bits_of(v);
    char s[96];
    std::snprintf(s, sizeof s, "%La [%04x %016llx]", v, b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

template <char op>
void compare_operation(soft::result (*f)(ext, ext), std::uint64_t seed)
{
    operands gen(seed);
    masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        ext a = gen.any();
        ext b = i % 2 ? gen.partner(a) : gen.any();
        if (i % 4 == 3)
            std::swap(a, b);
        hw h = x87<op>(ld(a), ld(b));
        soft::result s = f(a, b);
        unsigned hf = fault_of(h.flags), sf = fault_of(s.flags);
        bool same = hf == sf && (hf != 0 || bits_of(h.v) == (ext_bits{s.m, s.se}));
        if (!same && ++differ <= 10)
            ADD_FAILURE() << show(ld(a)) << " " << op << " " << show(ld(b)) << ": x87 " << show(h.v) << " fault "
                          << hf << ", software " << show(ld(from_bits(ext_bits{s.m, s.se}))) << " fault " << sf;
    }
    EXPECT_EQ(differ, 0) << "of " << pairs << " pairs";
}

TEST(SoftVsX87, Add) { compare_operation<'+'>(soft::add, 1); }
TEST(SoftVsX87, Subtract) { compare_operation<'-'>(soft::sub, 2); }
TEST(SoftVsX87, Multiply) { compare_operation<'*'>(soft::mul, 3); }
TEST(SoftVsX87, Divide) { compare_operation<'/'>(soft::div, 4); }

TEST(SoftVsX87, NarrowingToSingleAndDouble)
{
    operands gen(5);
    masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        ext a = gen.any();
        if (i % 3 == 0) {  // near the single and double ranges' ends and their subnormals
            const int ends[] = {0x3fff + 127, 0x3fff - 126 - 24, 0x3fff + 1023, 0x3fff - 1022 - 53};
            a = gen.make(gen.u64() & 1, ends[gen.uniform(0, 3)] + gen.uniform(-3, 3), gen.significand());
        }
        float hf;
        double hd;
        std::uint16_t swf, swd;
        long double v = ld(a);
        asm volatile("fnclex\n\tfsts %0\n\tfnstsw %1" : "=m"(hf), "=m"(swf) : "t"(v));
        asm volatile("fnclex\n\tfstl %0\n\tfnstsw %1" : "=m"(hd), "=m"(swd) : "t"(v));
        soft::float_result sf = soft::to_float(a);
        soft::double_result sd = soft::to_double(a);
        bool same_f = fault_of(swf) == fault_of(sf.flags) && (fault_of(swf) || std::memcmp(&hf, &sf.v, 4) == 0);
        bool same_d = fault_of(swd) == fault_of(sd.flags) && (fault_of(swd) || std::memcmp(&hd, &sd.v, 8) == 0);
        if (!(same_f && same_d) && ++differ <= 10)
            ADD_FAILURE() << show(v) << ": x87 " << hf << " / " << show(hd) << ", software " << sf.v << " / "
                          << show(sd.v);
    }
    EXPECT_EQ(differ, 0) << "of " << pairs;
}

TEST(SoftVsX87, WideningFromSingleDoubleAndInteger)
{
    std::mt19937_64 g(6);
    masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        std::uint64_t r = g();
        std::uint32_t u32 = static_cast<std::uint32_t>(r);
        float f;
        double d;
        std::memcpy(&f, &u32, 4);
        std::memcpy(&d, &r, 8);
        std::int16_t n = static_cast<std::int16_t>(r >> 48);
        long double hf, hd, hn;
        std::uint16_t swf, swd;
        asm volatile("fnclex\n\tflds %2\n\tfnstsw %1" : "=t"(hf), "=m"(swf) : "m"(f));
        asm volatile("fnclex\n\tfldl %2\n\tfnstsw %1" : "=t"(hd), "=m"(swd) : "m"(d));
        asm volatile("filds %1" : "=t"(hn) : "m"(n));
        soft::result sf = soft::from_float(f), sd = soft::from_double(d), sn = soft::from_int16(n);
        bool same = fault_of(swf) == fault_of(sf.flags) && fault_of(swd) == fault_of(sd.flags) &&
                    (fault_of(swf) || bits_of(hf) == (ext_bits{sf.m, sf.se})) &&
                    (fault_of(swd) || bits_of(hd) == (ext_bits{sd.m, sd.se})) && bits_of(hn) == (ext_bits{sn.m, sn.se});
        if (!same && ++differ <= 10)
            ADD_FAILURE() << "widening " << std::hexfloat << f << ", " << d << ", " << n;
    }
    EXPECT_EQ(differ, 0) << "of " << pairs;
}

TEST(SoftVsX87, Compare)
{
    operands gen(7);
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        ext a = gen.any();
        ext b = i % 2 ? gen.partner(a) : gen.any();
        if (i % 5 == 0)
            b = a;
        long double x = ld(a), y = ld(b);
        soft::order h = __builtin_isunordered(x, y) ? soft::order::unordered
                        : __builtin_isless(x, y)     ? soft::order::less
                        : __builtin_isgreater(x, y)  ? soft::order::greater
                                                     : soft::order::equal;
        unsigned flags = 0;
        // The program's test x < y takes its own path for normal operands.
        bool less_differs = h != soft::order::unordered && (a < b) != (h == soft::order::less);
        if ((soft::compare(a, b, flags) != h || less_differs) && ++differ <= 10)
            ADD_FAILURE() << show(x) << " vs " << show(y);
    }
    EXPECT_EQ(differ, 0) << "of " << pairs;
}

} // namespace
