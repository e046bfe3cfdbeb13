// The number reader, the exact products and the 21-digit printer against
// MPFR: mpfr_strtofr rounded to 24 or 53 bits in the width's exponent range,
// subnormals by mpfr_subnormalize; exact products of the digits by GMP;
// MPFR's "%Re" for 21 digits.  The hard inputs are the roundings' own
// boundaries written out exactly (midpoints, and a unit of the 800th digit
// beyond them either way), the subnormal and overflow ends of each width,
// then random strings.
#include <cstdint>
#include <cstring>
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>
#include <random>
#include <string>
#include <vector>

#include "number/digits.h"
#include "oracle.h"
#include "number/number.h"
#include "support.h"

namespace {

using number::status;

struct width {
    const char* name;
    int precision;
    int emin_ulp;   // exponent of the smallest subnormal
    int emax;       // 2^emax overflows
};

const width single_w{"single", 24, -149, 128};
const width double_w{"double", 53, -1074, 1024};

// What MPFR makes of the text: overflow, or the bits of the width.
struct result {
    bool overflow = false;
    std::uint64_t bits = 0;
    bool operator==(const result& o) const { return overflow == o.overflow && (overflow || bits == o.bits); }
};

std::ostream& operator<<(std::ostream& os, const result& r)
{
    if (r.overflow)
        return os << "overflow";
    char b[32];
    std::snprintf(b, sizeof b, "0x%016llx", static_cast<unsigned long long>(r.bits));
    return os << b;
}

result theirs(const std::string& text, const width& w)
{
    bool hex = text.find_first_of("xX") != std::string::npos;
    std::size_t read = 0;
    std::uint64_t bits = 0;
    result r;
    r.overflow = !model_round(text, hex ? 16 : 10, w.precision, bits, &read);
    EXPECT_EQ(read, text.size()) << "MPFR stopped early in " << text;
    if (!r.overflow)
        r.bits = bits;
    return r;
}

result from(const number::exact& x, const width& w)
{
    result r;
    if (w.precision == 24) {
        single s(0.0f);
        r.overflow = number::to_single(x, s) == status::overflow;
        std::uint32_t b;
        std::memcpy(&b, &s.f, sizeof b);
        r.bits = b;
    } else {
        double d = 0;
        r.overflow = number::to_double(x, d) == status::overflow;
        r.bits = bits_of(d);
    }
    return r;
}

result ours(const std::string& text, const width& w)
{
    number::exact x;
    EXPECT_EQ(number::read(text.data(), text.data() + text.size(), x), status::ok) << text;
    return from(x, w);
}

std::string z_text(const mpz_t z, int base)
{
    std::vector<char> buf(mpz_sizeinbase(z, base) + 2);
    mpz_get_str(buf.data(), base, z);
    return buf.data();
}

// D 10^E as text.
std::string decimal(const mpz_t D, long E, bool negative = false)
{
    return (negative ? "-" : "") + z_text(D, 10) + "e" + std::to_string(E);
}

std::string hexadecimal(const mpz_t D, long E, bool negative = false)
{
    return (negative ? "-0x" : "0x") + z_text(D, 16) + "p" + std::to_string(E);
}

class NumberMpfr : public testing::Test {
protected:
    static void SetUpTestSuite() { oracle_start(); }
};

// The boundaries around M 2^e (M below 2^precision): the value itself, the
// midpoint above it, and a unit of the 800th digit past the midpoint either
// way, in decimal and in hexadecimal.
void check_around(const width& w, std::uint64_t M, int e, bool negative)
{
    mpz_t v, D, t;
    mpz_inits(v, D, t, nullptr);
    for (int mid = 0; mid < 2; mid++) {
        // v 2^f exactly: v = M, or 2M + 1 with f = e - 1.
        mpz_set_ui(v, static_cast<unsigned long>(M >> 32));
        mpz_mul_2exp(v, v, 32);
        mpz_add_ui(v, v, static_cast<unsigned long>(M & 0xffffffffu));
        long f = e;
        if (mid) {
            mpz_mul_2exp(v, v, 1);
            mpz_add_ui(v, v, 1);
            f = e - 1;
        }
        long E = 0;
        if (f >= 0) {
            mpz_mul_2exp(D, v, static_cast<unsigned long>(f));
        } else {
            mpz_ui_pow_ui(t, 5, static_cast<unsigned long>(-f));
            mpz_mul(D, v, t);
            E = f;
        }
        std::vector<std::string> texts{decimal(D, E, negative), hexadecimal(v, f, negative)};
        for (int dir = mpz_sgn(v) ? -1 : 1; dir <= 1; dir += 2) {
            mpz_ui_pow_ui(t, 10, 800);
            mpz_mul(t, t, D);
            if (dir < 0)
                mpz_sub_ui(t, t, 1);
            else
                mpz_add_ui(t, t, 1);
            texts.push_back(decimal(t, E - 800, negative));
            mpz_mul_2exp(t, v, 64);
            if (dir < 0)
                mpz_sub_ui(t, t, 1);
            else
                mpz_add_ui(t, t, 1);
            texts.push_back(hexadecimal(t, f - 64, negative));
        }
        for (const auto& s : texts)
            EXPECT_EQ(ours(s, w), theirs(s, w)) << w.name << " " << s.substr(0, 80) << "... (" << s.size() << " chars)";
    }
    mpz_clears(v, D, t, nullptr);
}

TEST_F(NumberMpfr, BoundariesOfEachWidth)
{
    for (const width* w : {&single_w, &double_w}) {
        std::uint64_t top = std::uint64_t(1) << (w->precision - 1);
        std::uint64_t all = (top << 1) - 1;
        int emax_ulp = w->emax - w->precision;
        // Zero and the smallest subnormal (the midpoints of both: half the
        // smallest, a tie to zero), the last subnormal, the smallest normal,
        // a power of two (its spacing halves below it), the largest finite
        // (its midpoint is the overflow boundary).
        const struct {
            std::uint64_t M;
            int e;
        } cases[] = {
            {0, w->emin_ulp}, {1, w->emin_ulp}, {2, w->emin_ulp}, {3, w->emin_ulp},
            {top - 1, w->emin_ulp}, {top, w->emin_ulp}, {top + 1, w->emin_ulp},
            {top, 0}, {all, -1}, {top, -w->precision}, {all, -w->precision},
            {all, emax_ulp}, {all - 1, emax_ulp}, {top, emax_ulp},
            {all, emax_ulp - 1},
        };
        for (const auto& c : cases)
            for (bool negative : {false, true})
                check_around(*w, c.M, c.e, negative);
    }
}

TEST_F(NumberMpfr, MidpointsOfRandomValues)
{
    std::mt19937_64 rng(1);
    for (const width* w : {&single_w, &double_w}) {
        std::uint64_t top = std::uint64_t(1) << (w->precision - 1);
        int emax_ulp = w->emax - w->precision;
        for (int i = 0; i < 600; i++) {
            std::uint64_t M = top | (rng() & (top - 1));
            int e = w->emin_ulp + static_cast<int>(rng() % static_cast<std::uint64_t>(emax_ulp - w->emin_ulp + 1));
            if (i % 8 == 0) {
                M &= top - 1;  // a subnormal
                e = w->emin_ulp;
            }
            check_around(*w, M, e, rng() & 1);
        }
    }
}

std::string random_decimal(std::mt19937_64& rng, int max_digits, int max_exponent)
{
    int n = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(max_digits));
    std::string s;
    if (rng() % 4 == 0)
        s += rng() % 2 ? '-' : '+';
    int point = static_cast<int>(rng() % static_cast<std::uint64_t>(n + 2)) - 1;  // -1: none
    for (int i = 0; i < n; i++) {
        if (i == point)
            s += '.';
        s += static_cast<char>('0' + rng() % 10);
    }
    if (point == n)
        s += '.';
    if (rng() % 8 != 0) {
        s += rng() % 2 ? 'e' : 'E';
        long e = static_cast<long>(rng() % static_cast<std::uint64_t>(2 * max_exponent + 1)) - max_exponent;
        s += std::to_string(e);
    }
    return s;
}

TEST_F(NumberMpfr, RandomDecimalStrings)
{
    std::mt19937_64 rng(2);
    for (int i = 0; i < 40000; i++) {
        std::string s = random_decimal(rng, 40, 400);
        EXPECT_EQ(ours(s, double_w), theirs(s, double_w)) << s;
        std::string t = random_decimal(rng, 40, 70);
        EXPECT_EQ(ours(t, single_w), theirs(t, single_w)) << t;
    }
}

TEST_F(NumberMpfr, RandomLongDigitStrings)
{
    std::mt19937_64 rng(3);
    for (int i = 0; i < 300; i++) {
        std::string s = random_decimal(rng, 1500, 1200);
        EXPECT_EQ(ours(s, double_w), theirs(s, double_w)) << s.substr(0, 60) << "... (" << s.size() << " chars)";
        EXPECT_EQ(ours(s, single_w), theirs(s, single_w)) << s.substr(0, 60) << "... (" << s.size() << " chars)";
    }
}

TEST_F(NumberMpfr, RandomHexConstants)
{
    std::mt19937_64 rng(4);
    const char* digit = "0123456789abcdefABCDEF";
    for (int i = 0; i < 20000; i++) {
        std::string s = rng() % 2 ? "-0x" : "0X";
        int n = 1 + static_cast<int>(rng() % 30);
        int point = static_cast<int>(rng() % static_cast<std::uint64_t>(n + 1)) - 1;
        for (int k = 0; k < n; k++) {
            if (k == point)
                s += '.';
            s += digit[rng() % 22];
        }
        if (rng() % 8 != 0)
            s += (rng() % 2 ? "p" : "P") + std::to_string(static_cast<long>(rng() % 2400) - 1200);
        EXPECT_EQ(ours(s, double_w), theirs(s, double_w)) << s;
        EXPECT_EQ(ours(s, single_w), theirs(s, single_w)) << s;
    }
}

// The inputs of real data files: few digits and small exponents, where the
// conversion works in one or two machine words (up to 19 digits, |E| up to
// 27) or a few more (squares, up to 38 digits and |E| up to 150), and up
// to 19 digits at every exponent a double reaches, with their squares; and the ties in that range: midpoints of neighbouring values
// written out in full, and x whose square is such a midpoint (k 2^g with k
// odd and k^2 one bit longer than the width), each also a unit of a far
// digit above and below.
TEST_F(NumberMpfr, ShortDecimalsAndTheirSquares)
{
    std::mt19937_64 rng(6);
    mpz_t D, P, t;
    mpz_inits(D, P, t, nullptr);
    // D 10^E read from text and squared, against MPFR on the exact texts.
    auto check = [&](const std::string& digits, long E, bool negative) {
        int n = static_cast<int>(digits.size());
        int move = static_cast<int>(rng() % static_cast<std::uint64_t>(n + 1));
        std::string text = digits.substr(0, static_cast<std::size_t>(n - move)) + "." +
                           digits.substr(static_cast<std::size_t>(n - move));
        if (text.front() == '.' && rng() % 2)
            text = "0" + text;
        if (E + move != 0 || rng() % 2)
            text += (rng() % 2 ? "e" : "E") + std::to_string(E + move);
        if (negative)
            text = "-" + text;
        else if (rng() % 4 == 0)
            text = "+" + text;
        mpz_set_str(D, digits.c_str(), 10);
        std::string plain = decimal(D, E, negative);
        number::exact x;
        ASSERT_EQ(number::read(text.data(), text.data() + text.size(), x), status::ok) << text;
        EXPECT_EQ(from(x, double_w), theirs(plain, double_w)) << text;
        EXPECT_EQ(from(x, single_w), theirs(plain, single_w)) << text;
        mpz_mul(P, D, D);
        std::string sq = decimal(P, 2 * E);
        EXPECT_EQ(from(squared(x), double_w), theirs(sq, double_w)) << text << " squared";
        EXPECT_EQ(from(squared(x), single_w), theirs(sq, single_w)) << text << " squared";
    };
    auto random_digits = [&](int n) {
        std::string d;
        for (int k = 0; k < n; k++)
            d += static_cast<char>('0' + rng() % 10);
        return d;
    };
    const struct {
        int max_digits;
        long max_exponent;
        int count;
    } shapes[] = {{6, 6, 20000}, {19, 30, 20000}, {20, 30, 5000}, {38, 160, 10000}, {19, 345, 20000}};
    for (const auto& shape : shapes)
        for (int i = 0; i < shape.count; i++) {
            int n = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(shape.max_digits));
            long E = static_cast<long>(rng() % static_cast<std::uint64_t>(2 * shape.max_exponent + 1)) -
                     shape.max_exponent - n / 2;
            check(random_digits(n), E, rng() & 1);
        }
    // A tie v 2^f written out: v 2^f for f >= 0, v 5^-f 10^f below; then a
    // unit of the 3rd digit after the last either way.
    auto write_out = [&](long f, long& E) {
        E = 0;
        if (f >= 0) {
            mpz_mul_2exp(D, D, static_cast<unsigned long>(f));
        } else {
            mpz_ui_pow_ui(t, 5, static_cast<unsigned long>(-f));
            mpz_mul(D, D, t);
            E = f;
        }
    };
    auto check_near = [&](long E) {
        std::string exact_digits = z_text(D, 10);
        bool negative = rng() & 1;
        check(exact_digits, E, negative);
        mpz_mul_ui(t, D, 1000);
        mpz_add_ui(t, t, 1);
        check(z_text(t, 10), E - 3, negative);
        mpz_mul_ui(t, D, 1000);
        mpz_sub_ui(t, t, 1);
        check(z_text(t, 10), E - 3, negative);
    };
    for (const width* w : {&double_w, &single_w}) {
        for (int i = 0; i < 3000; i++) {
            // Midpoints of neighbours with few enough digits: (2M + 1) 2^f.
            std::uint64_t top = std::uint64_t(1) << (w->precision - 1);
            std::uint64_t M = top | (rng() & (top - 1));
            long f = static_cast<long>(rng() % 60) - 30;
            mpz_set_ui(D, static_cast<unsigned long>(M >> 32));
            mpz_mul_2exp(D, D, 32);
            mpz_add_ui(D, D, static_cast<unsigned long>(M & 0xffffffffu));
            mpz_mul_2exp(D, D, 1);
            mpz_add_ui(D, D, 1);
            long E;
            write_out(f, E);
            check_near(E);
            // x = k 2^g whose square k^2 4^g is a midpoint: k odd, k^2 of
            // precision + 1 bits (about half of those drawn).
            std::uint64_t k_lo = std::uint64_t(1) << (w->precision / 2), k_hi = 2 * k_lo;
            std::uint64_t k = (k_lo + rng() % (k_hi - k_lo)) | 1;
            mpz_set_ui(D, static_cast<unsigned long>(k));
            mpz_mul(t, D, D);
            if (mpz_sizeinbase(t, 2) != static_cast<std::size_t>(w->precision + 1))
                continue;
            write_out(static_cast<long>(rng() % 40) - 20, E);
            check_near(E);
        }
    }
    mpz_clears(D, P, t, nullptr);
}

// Random D and E, the text of D 10^E with its point moved, and the exact
// products by GMP for MPFR to round.  The last 300 have more digits than
// the reader keeps (D of 1101 to 1600 digits, D 10^E near 1): their
// products are told from the digits kept.
TEST_F(NumberMpfr, ExactProducts)
{
    std::mt19937_64 rng(5);
    mpz_t D, P;
    mpz_inits(D, P, nullptr);
    for (int i = 0; i < 6300; i++) {
        const bool long_one = i >= 6000;
        int n = long_one ? 1101 + static_cast<int>(rng() % 500) : 1 + static_cast<int>(rng() % 60);
        std::string digits;
        for (int k = 0; k < n; k++)
            digits += static_cast<char>('0' + (k == 0 && long_one ? 1 + rng() % 9 : rng() % 10));
        long E = long_one ? static_cast<long>(rng() % 40) - 20 - n : static_cast<long>(rng() % 400) - 200 - n / 2;
        int move = static_cast<int>(rng() % static_cast<std::uint64_t>(n + 1));
        // digits[0, n - move) . digits[n - move, n) e (E + move)
        std::string text = digits.substr(0, static_cast<std::size_t>(n - move)) + "." +
                           digits.substr(static_cast<std::size_t>(n - move)) + "e" + std::to_string(E + move);
        if (text == ".e" + std::to_string(E + move))
            continue;
        bool negative = rng() & 1;
        if (negative)
            text = "-" + text;
        mpz_set_str(D, digits.c_str(), 10);
        number::exact x;
        ASSERT_EQ(number::read(text.data(), text.data() + text.size(), x), status::ok) << text;
        if (long_one) {
            ASSERT_TRUE(x.truncated) << text.substr(0, 60);
        }

        mpz_mul(P, D, D);
        std::string sq = decimal(P, 2 * E);
        EXPECT_EQ(from(squared(x), double_w), theirs(sq, double_w)) << text << " squared";
        EXPECT_EQ(from(squared(x), single_w), theirs(sq, single_w)) << text << " squared";
        for (unsigned k : {2u, 3u}) {
            mpz_mul_ui(P, D, k);
            std::string kx = decimal(P, E, negative);
            EXPECT_EQ(from(multiplied(x, k), double_w), theirs(kx, double_w)) << k << " times " << text;
            EXPECT_EQ(from(multiplied(x, k), single_w), theirs(kx, single_w)) << k << " times " << text;
        }
    }
    mpz_clears(D, P, nullptr);
}

std::string ext_decimal(ext_bits b)
{
    char out[number::ext_decimal_max];
    std::size_t n = number::ext_decimal(b, out);
    EXPECT_LE(n, number::ext_decimal_max);
    return std::string(out, n);
}

TEST_F(NumberMpfr, ExtendedDecimalBoundaries)
{
    std::vector<ext_bits> cases;
    for (std::uint16_t se : {0x0000, 0x0001, 0x7ffe, 0x3fff, 0x3ffe, 0x4000})
        for (std::uint64_t m : {std::uint64_t(1), std::uint64_t(2), std::uint64_t(0x7fffffffffffffff),
                                std::uint64_t(0x8000000000000000), std::uint64_t(0xffffffffffffffff),
                                std::uint64_t(0x8000000000000001)})
            for (std::uint16_t sign : {0, 0x8000})
                cases.push_back(ext_bits{m, static_cast<std::uint16_t>(se | sign)});
    // The extended values nearest the powers of ten, and their neighbours:
    // where the 21st digit carries into the exponent.
    mpfr_t p;
    mpfr_init2(p, 64);
    for (long k = -4950; k <= 4932; k += (k > -40 && k < 40) ? 1 : 37) {
        mpfr_set_ui(p, 10, MPFR_RNDN);
        mpfr_pow_si(p, p, k, MPFR_RNDN);
        mpz_t z;
        mpz_init(z);
        mpfr_exp_t e = mpfr_get_z_2exp(z, p);
        // The 64 bits of z, by 16-bit slices (a limb may be 32 bits).
        std::uint64_t m = 0;
        mpz_t t;
        mpz_init(t);
        for (int s = 48; s >= 0; s -= 16) {
            mpz_tdiv_q_2exp(t, z, static_cast<unsigned long>(s));
            m = (m << 16) | mpz_tdiv_ui(t, 65536);
        }
        mpz_clears(z, t, nullptr);
        long biased = static_cast<long>(e) + 63 + 16383;
        if (biased < 1)
            continue;  // a subnormal power: the random ones cover them
        for (int d = -1; d <= 1; d++)
            cases.push_back(ext_bits{m + static_cast<std::uint64_t>(d), static_cast<std::uint16_t>(biased)});
    }
    mpfr_clear(p);
    // The only exact ties of 21 digits: m / 8 for odd m with 125 m of 22
    // digits (m >= 8 10^18), whose last digit is a 5.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200; i++) {
        std::uint64_t m = rng() | 1;
        if (m < 8000000000000000000u)
            m += 8000000000000000000u;
        cases.push_back(ext_bits{m, static_cast<std::uint16_t>(i % 2 ? 0x403b : 0xc03b)});
    }
    for (ext_bits b : cases) {
        char h[number::ext_hex_max];
        std::string name(h, number::ext_hex(b, h));
        EXPECT_EQ(ext_decimal(b), model_ext_decimal(b)) << name;
    }
}

// The encoding of a positive x of 64 bits' precision inside the extended
// range, rounded already to a subnormal's bits where it is one.
ext_bits encoding(const mpfr_t x, std::uint16_t sign)
{
    mpz_t z, t;
    mpz_inits(z, t, nullptr);
    long e = static_cast<long>(mpfr_get_z_2exp(z, x));  // x = z 2^e, z of 64 bits
    // The 64 bits of z, by 16-bit slices (a limb may be 32 bits).
    std::uint64_t m = 0;
    for (int s = 48; s >= 0; s -= 16) {
        mpz_tdiv_q_2exp(t, z, static_cast<unsigned long>(s));
        m = (m << 16) | mpz_tdiv_ui(t, 65536);
    }
    mpz_clears(z, t, nullptr);
    long biased = e + 63 + 16383;
    if (biased < 1) {
        m >>= 1 - biased;
        biased = 0;
    }
    return ext_bits{m, static_cast<std::uint16_t>(biased | sign)};
}

// In every decade of the range, subnormal ones included, the largest
// extended value below the power of ten: where it lies within half a unit
// of the 21st digit of 10^k, its digits carry into a new decade and print
// as 10^k.  The other tests' stride meets none of those decades.
TEST_F(NumberMpfr, ExtendedDecimalCarryIntoEveryDecade)
{
    mpfr_t p;
    mpfr_init2(p, 64);
    int carries = 0;
    for (long k = -4950; k <= 4933; k++) {
        mpfr_set_ui(p, 10, MPFR_RNDN);
        int t = mpfr_pow_si(p, p, k, MPFR_RNDD);
        t = mpfr_subnormalize(p, t, MPFR_RNDD);
        if (t == 0)
            mpfr_nextbelow(p);  // 10^k itself is extended: its neighbour below
        ext_bits b = encoding(p, 0);
        std::string want = model_ext_decimal(b);
        if (want.compare(0, 23, "1.00000000000000000000e") == 0) {
            carries++;
            ext_bits minus{b.significand, static_cast<std::uint16_t>(b.sign_exponent | 0x8000)};
            EXPECT_EQ(ext_decimal(minus), "-" + want) << k;
        }
        char h[number::ext_hex_max];
        EXPECT_EQ(ext_decimal(b), want) << "below 10^" << k << ": " << std::string(h, number::ext_hex(b, h));
    }
    mpfr_clear(p);
    // The enumeration found the decades it is for.
    EXPECT_EQ(carries, 66);
}

// The engine behind both printers at every precision it serves: zero,
// random values near 1 and anywhere in its range, and exact ties (an odd M
// times 2^-j, j >= 1, is M 5^j 10^-j, whose last digit is a 5: a tie at one
// digit fewer than it has).
TEST_F(NumberMpfr, DecimalEngineAtEveryPrecision)
{
    auto engine = [](std::uint64_t m, int q, int n) {
        char out[number::digits_max + 8];
        return std::string(out, number::e_notation(m, q, n, out));
    };
    std::mt19937_64 rng(8);
    for (int n = 2; n <= number::digits_max; n++)
        EXPECT_EQ(engine(0, 0, n), model_digits(false, 0, 0, n));
    const int span = number::digits_q_max - number::digits_q_min + 1;
    for (int i = 0; i < 20000; i++) {
        std::uint64_t m = (rng() >> (rng() % 64)) | 1;
        int q = i % 2 ? number::digits_q_min + static_cast<int>(rng() % static_cast<std::uint64_t>(span))
                      : static_cast<int>(rng() % 161) - 80 - 63;
        int n = 2 + static_cast<int>(rng() % (number::digits_max - 1));
        ASSERT_EQ(engine(m, q, n), model_digits(false, m, q, n)) << m << " 2^" << q << " to " << n << " digits";
    }
    mpz_t z, t;
    mpz_inits(z, t, nullptr);
    int ties = 0;
    for (int i = 0; i < 20000; i++) {
        std::uint64_t M = (rng() >> (rng() % 62)) | 1;
        int j = 1 + static_cast<int>(rng() % 40);
        mpz_set_ui(z, static_cast<unsigned long>(M >> 32));
        mpz_mul_2exp(z, z, 32);
        mpz_add_ui(z, z, static_cast<unsigned long>(M & 0xffffffffu));
        mpz_ui_pow_ui(t, 5, static_cast<unsigned long>(j));
        mpz_mul(z, z, t);
        int n = static_cast<int>(z_text(z, 10).size()) - 1;
        if (n < 2 || n > number::digits_max)
            continue;
        ties++;
        ASSERT_EQ(engine(M, -j, n), model_digits(false, M, -j, n)) << M << " 2^-" << j << " to " << n << " digits";
    }
    mpz_clears(z, t, nullptr);
    EXPECT_GT(ties, 5000);
}

TEST_F(NumberMpfr, ExtendedDecimalRandomEncodings)
{
    std::mt19937_64 rng(6);
    for (int i = 0; i < 20000; i++) {
        std::uint64_t r = rng();
        ext_bits b{rng(), static_cast<std::uint16_t>(r)};
        if (i % 4 == 0)
            b.sign_exponent &= 0x8000;  // subnormals, pseudo-denormals
        if (i % 4 == 1)
            b.significand >>= r >> 58;  // short significands, unnormals
        char h[number::ext_hex_max];
        std::string name(h, number::ext_hex(b, h));
        EXPECT_EQ(ext_decimal(b), model_ext_decimal(b)) << name;
    }
}

} // namespace
