// The number reader and printers on cases worked by hand: every status of
// the syntax, values whose bits are known, inputs whose size or exponent
// must not cost time or memory, exact products and the printers' forms.
// tests/test_number_mpfr.cpp checks the roundings against MPFR.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "number/number.h"
#include "support.h"

namespace {

using number::status;

number::status read(const std::string& s, number::exact& x)
{
    // A heap copy of exactly the field, so that a read past it is seen by
    // AddressSanitizer.
    std::unique_ptr<char[]> copy(new char[s.size() ? s.size() : 1]);
    std::memcpy(copy.get(), s.data(), s.size());
    return number::read(copy.get(), copy.get() + s.size(), x);
}

std::uint32_t single_bits(single v)
{
    std::uint32_t b;
    std::memcpy(&b, &v.f, sizeof b);
    return b;
}

std::uint64_t as_double(const std::string& s, status want_conversion = status::ok)
{
    number::exact x;
    EXPECT_EQ(read(s, x), status::ok) << s;
    double d = double_from_bits(0x7ff8000000000001u);
    EXPECT_EQ(number::to_double(x, d), want_conversion) << s;
    return bits_of(d);
}

std::uint32_t as_single(const std::string& s, status want_conversion = status::ok)
{
    number::exact x;
    EXPECT_EQ(read(s, x), status::ok) << s;
    single v(0.5f);
    EXPECT_EQ(number::to_single(x, v), want_conversion) << s;
    return single_bits(v);
}

struct syntax_case {
    const char* text;
    status want;
};

std::ostream& operator<<(std::ostream& os, const syntax_case& c)
{
    return os << "'" << c.text << "'";
}

class NumberSyntax : public testing::TestWithParam<syntax_case> {};

TEST_P(NumberSyntax, StatusOfTheWholeField)
{
    number::exact x;
    EXPECT_EQ(read(GetParam().text, x), GetParam().want) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(Table, NumberSyntax, testing::Values(
    syntax_case{"0", status::ok}, syntax_case{"-0", status::ok}, syntax_case{"+7", status::ok},
    syntax_case{"1.5", status::ok}, syntax_case{".5", status::ok}, syntax_case{"5.", status::ok},
    syntax_case{"1e5", status::ok}, syntax_case{"1E-5", status::ok}, syntax_case{"1e+05", status::ok},
    syntax_case{"0x1.8p+1", status::ok}, syntax_case{"0X1P-3", status::ok}, syntax_case{"0x.8", status::ok},
    syntax_case{"-0xAbC", status::ok}, syntax_case{"0x1.", status::ok}, syntax_case{"00012", status::ok},
    syntax_case{"", status::empty},
    syntax_case{"nan", status::not_finite}, syntax_case{"-NaN", status::not_finite},
    syntax_case{"inf", status::not_finite}, syntax_case{"+Infinity", status::not_finite},
    syntax_case{"INF", status::not_finite},
    syntax_case{"abc", status::not_a_number}, syntax_case{"-", status::not_a_number},
    syntax_case{"+", status::not_a_number}, syntax_case{".", status::not_a_number},
    syntax_case{"e5", status::not_a_number}, syntax_case{" 1", status::not_a_number},
    syntax_case{"infinit", status::not_a_number}, syntax_case{"nan(1)", status::not_a_number},
    syntax_case{"--1", status::not_a_number}, syntax_case{"-.e1", status::not_a_number},
    syntax_case{"1.5x", status::trailing}, syntax_case{"1..2", status::trailing},
    syntax_case{"1 ", status::trailing}, syntax_case{"1e", status::trailing},
    syntax_case{"1e+", status::trailing}, syntax_case{"1e5.5", status::trailing},
    syntax_case{"0x", status::trailing}, syntax_case{"0x.", status::trailing},
    syntax_case{"0x1p", status::trailing}, syntax_case{"0x1e+5", status::trailing},
    syntax_case{"0x1.8e3", status::ok},  // e is a hexadecimal digit
    syntax_case{"1p3", status::trailing}, syntax_case{"1,5", status::trailing}));

TEST(NumberSyntax, NulAndHighBytesInsideTheField)
{
    number::exact x;
    EXPECT_EQ(read(std::string("1\0" "2", 3), x), status::trailing);
    EXPECT_EQ(read(std::string("\0", 1), x), status::not_a_number);
    EXPECT_EQ(read("\xff" "1", x), status::not_a_number);
    EXPECT_EQ(read("1\xe9", x), status::trailing);
}

// The digits are taken eight at a time where eight are there: a byte
// next to the digits ('/' and ':' around them, a digit with its high bit
// set, a NUL, a blank) at each place of a long significand ends the
// number there, and the field is refused.
TEST(NumberSyntax, AByteBesideTheDigitsAtEveryPlace)
{
    const std::string digits = "1234567890123456.789012345";
    for (const char c : {'/', ':', '\xb0', '\xb9', '\0', ' '})
        for (std::size_t k = 0; k < digits.size(); k++) {
            std::string text = digits;
            text[k] = c;
            number::exact x;
            EXPECT_EQ(read(text, x), k == 0 ? status::not_a_number : status::trailing)
                << "byte " << static_cast<int>(static_cast<unsigned char>(c)) << " at " << k;
        }
    // And the eight digits' value, each digit in each place.
    for (int d = 0; d <= 9; d++)
        for (int k = 0; k < 16; k++) {
            std::string text = "1000000000000000";
            text[static_cast<std::size_t>(k)] = static_cast<char>('0' + d);
            if (k == 0 && d == 0)
                continue;
            number::exact x;
            ASSERT_EQ(read(text, x), status::ok) << text;
            double v = 0;
            ASSERT_EQ(number::to_double(x, v), status::ok);
            EXPECT_EQ(bits_of(v), bits_of(std::strtod(text.c_str(), nullptr))) << text;
        }
}

TEST(NumberValue, KnownBits)
{
    const std::uint32_t single_overflows = 0xffffffffu;
    const struct {
        const char* text;
        std::uint64_t d;
        std::uint32_t s;
    } cases[] = {
        {"0", 0, 0},
        {"-0", 0x8000000000000000u, 0x80000000u},
        {"-0e999999", 0x8000000000000000u, 0x80000000u},
        {"0.1", 0x3fb999999999999au, 0x3dcccccdu},
        {"0.2", 0x3fc999999999999au, 0x3e4ccccdu},
        {"1", 0x3ff0000000000000u, 0x3f800000u},
        {"0x1.8p+1", 0x4008000000000000u, 0x40400000u},
        {"-0x.8", 0xbfe0000000000000u, 0xbf000000u},
        {"4.9406564584124654e-324", 1, 0},
        {"2.4703282292062328e-324", 1, 0},  // above half the smallest
        {"2.4703282292062327e-324", 0, 0},  // below it
        {"0x1p-149", 0x36a0000000000000u, 1},
        {"0x1p-150", 0x3690000000000000u, 0},  // a tie, to even: zero
        {"0x1.000002p-150", 0x3690000020000000u, 1},
        {"1.7976931348623157e308", 0x7fefffffffffffffu, single_overflows},
        {"3.4028234663852886e38", 0x47efffffe0000000u, 0x7f7fffffu},
        {"16777217", 0x4170000010000000u, 0x4b800000u},  // single: a tie, to even
        {"16777219", 0x4170000030000000u, 0x4b800002u},  // single: a tie, to even, up
        {"9007199254740993", 0x4340000000000000u, 0x5a000000u},  // double: a tie, to even
    };
    for (const auto& c : cases) {
        EXPECT_EQ(as_double(c.text), c.d) << c.text;
        if (c.s == single_overflows)
            as_single(c.text, status::overflow);
        else
            EXPECT_EQ(as_single(c.text), c.s) << c.text;
    }
    // Too small for a single, not for a double.
    EXPECT_EQ(as_single("4.9406564584124654e-324"), 0u);
    EXPECT_EQ(as_single("-1e-50"), 0x80000000u);
    EXPECT_EQ(as_single("1.40129846e-45"), 1u);
}

TEST(NumberValue, OverflowLeavesTheResultAlone)
{
    const char* doubles[] = {"1.7976931348623159e308", "1e309", "-1e400", "0x1p1024", "1e+99999999999999999999"};
    for (const char* t : doubles)
        EXPECT_EQ(as_double(t, status::overflow), 0x7ff8000000000001u) << t;
    const char* singles[] = {"3.4028236e38", "1e39", "-0x1p128", "0x1.ffffffp127"};
    for (const char* t : singles)
        EXPECT_EQ(as_single(t, status::overflow), 0x3f000000u) << t;
    EXPECT_EQ(as_single("0x1.fffffefffp127"), 0x7f7fffffu);
}

// An exponent written with more digits than a word holds saturates: 2^64 + 10
// = 18446744073709551626 taken modulo 2^64 would be 10, and 1e10 a finite
// number of either width.
TEST(NumberValue, ExponentsBeyondAWordSaturate)
{
    const struct {
        const char* text;
        bool overflows;   // in both widths
        std::uint64_t d;  // otherwise the bits of each
        std::uint32_t s;
    } cases[] = {
        {"1e18446744073709551626", true, 0, 0},
        {"-1E+18446744073709551626", true, 0, 0},
        {"1e000018446744073709551626", true, 0, 0},
        {"0.0000000001e18446744073709551626", true, 0, 0},  // wrapped: 1
        {"0x1p18446744073709551626", true, 0, 0},           // wrapped: 1024
        {"1e-18446744073709551626", false, 0, 0},
        {"-1e-18446744073709551626", false, 0x8000000000000000u, 0x80000000u},
        {"10000000000e-18446744073709551626", false, 0, 0},  // wrapped: 1
        {"0x1p-18446744073709551626", false, 0, 0},
        {"0.0e18446744073709551626", false, 0, 0},  // zero, whatever the exponent
    };
    for (const auto& c : cases) {
        if (c.overflows) {
            as_double(c.text, status::overflow);
            as_single(c.text, status::overflow);
        } else {
            EXPECT_EQ(as_double(c.text), c.d) << c.text;
            EXPECT_EQ(as_single(c.text), c.s) << c.text;
        }
    }
}

TEST(NumberValue, HugeInputsInBoundedTime)
{
    std::string zeros(1000000, '0');
    // A million zeros after the point: 10^-1000001.
    EXPECT_EQ(as_double("0." + zeros + "1"), 0u);
    // ... and moved back by the exponent: 1.
    EXPECT_EQ(as_double("0." + zeros + "1e1000001"), 0x3ff0000000000000u);
    EXPECT_EQ(as_double("1" + zeros + "e-1000000"), 0x3ff0000000000000u);
    EXPECT_EQ(as_double("1" + zeros, status::overflow), 0x7ff8000000000001u);
    EXPECT_EQ(as_double("1e-999999999999"), 0u);
    EXPECT_EQ(as_double("-1e-99999999999999999999999"), 0x8000000000000000u);
    EXPECT_EQ(as_double("0x1p-99999999999999999999"), 0u);
    EXPECT_EQ(as_double("0." + zeros + "e99999999999999999999", status::ok), 0u);
    // 1 + 2^-53, the midpoint above 1, then a million zeros and a one: up.
    std::string mid = "1.00000000000000011102230246251565404236316680908203125";
    EXPECT_EQ(as_double(mid), 0x3ff0000000000000u);
    EXPECT_EQ(as_double(mid + zeros + "1"), 0x3ff0000000000001u);
    EXPECT_EQ(as_double(mid + zeros), 0x3ff0000000000000u);
    // The same below the midpoint: down.
    std::string below = "1.00000000000000011102230246251565404236316680908203124";
    EXPECT_EQ(as_double(below + std::string(1000000, '9')), 0x3ff0000000000000u);
}

TEST(NumberExact, DigitsBeyondTheCapAreMarked)
{
    number::exact x;
    std::string full = "1" + std::string(number::significant_max - 2, '0') + "1";
    ASSERT_EQ(read(full, x), status::ok);
    EXPECT_FALSE(x.truncated);
    ASSERT_EQ(read(full + "0000000000", x), status::ok);
    EXPECT_FALSE(x.truncated) << "trailing zeros are not digits lost";
    ASSERT_EQ(read("0.000" + full + "1", x), status::ok);
    EXPECT_TRUE(x.truncated);
    std::string hex = "0x1" + std::string(number::hex_digit_max - 2, '0') + "1";
    ASSERT_EQ(read(hex, x), status::ok);
    EXPECT_FALSE(x.truncated);
    ASSERT_EQ(read(hex + "8", x), status::ok);
    EXPECT_TRUE(x.truncated);
}

// The product of a number cut short rounds as that of its true value,
// told from the digits kept (its product and that of the next number up
// round alike), or it is refused (too_long, the result untouched) where
// the digits kept cannot tell.
TEST(NumberExact, ProductsOfATruncatedNumberRoundAsTheTrueOnes)
{
    const std::string third = "0." + std::string(number::significant_max + 1, '3') + "4";
    const struct {
        std::string text;
        int op;  // 0: square, else the factor
        std::string want;  // the true product as an exact decimal, or "" for too_long
        const char* shows;
    } cases[] = {
        {third, 0, "0." + std::string(1200, '1'), "about 1/9, far from any boundary: the double nearest 1/9"},
        {third, 3, "1." + std::string(number::significant_max + 1, '0') + "2", "3 x is 1 + 2e-1102"},
        {"-" + third, 2, "-0." + std::string(number::significant_max + 1, '6') + "8", "with its sign"},
        {root_of_midpoint, 0, "", "the square just below the midpoint of 1 and the next double"},
        {third_of_midpoint, 3, "", "the triple just below the midpoint of 1 + 2^-52 and 1 + 2^-51"},
        {third_of_midpoint, 2, "0.66666666666666688871127159169797475139300028483072916" + std::string(1097, '6'),
         "twice it: a boundary has too few digits to lie between 2 N and 2 N + 2"},
    };
    for (const auto& c : cases) {
        number::exact x, r, w;
        ASSERT_EQ(read(c.text, x), status::ok);
        ASSERT_TRUE(x.truncated) << c.shows;
        r.exponent = 7;
        status st = c.op == 0 ? number::square(x, r) : number::times(x, static_cast<std::uint32_t>(c.op), r);
        if (c.want.empty()) {
            EXPECT_EQ(st, status::too_long) << c.shows;
            EXPECT_EQ(r.exponent, 7) << c.shows;
            EXPECT_TRUE(r.digits_or_limbs.empty()) << c.shows;
            continue;
        }
        ASSERT_EQ(st, status::ok) << c.shows;
        ASSERT_EQ(read(c.want, w), status::ok);
        double d = 0, e = 0;
        single f = 0.0f, g = 0.0f;
        ASSERT_EQ(number::to_double(r, d), status::ok) << c.shows;
        ASSERT_EQ(number::to_double(w, e), status::ok) << c.shows;
        EXPECT_EQ(bits_of(d), bits_of(e)) << c.shows;
        ASSERT_EQ(number::to_single(r, f), status::ok) << c.shows;
        ASSERT_EQ(number::to_single(w, g), status::ok) << c.shows;
        EXPECT_EQ(std::memcmp(&f.f, &g.f, sizeof f.f), 0) << c.shows;
    }
}

TEST(NumberExact, DerivedConstantsRoundOnceFromTheExactProduct)
{
    const struct {
        const char* text;
        int op;  // 0: square, else the factor
        double want;
    } cases[] = {
        {"0.2", 0, 0.04},  // not 0.2 rounded, then squared
        {"0.1", 0, 0.01},
        {"-0.3", 0, 0.09},
        {"0.1", 3, 0.3},   // not 0.30000000000000004
        {"0.03125", 3, 0.09375},
        {"-0.4125", 2, -0.825},
        {"1.36125", 1, 1.36125},
        {"0x1.8p-1", 0, 0.5625},
        {"-0", 3, -0.0},
        {"1e200", 0, 0.0},  // overflows: see below
    };
    for (const auto& c : cases) {
        number::exact x;
        ASSERT_EQ(read(c.text, x), status::ok);
        number::exact y = c.op == 0 ? squared(x) : multiplied(x, static_cast<std::uint32_t>(c.op));
        double d = 0;
        if (std::string(c.text) == "1e200") {
            EXPECT_EQ(number::to_double(y, d), status::overflow);
            continue;
        }
        ASSERT_EQ(number::to_double(y, d), status::ok) << c.text;
        EXPECT_EQ(bits_of(d), bits_of(c.want)) << c.text << " op " << c.op;
    }
    number::exact x;
    ASSERT_EQ(read("0.5", x), status::ok);
    number::exact y = squared(squared(x));
    EXPECT_FALSE(y.negative);
    single s(0.0f);
    ASSERT_EQ(number::to_single(y, s), status::ok);
    EXPECT_EQ(single_bits(s), single_bits(single(0.0625f)));
}

// The square of a value of 19 digits (numpy's %.18e) is rounded in words
// of its own; the same value with more digits (times 10^18, the exponent
// 18 lower) goes the general way.  Both roundings agree, to double and to
// single, including squares whose digits end in a 5 (a tie's neighbourhood).
TEST(NumberExact, SquaresOfNineteenDigitsRoundAsTheGeneralPath)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; i++) {
        char text[64];
        const unsigned long long m = 1000000000000000000ull + random() % 9000000000000000000ull;
        const int e = static_cast<int>(random() % 30) - 22;
        std::snprintf(text, sizeof text, "%c%llu.%018llue%+d", i % 3 ? '-' : ' ', m / 1000000000000000000ull,
                      m % 1000000000000000000ull, e);
        number::exact x;
        ASSERT_EQ(read(text + (i % 3 ? 0 : 1), x), status::ok) << text;
        if (i % 5 == 0)
            x.digits_or_limbs[0] |= 1;  // odd: an odd square, ending in 5 where m ends in 5
        const number::exact y = squared(x);
        number::exact wide = multiplied(multiplied(y, 1000000000u), 1000000000u);
        wide.exponent -= 18;
        double d = 0, dw = 0;
        const status sd = number::to_double(y, d), sw = number::to_double(wide, dw);
        ASSERT_EQ(sd, sw) << text;
        if (sd == status::ok) {
            EXPECT_EQ(bits_of(d), bits_of(dw)) << text;
        }
        single f(0.0f), fw(0.0f);
        const status fd = number::to_single(y, f), fsw = number::to_single(wide, fw);
        ASSERT_EQ(fd, fsw) << text;
        if (fd == status::ok) {
            EXPECT_EQ(single_bits(f), single_bits(fw)) << text;
        }
    }
}

std::string ext_decimal(std::uint16_t se, std::uint64_t m)
{
    char out[number::ext_decimal_max];
    std::size_t n = number::ext_decimal(ext_bits{m, se}, out);
    EXPECT_LE(n, number::ext_decimal_max);
    return std::string(out, n);
}

TEST(NumberPrint, ExtendedFormsWorkedByHand)
{
    EXPECT_EQ(ext_decimal(0x3fff, 0x8000000000000000u), "1.00000000000000000000e+00");
    EXPECT_EQ(ext_decimal(0xbfff, 0xc000000000000000u), "-1.50000000000000000000e+00");
    EXPECT_EQ(ext_decimal(0x0000, 0), "0.00000000000000000000e+00");
    EXPECT_EQ(ext_decimal(0x8000, 0), "-0.00000000000000000000e+00");
    EXPECT_EQ(ext_decimal(0x4002, 0xa000000000000000u), "1.00000000000000000000e+01");
    EXPECT_EQ(ext_decimal(0x7fff, 0x8000000000000000u), "inf");
    EXPECT_EQ(ext_decimal(0xffff, 0x8000000000000000u), "-inf");
    EXPECT_EQ(ext_decimal(0x7fff, 0xc000000000000000u), "nan");
    EXPECT_EQ(ext_decimal(0x7fff, 0x0000000000000000u), "nan");  // pseudo-infinity
    // 0.1 in extended: 0xc.ccccccccccccccdp-7.
    EXPECT_EQ(ext_decimal(0x3ffb, 0xcccccccccccccccdu), "1.00000000000000000001e-01");
    // The largest and the smallest: four exponent digits.
    EXPECT_EQ(ext_decimal(0x7ffe, 0xffffffffffffffffu), "1.18973149535723176502e+4932");
    EXPECT_EQ(ext_decimal(0x0000, 1), "3.64519953188247460253e-4951");

    char out[number::ext_hex_max];
    std::size_t n = number::ext_hex(ext_bits{0xcccccccccccccccdu, 0xbffb}, out);
    EXPECT_EQ(std::string(out, n), "bffb:cccccccccccccccd");
}

TEST(NumberPrint, ShortestReadsBackToTheSameBits)
{
    std::mt19937_64 rng(20261223);
    char out[number::shortest_max];
    for (int i = 0; i < 20000; i++) {
        std::uint64_t b = rng();
        if ((b >> 52 & 0x7ff) == 0x7ff)
            continue;
        double d = double_from_bits(b);
        std::string t(out, number::shortest(d, out));
        EXPECT_EQ(as_double(t), b) << t;
        std::uint32_t sb = static_cast<std::uint32_t>(b);
        if ((sb >> 23 & 0xff) == 0xff)
            continue;
        float f;
        std::memcpy(&f, &sb, sizeof f);
        std::string u(out, number::shortest(single(f), out));
        EXPECT_EQ(as_single(u), sb) << u;
    }
    EXPECT_EQ(std::string(out, number::shortest(0.1, out)), "0.1");
    EXPECT_EQ(std::string(out, number::shortest(single(0.1f), out)), "0.1");
    EXPECT_EQ(std::string(out, number::shortest(double_from_bits(1), out)), "5e-324");
}

} // namespace
