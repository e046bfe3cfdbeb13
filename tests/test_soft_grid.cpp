// The software extended real against the x87 unit on every class of
// encoding, each against each: the result's bits and all five flags, one
// case per pair, so that each difference is reported with its operands.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "number/number.h"
#include "real/real.h"
#include "x87_unit.h"

namespace {

// The text's extent comes from what ext_hex returns, so the string is built without looking for a
// terminator in the buffer.
std::string hex(ext_bits b)
{
    char s[number::ext_hex_max];
    return std::string(s, number::ext_hex(b, s));
}

// Bit i of f selects names[i], so 0x21 (bits 0 and 5) gives "invalid|inexact". The empty entry at
// bit 1 keeps the index equal to the bit number; that bit set alone still reads as "none". Bits
// above 5 are ignored.
std::string flag_names(unsigned f)
{
    std::string s;
    const char* names[] = {"invalid", "", "divide-by-zero", "overflow", "underflow", "inexact"};
    for (int i = 0; i < 6; i++)
        if (f & (1u << i))
            s += std::string(s.empty() ? "" : "|") + names[i];
    return s.empty() ? "none" : s;
}

// One representative or two of each class, both signs.
std::vector<ext_bits> special_encodings()
{
    // Each entry is {significand, sign and exponent}, and bit 63 of the significand is the
    // explicit integer bit. Entries that have it clear under a nonzero exponent are the unnormals
    // and pseudo classes. The sign bit must stay clear here, because the loop below makes the
    // negative twin by setting it.
    const ext_bits positive[] = {
        {0, 0},                                // zero
        {1, 0},                                // smallest subnormal
        {0x7fffffffffffffffu, 0},              // largest subnormal
        {0x8000000000000000u, 0},              // pseudo-denormals
        {0xffffffffffffffffu, 0},
        {0x8000000000000000u, 1},              // smallest normal
        {0x8000000000000000u, 0x3fff},         // one
        {0xc000000000000001u, 0x3fff},
        {0xffffffffffffffffu, 0x7ffe},         // largest finite
        {0x4000000000000000u, 0x3fff},         // unnormals
        {0, 0x3fff},
        {0x8000000000000000u, 0x7fff},         // infinity
        {0, 0x7fff},                           // pseudo-infinity
        {0xc000000000000000u, 0x7fff},         // quiet NaNs
        {0xc000000000000001u, 0x7fff},
        {0x8000000000000001u, 0x7fff},         // signalling NaNs
        {0xa000000000000000u, 0x7fff},
        {0x4000000000000000u, 0x7fff},         // pseudo-NaNs
        {0x0000000000000001u, 0x7fff},
    };
    std::vector<ext_bits> v;
    for (ext_bits b : positive) {
        v.push_back(b);
        // Setting bit 15 turns 0x3fff into 0xbfff and leaves the significand alone. The OR is
        // computed as int, so the braces need the cast back to 16 bits. With 19 entries above, the
        // result holds 38 encodings.
        v.push_back(ext_bits{b.significand, static_cast<std::uint16_t>(b.sign_exponent | 0x8000)});
    }
    return v;
}

struct pair_case {
    char op;  // + - * / or c for the comparison
    ext_bits a, b;
};

// GoogleTest's listing of a failed case: the operands, not the bytes of the struct.
void PrintTo(const pair_case& c, std::ostream* os)
{
    *os << hex(c.a) << " " << c.op << " " << hex(c.b);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and needs each one
// to be unique. So the operator becomes a word, both operands are spelled out in full, and the
// colons in their text are replaced. Any operator outside the four arithmetic ones is named
// "compare".
std::string name_of(const testing::TestParamInfo<pair_case>& info)
{
    const char* op = info.param.op == '+'   ? "add"
                     : info.param.op == '-' ? "sub"
                     : info.param.op == '*' ? "mul"
                     : info.param.op == '/' ? "div"
                                            : "compare";
    std::string s = std::string(op) + "_" + hex(info.param.a) + "_" + hex(info.param.b);
    for (char& c : s)
        if (c == ':')
            c = '_';
    return s;
}

void expect_arith(const pair_case& c)
{
    // A named object, so that it lives until the end of the function and spans the calls to the
    // unit; an unnamed temporary would be destroyed at once.
    x87::masked_unit unit;
    x87::outcome h = x87::arith(c.op, c.a, c.b);
    soft::result s = x87::soft_arith(c.op, from_bits(c.a), from_bits(c.b));
    // The software result is repacked as an encoding and compared as such, not as a number: a
    // numeric comparison would call a NaN different from itself and +0 equal to -0.
    ext_bits sb{s.m, s.se};
    EXPECT_TRUE(h.r == sb && h.flags == s.flags)
        << hex(c.a) << " " << c.op << " " << hex(c.b) << ": x87 " << hex(h.r) << " " << flag_names(h.flags)
        << ", software " << hex(sb) << " " << flag_names(s.flags);
}

void expect_compare(const pair_case& c)
{
    x87::masked_unit unit;
    x87::compare_outcome h = x87::compare(c.a, c.b);
    unsigned flags = 0;
    ext x = from_bits(c.a), y = from_bits(c.b);
    // order_code brings the software's answer to the unit's scale of -1, 0, 1 and 2, so that the
    // two can be compared as integers. The flags are gathered separately in the variable that
    // starts at zero.
    int s = x87::order_code(soft::compare(x, y, flags));
    EXPECT_TRUE(h.order == s && h.flags == flags)
        << hex(c.a) << " vs " << hex(c.b) << ": x87 " << h.order << " " << flag_names(h.flags) << ", software " << s
        << " " << flag_names(flags) << " (-1 less, 0 equal, 1 greater, 2 unordered)";
    // The programs' own tests, which have a path of their own for normal operands.
    if (h.order != 2) {
        // Both tests run for every ordered pair, so equal operands (order 0) must make < and >
        // both false. Unordered pairs are not put through the operators here.
        EXPECT_EQ(x < y, h.order == -1) << hex(c.a) << " < " << hex(c.b);
        EXPECT_EQ(x > y, h.order == 1) << hex(c.a) << " > " << hex(c.b);
    }
}

void expect_pair(const pair_case& c)
{
    if (c.op == 'c')
        expect_compare(c);
    else
        expect_arith(c);
}

// All ordered pairs, an encoding with itself included: 38 * 38 = 1444 for each of five operations,
// 7220 cases. Both orders matter, since subtraction, division and the choice between two NaNs can
// depend on the side.
std::vector<pair_case> every_pair()
{
    std::vector<ext_bits> v = special_encodings();
    std::vector<pair_case> cases;
    for (char op : {'+', '-', '*', '/', 'c'})
        for (ext_bits a : v)
            for (ext_bits b : v)
                cases.push_back(pair_case{op, a, b});
    return cases;
}

class SpecialPair : public testing::TestWithParam<pair_case> {};

TEST_P(SpecialPair, SameAsTheX87Unit) { expect_pair(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EveryClassAgainstEvery, SpecialPair, testing::ValuesIn(every_pair()), name_of);

// Narrowing to single and double.
struct narrowing_case {
    ext_bits a;
};

// Relies on the separator being the fifth character of the hex text, where name_of searches for
// it. If that format changed, this would overwrite a digit and leave a character that GoogleTest
// refuses in a name.
std::string narrowing_name(const testing::TestParamInfo<narrowing_case>& info)
{
    std::string s = hex(info.param.a);
    s[4] = '_';
    return s;
}

// Checks both formats for one operand, each with its own flags, so a failure in one does not hide
// the other.
void expect_narrowings(ext_bits a)
{
    x87::masked_unit unit;
    x87::single_outcome hs = x87::to_single(a);
    x87::double_outcome hd = x87::to_double(a);
    soft::float_result ss = soft::to_float(from_bits(a));
    soft::double_result sd = soft::to_double(from_bits(a));
    std::uint32_t us;
    std::uint64_t ud;
    // The values are copied out as integers because comparing floats would fail on equal NaNs and
    // miss a wrong sign on zero.
    std::memcpy(&us, &ss.v, sizeof us);
    std::memcpy(&ud, &sd.v, sizeof ud);
    EXPECT_TRUE(hs.bits == us && hs.flags == ss.flags)
        << hex(a) << " to single: x87 " << std::hex << hs.bits << " " << flag_names(hs.flags) << ", software " << us
        << " " << flag_names(ss.flags);
    EXPECT_TRUE(hd.bits == ud && hd.flags == sd.flags)
        << hex(a) << " to double: x87 " << std::hex << hd.bits << " " << flag_names(hd.flags) << ", software " << ud
        << " " << flag_names(sd.flags);
}

std::vector<narrowing_case> narrowing_cases()
{
    std::vector<narrowing_case> cases;
    for (ext_bits a : special_encodings())
        cases.push_back(narrowing_case{a});
    return cases;
}

// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as the struct.
void PrintTo(const narrowing_case& c, std::ostream* os)
{
    *os << hex(c.a);
}

class Narrowing : public testing::TestWithParam<narrowing_case> {};

TEST_P(Narrowing, SameAsTheX87Unit) { expect_narrowings(GetParam().a); }

INSTANTIATE_TEST_SUITE_P(EveryClass, Narrowing, testing::ValuesIn(narrowing_cases()), narrowing_name);

// Widening every class of single and double encoding.
struct widening_case {
    int width;  // 32 or 64
    // The encoding itself; a single occupies the low 32 bits and the upper half is zero.
    std::uint64_t u;
};

std::string widening_name(const testing::TestParamInfo<widening_case>& info)
{
    char s[40];
    std::snprintf(s, sizeof s, "%s_%016llx", info.param.width == 32 ? "single" : "double",
                  static_cast<unsigned long long>(info.param.u));
    return s;
}

std::vector<widening_case> widening_cases()
{
    // The same classes in the same order as the doubles below: zero, smallest and largest
    // subnormal, smallest normal, one, largest finite, infinity, two quiet NaNs and two signalling
    // ones.
    const std::uint32_t singles[] = {0, 1, 0x7fffff, 0x800000, 0x3f800000, 0x7f7fffff,
                                     0x7f800000, 0x7fc00000, 0x7fc00001, 0x7f800001, 0x7fa00000};
    const std::uint64_t doubles[] = {0,
                                     1,
                                     0xfffffffffffffu,
                                     0x10000000000000u,
                                     0x3ff0000000000000u,
                                     0x7fefffffffffffffu,
                                     0x7ff0000000000000u,
                                     0x7ff8000000000000u,
                                     0x7ff8000000000001u,
                                     0x7ff0000000000001u,
                                     0x7ff4000000000000u};
    std::vector<widening_case> cases;
    for (std::uint32_t u : singles) {
        cases.push_back(widening_case{32, u});
        cases.push_back(widening_case{32, u | 0x80000000u});
    }
    for (std::uint64_t u : doubles) {
        cases.push_back(widening_case{64, u});
        // The shifted one must be 64 bits wide, as shifting an int by 63 is undefined. Eleven
        // patterns in each format, with both signs, make 44 cases.
        cases.push_back(widening_case{64, u | (std::uint64_t(1) << 63)});
    }
    return cases;
}

void PrintTo(const widening_case& c, std::ostream* os)
{
    *os << (c.width == 32 ? "single " : "double ") << std::hex << c.u;
}

class Widening : public testing::TestWithParam<widening_case> {};

// The unit is given the raw bits and the software a float or double holding the same bits, copied
// by memcpy so that no numeric conversion takes place. Both results are extended, so one check
// after the branches serves both widths.
TEST_P(Widening, SameAsTheX87Unit)
{
    widening_case c = GetParam();
    x87::masked_unit unit;
    x87::outcome h;
    soft::result s;
    if (c.width == 32) {
        std::uint32_t u = static_cast<std::uint32_t>(c.u);
        float f;
        std::memcpy(&f, &u, sizeof f);
        h = x87::from_single(u);
        s = soft::from_float(f);
    } else {
        double d;
        std::memcpy(&d, &c.u, sizeof d);
        h = x87::from_double(c.u);
        s = soft::from_double(d);
    }
    ext_bits sb{s.m, s.se};
    EXPECT_TRUE(h.r == sb && h.flags == s.flags) << std::hex << c.u << ": x87 " << hex(h.r) << " "
                                                 << flag_names(h.flags) << ", software " << hex(sb) << " "
                                                 << flag_names(s.flags);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, Widening, testing::ValuesIn(widening_cases()), widening_name);

// The cases where the software real once differed from the unit, by name.
struct named_case {
    // Used unchanged as the test's name, so it must be unique in the table and contain only
    // letters, digits and underscores.
    const char* name;
    pair_case c;  // op 's' and 'd': a narrowing of a to single or double
};

// In the single case 0xbf80 without its sign is 0x3f80, 127 below the bias 0x3fff, so the all-ones
// significand lies just under 2^-126 and rounds up to it. In the double case the exponent is 1023
// below the bias and the significand has 54 ones, one more than a double holds: a tie, which goes
// to even and so up to 2^-1022.
const named_case differed[] = {
    // Tininess after rounding: the exact value lies below the smallest
    // normal but rounds to it, so no underflow.
    {"ProductRoundedUpToTheSmallestNormal", {'*', {0x9492b201c4c0f4b3u, 0x0b86}, {0xdc8d2d315e07dccau, 0xb479}}},
    {"SingleRoundedUpToTheSmallestNormal", {'s', {0xffffffffffffffffu, 0xbf80}, {}}},
    {"DoubleRoundedUpToTheSmallestNormal", {'d', {0xfffffffffffffc00u, 0x3c00}, {}}},
    // A signalling and a quiet NaN give the quiet one, whatever the significands.
    {"SignallingPlusQuietNaN", {'+', {0x8000000000000001u, 0x7fff}, {0xc000000000000000u, 0x7fff}}},
    {"QuietOverSignallingNaN", {'/', {0xc000000000000000u, 0xffff}, {0xa000000000000000u, 0x7fff}}},
    // Pseudo-denormals weigh as exponent 1.
    {"PseudoDenormalEqualsSmallestNormal", {'c', {0x8000000000000000u, 0}, {0x8000000000000000u, 1}}},
    {"PseudoDenormalAboveSmallestNormal", {'c', {0xffffffffffffffffu, 0}, {0x8000000000000000u, 1}}},
    {"NegativePseudoDenormalBelowSmallestNormal",
     {'c', {0xffffffffffffffffu, 0x8000}, {0x8000000000000000u, 0x8001}}},
    {"PseudoDenormalAboveSubnormal", {'c', {0x8000000000000000u, 0}, {0x7fffffffffffffffu, 0}}},
    {"NegativePseudoDenormalBelowZero", {'c', {0x8000000000000000u, 0x8000}, {0, 0}}},
};

void PrintTo(const named_case& n, std::ostream* os)
{
    // Narrowings leave b empty, so only a is printed; the other operations go to the overload for
    // pairs.
    if (n.c.op == 's' || n.c.op == 'd')
        *os << hex(n.c.a) << (n.c.op == 's' ? " to single" : " to double");
    else
        PrintTo(n.c, os);
}

class Differed : public testing::TestWithParam<named_case> {};

TEST_P(Differed, SameAsTheX87Unit)
{
    const pair_case& c = GetParam().c;
    // The letter matters only for printing: either one runs both narrowings of a.
    if (c.op == 's' || c.op == 'd')
        expect_narrowings(c.a);
    else
        expect_pair(c);
}

INSTANTIATE_TEST_SUITE_P(Once, Differed, testing::ValuesIn(differed),
                         [](const testing::TestParamInfo<named_case>& info) { return std::string(info.param.name); });

} // namespace
