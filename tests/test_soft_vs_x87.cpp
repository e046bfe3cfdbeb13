// The software extended real against the x87 unit, bit for bit and flag
// for flag, over seeded random operands weighted towards the hard cases.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "real/real.h"
#include "x87_unit.h"

namespace {

constexpr int pairs = 1000000;

long double ld(ext x)
{
    long double v = 0;
    std::memcpy(&v, &x.m, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.se, 2);
    return v;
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
std::string show(ext x)
{
    char s[96];
    ext_bits b = bits(x);
    std::snprintf(s, sizeof s, "%La [%04x %016llx]", ld(x), b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

// ... and the status word's flags.
std::string show(ext_bits b, unsigned flags)
{
    char s[16];
    std::snprintf(s, sizeof s, " flags %02x", flags);
    return show(from_bits(b)) + s;
}

template <char op>
void compare_operation(soft::result (*f)(ext, ext), std::uint64_t seed)
{
    operands gen(seed);
    x87::masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        ext a = gen.any();
        ext b = i % 2 ? gen.partner(a) : gen.any();
        if (i % 4 == 3)
            std::swap(a, b);
        x87::outcome h = x87::arith(op, bits(a), bits(b));
        soft::result s = f(a, b);
        ext_bits sb{s.m, s.se};
        if (!(h.r == sb && h.flags == s.flags) && ++differ <= 10)
            ADD_FAILURE() << show(a) << " " << op << " " << show(b) << ": x87 " << show(h.r, h.flags)
                          << ", software " << show(sb, s.flags);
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
    x87::masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        ext a = gen.any();
        if (i % 3 == 0) {  // near the single and double ranges' ends and their subnormals
            const int ends[] = {0x3fff + 127, 0x3fff - 126 - 24, 0x3fff + 1023, 0x3fff - 1022 - 53};
            a = gen.make(gen.u64() & 1, ends[gen.uniform(0, 3)] + gen.uniform(-3, 3), gen.significand());
        }
        x87::single_outcome hs = x87::to_single(bits(a));
        x87::double_outcome hd = x87::to_double(bits(a));
        soft::float_result sf = soft::to_float(a);
        soft::double_result sd = soft::to_double(a);
        std::uint32_t us;
        std::uint64_t ud;
        std::memcpy(&us, &sf.v, sizeof us);
        std::memcpy(&ud, &sd.v, sizeof ud);
        bool same = hs.bits == us && hs.flags == sf.flags && hd.bits == ud && hd.flags == sd.flags;
        if (!same && ++differ <= 10)
            ADD_FAILURE() << show(a) << ": x87 " << std::hex << hs.bits << " " << hs.flags << " / " << hd.bits << " "
                          << hd.flags << ", software " << us << " " << sf.flags << " / " << ud << " " << sd.flags;
    }
    EXPECT_EQ(differ, 0) << "of " << pairs;
}

TEST(SoftVsX87, WideningFromSingleDoubleAndInteger)
{
    std::mt19937_64 g(6);
    x87::masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        std::uint64_t r = g();
        std::uint32_t u32 = static_cast<std::uint32_t>(r);
        float f;
        double d;
        std::memcpy(&f, &u32, 4);
        std::memcpy(&d, &r, 8);
        std::int16_t n = static_cast<std::int16_t>(r >> 48);
        x87::outcome hf = x87::from_single(u32), hd = x87::from_double(r);
        long double hn;
        asm volatile("filds %1" : "=t"(hn) : "m"(n));
        soft::result sf = soft::from_float(f), sd = soft::from_double(d), sn = soft::from_int16(n);
        ext_bits hnb{};
        std::memcpy(&hnb.significand, &hn, 8);
        std::memcpy(&hnb.sign_exponent, reinterpret_cast<const char*>(&hn) + 8, 2);
        bool same = hf.flags == sf.flags && hd.flags == sd.flags && hf.r == (ext_bits{sf.m, sf.se}) &&
                    hd.r == (ext_bits{sd.m, sd.se}) && hnb == (ext_bits{sn.m, sn.se});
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
        x87::compare_outcome h = x87::compare(bits(a), bits(b));
        unsigned flags = 0;
        int code = x87::order_code(soft::compare(a, b, flags));
        // The program's test x < y takes its own path for normal operands.
        bool less_differs = h.order != 2 && (a < b) != (h.order == -1);
        if ((code != h.order || flags != h.flags || less_differs) && ++differ <= 10)
            ADD_FAILURE() << show(a) << " vs " << show(b) << ": x87 " << h.order << ", software " << code;
    }
    EXPECT_EQ(differ, 0) << "of " << pairs;
}

// A single's or a double's bits: every class, and significands with runs
// of trailing zeros, so that products are exact, ties or neither.
template <int fraction_bits, int exponent_bits>
std::uint64_t narrow_bits(operands& gen)
{
    constexpr int top = (1 << exponent_bits) - 1;
    std::uint64_t fraction_mask = (std::uint64_t(1) << fraction_bits) - 1;
    std::uint64_t sign = (gen.u64() & 1) << (fraction_bits + exponent_bits);
    std::uint64_t f = gen.u64() & fraction_mask;
    switch (gen.uniform(0, 5)) {
    case 0:
        f &= fraction_mask << gen.uniform(0, fraction_bits);  // trailing zeros
        break;
    case 1:
        f = fraction_mask;
        break;
    default:
        break;
    }
    int biased = gen.uniform(1, top - 1);
    switch (gen.uniform(0, 15)) {
    case 0:
        return sign;  // zero
    case 1:
        return sign | (f ? f : 1);  // subnormal
    case 2:
        return sign | (std::uint64_t(top) << fraction_bits);  // infinity
    case 3:  // a NaN, quiet or signalling
        return sign | (std::uint64_t(top) << fraction_bits) | (f ? f : 1);
    case 4:
        biased = gen.uniform(0, 1) ? 1 : top - 1;  // the format's ends
        break;
    default:
        break;
    }
    return sign | (std::uint64_t(biased) << fraction_bits) | f;
}

std::uint64_t bits_of(double v)
{
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

std::uint32_t bits_of(float v)
{
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The unit's product of the two widened, the widenings' flags included.
x87::outcome unit_product(x87::outcome a, x87::outcome b)
{
    x87::outcome h = x87::arith('*', a.r, b.r);
    h.flags |= a.flags | b.flags;
    return h;
}

std::string differs(const char* what, std::uint64_t u, std::uint64_t v, x87::outcome h, soft::result s)
{
    char t[80];
    std::snprintf(t, sizeof t, "%s %016llx %016llx: x87 ", what, static_cast<unsigned long long>(u),
                  static_cast<unsigned long long>(v));
    return t + show(h.r, h.flags) + ", software " + show(ext_bits{s.m, s.se}, s.flags);
}

bool same(x87::outcome h, soft::result s)
{
    return h.r == (ext_bits{s.m, s.se}) && h.flags == s.flags;
}

// The products and the difference that take a single's or a double's bits
// as they are, against the unit's operation on the widened operands.
TEST(SoftVsX87, OperationsOnWidenedValues)
{
    operands gen(8);
    x87::masked_unit unit;
    long differ = 0;
    for (int i = 0; i < pairs; i++) {
        std::uint64_t d1 = narrow_bits<52, 11>(gen), d2 = narrow_bits<52, 11>(gen);
        std::uint32_t f = static_cast<std::uint32_t>(narrow_bits<23, 8>(gen));
        x87::outcome hd1 = x87::from_double(d1), hd2 = x87::from_double(d2), hf = x87::from_single(f);

        x87::outcome h = unit_product(hd1, hd2);
        soft::result s = soft::mul_widened<soft::double_format>(d1, d2);
        if (!same(h, s) && ++differ <= 10)
            ADD_FAILURE() << differs("double * double", d1, d2, h, s);

        h = unit_product(hf, hd2);
        s = soft::mul_widened<soft::single_format>(f, d2);
        if (!same(h, s) && ++differ <= 10)
            ADD_FAILURE() << differs("single * double", f, d2, h, s);

        // Less an extended value near it (cancellation) or any other.
        ext x = i % 2 ? gen.partner(from_bits(hd1.r)) : gen.any();
        h = x87::arith('-', hd1.r, bits(x));
        h.flags |= hd1.flags;
        s = soft::sub_widened(d1, x);
        if (!same(h, s) && ++differ <= 10)
            ADD_FAILURE() << differs("double - ext", d1, bits(x).significand, h, s) << " (ext " << show(x) << ")";

        // The same difference rounded on to double.
        x87::double_outcome hn = x87::to_double(h.r);
        soft::encoded n = soft::sub_widened_narrowed(d1, x);
        if ((hn.bits != n.bits || (h.flags | hn.flags) != n.flags) && ++differ <= 10)
            ADD_FAILURE() << "double - ext to double " << show(from_bits(hd1.r)) << " - " << show(x) << ": x87 "
                          << show(ext_bits{hn.bits, 0}, h.flags | hn.flags) << ", software "
                          << show(ext_bits{n.bits, 0}, n.flags);

        // A sum of squares: d1^2 added to a value near the square, or to
        // any other; near it, mostly positive, as a sum of squares is.
        x87::outcome h2 = unit_product(hd1, hd1);
        ext S = gen.any();
        if (i % 2) {
            ext_bits b = bits(gen.partner(from_bits(h2.r)));
            if (i % 8 != 1)
                b.sign_exponent &= 0x7fff;
            S = from_bits(b);
        }
        h = x87::arith('+', bits(S), h2.r);
        h.flags |= h2.flags;
        s = soft::add_square(S, d1);
        if (!same(h, s) && ++differ <= 10)
            ADD_FAILURE() << differs("ext + double^2", bits(S).significand, d1, h, s) << " (ext " << show(S) << ")";
    }
    EXPECT_EQ(differ, 0) << "of " << 5 * pairs;
}

// Differences rounded to extended and then to double where one of the
// two roundings decides something the random operands seldom reach.
TEST(SoftVsX87, WidenedDifferencesNarrowed)
{
    x87::masked_unit unit;
    struct difference {
        const char* what;
        double u;
        ext_bits x;
    };
    const difference cases[] = {
        // The largest double less -(2^971 - 2^958) is 2^1024 - 2^958, which
        // the extended rounding carries up to 2^1024, the double's
        // infinity: overflow on the narrowing.
        {"carry into the double's infinity", 0x1.fffffffffffffp+1023, {0xfff8000000000000, 0x8000 | (0x3fff + 970)}},
        // 1 - 2^-70 rounds to 1 in extended, inexact, then exactly to double.
        {"inexact in extended alone", 1.0, {0x8000000000000000, 0x3fff - 70}},
        // 1 + 2^-53 exactly: a tie on the narrowing, to even (down).
        {"tie to even on the narrowing", 1.0, {0x8000000000000000, 0x8000 | (0x3fff - 53)}},
        // 1 + 2^-53 + 2^-64, rounded in extended to 1 + 2^-53 (a tie there,
        // to even), then a tie again on the narrowing: down to 1, where
        // one rounding would give 1 + 2^-52.
        {"two ties in a row", 1.0, {0x8010000000000000, 0x8000 | (0x3fff - 53)}},
        // The least normal double and just below it: the difference leaves
        // the double's normal range.
        {"least normal double", 0x1p-1021, {0x8000000000000000, 0x3fff - 1022}},
        {"below the least normal double", 0x1p-1021, {0xc000000000000000, 0x3fff - 1022}},
        // Equal operands: +0.
        {"equal", 0.75, {0xc000000000000000, 0x3fff - 1}},
        // A difference beyond the double's range from two in range.
        {"beyond the double's range", -0x1.fffffffffffffp+1023, {0xfffffffffffff800, 0x3fff + 1023}},
    };
    for (const difference& c : cases) {
        std::uint64_t u = bits_of(c.u);
        x87::outcome h = x87::arith('-', x87::from_double(u).r, c.x);
        x87::double_outcome hn = x87::to_double(h.r);
        soft::encoded n = soft::sub_widened_narrowed(u, from_bits(c.x));
        EXPECT_EQ(n.bits, hn.bits) << c.what;
        EXPECT_EQ(n.flags, h.flags | hn.flags) << c.what;
    }
}

// Products whose top 64 bits are all ones and round up, carrying out of
// the significand (found by a search over significands; the exponents
// vary), and the ends of the double range.
TEST(SoftVsX87, WidenedProductsThatCarry)
{
    x87::masked_unit unit;
    const double doubles[][2] = {
        {0x1.57d7514d80e6dp+0, 0x1.7d330902e4b3fp+0},
        {0x1.a49ca0e156284p-1000, 0x1.379f4b0792a88p-22},
        {-0x1.a49ca0e156284p+1000, 0x1.379f4b0792a88p+23},
        {0x1p-1022, 0x1p-1022},
        {0x1.fffffffffffffp+1023, -0x1.fffffffffffffp+1023},
    };
    for (const auto& c : doubles) {
        std::uint64_t u = bits_of(c[0]), v = bits_of(c[1]);
        x87::outcome h = unit_product(x87::from_double(u), x87::from_double(v));
        soft::result s = soft::mul_widened<soft::double_format>(u, v);
        EXPECT_TRUE(same(h, s)) << differs("double * double", u, v, h, s);
    }
    struct single_double {
        float a;
        double v;
    };
    const single_double mixed[] = {
        {0x1.dd0c48p+0f, 0x1.12c1a5a5b6d1cp+0},
        {-0x1.8dd6fap-126f, 0x1.497593a6da2b0p-1022},
        {0x1.8dd6fap+127f, -0x1.497593a6da2b0p+1023},
        {0x1p-126f, 0x1p-1022},
    };
    for (const auto& c : mixed) {
        std::uint32_t u = bits_of(c.a);
        std::uint64_t v = bits_of(c.v);
        x87::outcome h = unit_product(x87::from_single(u), x87::from_double(v));
        soft::result s = soft::mul_widened<soft::single_format>(u, v);
        EXPECT_TRUE(same(h, s)) << differs("single * double", u, v, h, s);
    }
}

} // namespace
