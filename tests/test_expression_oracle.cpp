// The expression compiler against the MPFR model: the integer power, the
// data constants in exact rational arithmetic, and random expressions over
// the whole language evaluated node by node with the same rounding rule,
// faults included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gmp.h>
#include <mpfr.h>
#include <random>
#include <string>
#include <vector>

#include "methods/expression.h"
#include "oracle.h"
#include "support.h"

namespace {

// Calls oracle_start on construction. A test that uses the MPFR model declares one as its first
// local, before any model value is made.
struct start {
    start() { oracle_start(); }
};

// Assembles an extended value from its raw fields without arithmetic. The exponent is not masked,
// so it must not exceed 0x7fff, or it would spill into the sign. The integer bit is explicit: the
// caller sets bit 63 for normal numbers, infinities and NaNs. For example, exponent 16383 with
// significand 2^63 is 1.0.
ext ext_of(bool negative, unsigned biased, std::uint64_t significand)
{
    ext_bits b;
    b.significand = significand;
    b.sign_exponent = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased);
    return from_bits(b);
}

// Flips the sign bit alone, so zeros, infinities and NaNs are negated without a floating-point
// operation.
ext negate_of(ext x)
{
    ext_bits b = bits(x);
    b.sign_exponent ^= 0x8000;
    return from_bits(b);
}

// MPFR's r^n, rounded once to extended with subnormals.
xr model_pown(ext r, long n)
{
    xr x = widen(r), out;
    // The ternary value t says on which side of the exact power the first rounding fell.
    // mpfr_subnormalize needs it to round a subnormal result to fewer bits as if rounded once;
    // without it a false tie could go the wrong way.
    int t = mpfr_pow_si(out.v, x.v, n, MPFR_RNDN);
    mpfr_subnormalize(out.v, t, MPFR_RNDN);
    return out;
}

TEST(PownExt, AgainstMpfr)
{
    start s;
    // A fixed seed, so that a failing case comes back on every run.
    std::mt19937_64 g(1024);
    int compared = 0, subnormal = 0;
    for (int k = 0; k < 40000; k++) {
        std::int32_t n;
        // A quarter of the exponents lie in -4..4, a quarter in -32..32 and half in -1024..1024.
        switch (k % 4) {
        case 0: n = static_cast<std::int32_t>(g() % 9) - 4; break;
        case 1: n = static_cast<std::int32_t>(g() % 65) - 32; break;
        default: n = static_cast<std::int32_t>(g() % 2049) - 1024; break;
        }
        // Zero would divide target below; r^0 has its own checks in the next test.
        if (n == 0)
            n = 1;
        // The exponent of r chosen so that r^n lands near the range, over
        // it and under it included.
        long target = k % 3 ? static_cast<long>(g() % 33000) - 16500 : static_cast<long>(g() % 100) - 16470;
        // With r in [2^e, 2^(e+1)), r^n starts near 2^target. For target -16400 and n 100, e is
        // -164 and r^n runs from 2^-16400 up to 2^-16300. Every third target lies in
        // -16470..-16371, around the subnormal range.
        long e = target / n;
        long biased = e + 16383;
        // Bit 63 set makes r a normal number, unless the shift below turns it into a subnormal.
        std::uint64_t m = g() | (std::uint64_t(1) << 63);
        if (k % 7 == 0)
            m &= ~((std::uint64_t(1) << (g() % 64)) - 1);  // short significands: exact products and ties
        // An exponent field of 0 has the same scale as a field of 1, so the significand moves
        // right by 1 - biased: a biased exponent of -2 shifts by 3. The shift stops at 63, since
        // shifting a 64-bit value by 64 or more is undefined, and bit 63 then still leaves r
        // nonzero.
        if (biased <= 0) {
            m >>= (1 - biased) < 64 ? (1 - biased) : 63;
            biased = 0;
        }
        // The field 0x7fff belongs to infinities and NaNs, and a larger one does not fit. An n of
        // 1 or -1 with a far target leads here.
        if (biased >= 0x7fff)
            continue;
        ext r = ext_of(g() & 1, static_cast<unsigned>(biased), m);
        xr want = model_pown(r, n);
        if (mpfr_inf_p(want.v))
            continue;  // the Overflow fault, below
        // MPFR significands lie in [1/2, 1), so the smallest normal number, 2^-16382, has MPFR
        // exponent -16381. Anything nonzero below that is subnormal.
        if (mpfr_zero_p(want.v) == 0 && mpfr_get_exp(want.v) < -16381)
            subnormal++;
        ext got = pown_ext(r, n);
        ASSERT_TRUE(same(want, got)) << model_hex(widen(r)) << " ^ " << n << ": " << model_hex(want) << " "
                                     << model_hex(widen(got));
        compared++;
    }
    // Skipped cases check nothing, so these floors make sure that enough values, and enough
    // subnormal ones, were really compared.
    EXPECT_GT(compared, 20000);
    EXPECT_GT(subnormal, 1000);
}

TEST(PownExt, SpecialValuesTiesAndFaults)
{
    start s;
    const ext inf = ext_of(false, 0x7fff, std::uint64_t(1) << 63);
    const ext nan = ext_of(false, 0x7fff, std::uint64_t(3) << 62);
    // This is the negative zero; the sign matters in the checks of odd and even powers.
    const ext zero = ext_of(true, 0, 0);
    const std::uint64_t top = std::uint64_t(1) << 63;
    // r^0 is 1 for every r.
    for (ext r : {inf, nan, zero, ext(2.5)})
        EXPECT_TRUE(bits(pown_ext(r, 0)) == bits(ext(1.0)));
    EXPECT_TRUE(bits(pown_ext(zero, 3)) == bits(zero));                   // -0 to an odd power
    EXPECT_TRUE(bits(pown_ext(zero, 2)) == bits(ext(0.0)));               // to an even one
    EXPECT_TRUE(bits(pown_ext(negate_of(inf), -3)) == bits(zero));        // -inf^-3 = -0
    // The shift drops the integer bit. A fraction left over tells a NaN from an infinity, and its
    // payload is left open.
    EXPECT_NE(bits(pown_ext(nan, 5)).significand << 1, 0u);
    // 2^-8223 squared is half the smallest subnormal: the tie goes to +0;
    // 3 2^-8224 squared, 9 2^-16448, is above it: the smallest subnormal.
    ext half_root = ext_of(false, 16383 - 8223, top);
    EXPECT_TRUE(bits(pown_ext(half_root, 2)) == bits(ext(0.0)));
    // Exponent as before with significand 1.5. The square is 1.125 times 2^-16445, the value of
    // the lowest significand bit, and so rounds to it.
    ext above = ext_of(false, 16383 - 8223, top | (top >> 1));
    EXPECT_TRUE(bits(pown_ext(above, 2)) == bits(ext_of(false, 0, 1)));
    // Overflow and zero to a negative power are the program's faults.
    struct fault_case {
        ext r;
        std::int32_t n;
        // The expected first line on standard error; an empty string means that the child must end
        // normally.
        const char* line;
    };
    // 2^1024 is too large for a double but fits extended. 1e300^56 is 1e16800, far over the
    // extended limit near 1.2e4932, and (-1e-300)^-56 has the same size.
    const fault_case faults[] = {
        {ext(2.0), 16384, "Floating point error: Domain.\n"},  // |n| beyond the bound
        {ext(2.0), 1024, ""},                                   // within range: no fault
        {ext(1e300), 56, "Floating point error: Overflow.\n"},
        {ext(-1e-300), -56, "Floating point error: Overflow.\n"},
        {zero, -1, "Floating point error: Divide by 0.\n"},
        {ext(0.0), -1024, "Floating point error: Divide by 0.\n"},
    };
    for (const fault_case& c : faults) {
        // A fault ends the process, so each case runs in a child.
        outcome o = run_child([&] {
            fpu_start();
            // Returning a bit of the result keeps the call in use. For 2^1024 the low significand
            // bit is 0, which gives the status 0 expected below.
            return static_cast<int>(bits(pown_ext(c.r, c.n)).significand & 1);
        });
        if (*c.line) {
            EXPECT_EQ(o.exit_code, 3) << c.n;
            // Only the first line is compared, as more text follows it.
            EXPECT_EQ(o.err.substr(0, std::strlen(c.line)), c.line) << c.n;
        } else {
            EXPECT_EQ(o.exit_code, 0) << c.n;
        }
    }
}

using namespace oracle_expr;

// ---------------------------------------------- random expressions

struct generator {
    // All random choices draw from this one engine, so the seed fixes the whole run.
    std::mt19937_64 g;
    // Which of a, b and c the current text mentions. leaf only sets entries; the test clears them
    // before each expression.
    std::vector<bool> used = std::vector<bool>(3, false);

    explicit generator(std::uint64_t seed) : g(seed) {}

    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(g() % n); }

    std::string literal()
    {
        // Zero, very small and very large numbers are included so that divisions by zero and
        // out-of-range constants come up.
        const char* some[] = {"2", "0.5", "3", "0.1", "1e-3", "0x1.8p-1", "7.25", "1e10", "0", "1", "1.5e-300",
                              "0x1p-1000", "123456789.123456789", "1e300"};
        return some[pick(sizeof some / sizeof some[0])];
    }

    std::string leaf()
    {
        // Parameters, the data name and literals each take a third of the leaves.
        switch (pick(6)) {
        case 0:
        case 1: {
            std::size_t k = pick(3);
            used[k] = true;
            return std::string(1, "abc"[k]);
        }
        case 2:
        case 3: return "x";
        default: return literal();
        }
    }

    // Builds an expression text by recursion. Each nested call gets a smaller depth and depth 0
    // gives a leaf, so the recursion ends; a quarter of the deeper calls stop early too.
    std::string any(int depth)
    {
        if (depth == 0 || pick(4) == 0)
            return leaf();
        // Six of the ten values fall to the default, so binary operators are the most frequent
        // form.
        switch (pick(10)) {
        case 0: return "-" + any(depth - 1);
        case 9: {
            // Drawn in its own statement, so that the left operand takes its random numbers before
            // the right one.
            std::string l = any(depth - 1);
            return "pow(" + l + ", " + any(depth - 1) + ")";
        }
        case 1: {
            // Exponents run from -3 to 5. Negative ones appear both bare, as in ^-2, and in
            // parentheses, as in ^(-2).
            int n = static_cast<int>(pick(9)) - 3;
            std::string e = n < 0 && pick(2) ? "(" + std::to_string(n) + ")" : std::to_string(n);
            return "(" + any(depth - 1) + ")^" + e;
        }
        case 2: {
            const char* f[] = {"sin", "cos", "tan", "atan", "exp", "log", "sqrt", "abs"};
            return std::string(f[pick(8)]) + "(" + any(depth - 1) + ")";
        }
        default: {
            const char* o[] = {" + ", " - ", "*", "/"};
            std::string l = any(depth - 1), r = any(depth - 1);
            // Parentheses on some operands only: the parser's precedence
            // decides the rest, and the model follows its tree.
            if (pick(2))
                l = "(" + l + ")";
            if (pick(2))
                r = "(" + r + ")";
            return l + o[pick(4)] + r;
        }
        }
    }

    single param()
    {
        // A quarter of the parameters are arbitrary bit patterns, which brings in infinities,
        // NaNs, subnormals and extreme sizes; the others lie between -3 and 3.
        if (pick(4) == 0) {
            std::uint32_t w = static_cast<std::uint32_t>(g());
            if ((w & 0x7f800000u) == 0x7f800000u && (w & 0x007fffffu))
                w |= 0x00400000u;  // a NaN quiet, as every value the methods make
            float f;
            std::memcpy(&f, &w, 4);
            return f;
        }
        std::uniform_real_distribution<float> u(-3.0f, 3.0f);
        return u(g);
    }

    // Makes a decimal text such as -12.345e-7, with exponents from -20 to 20. It stays text so
    // that the test can hand the same digits to the model and to the exact reader.
    std::string data()
    {
        std::string s = pick(3) == 0 ? "-" : "";
        s += std::to_string(pick(1000));
        s += ".";
        s += std::to_string(pick(1000000007));
        if (pick(3) == 0)
            s += "e" + std::to_string(static_cast<int>(pick(41)) - 20);
        return s;
    }
};

TEST(ExpressionOracle, RandomExpressionsMatchTheModel)
{
    start s;
    generator gen(2026);
    int compared = 0, faulted = 0, refused_constants = 0, children = 0;
    for (int k = 0; k < 3000; k++) {
        gen.used.assign(3, false);
        std::string text = gen.any(5);
        expr::names nm;
        nm.data = "x";
        for (int j = 0; j < 3; j++)
            if (gen.used[j])
                nm.parameters.push_back(std::string(1, "abc"[j]));
        expr::program p;
        expr::error e;
        if (!expr::compile(text, nm, p, e)) {
            // Only a constant of numbers alone may be refused here, and the
            // model must agree that it has no double value.
            ASSERT_TRUE(e.what.find("divides by zero") != std::string::npos ||
                        e.what.find("out of range") != std::string::npos)
                << text << ": " << e.what;
            continue;
        }
        std::string xt = gen.data();
        single params[3];
        // Values go by position in nm.parameters, not by letter: if only a and c occur, params[1]
        // is the value of c.
        for (std::size_t j = 0; j < nm.parameters.size(); j++)
            params[j] = gen.param();
        model_result want = model(p, xt, params);
        number::exact x;
        ASSERT_EQ(number::read(xt.data(), xt.data() + xt.size(), x), number::status::ok);
        // The extra element keeps the array non-empty when the program has no constants.
        std::vector<double> C(expr::constant_count(p) + 1);
        std::string what;
        bool ok = expr::constants_at(p, x, C.data(), what);
        // Both sides must agree on whether the constants exist at this x before any values are
        // compared.
        ASSERT_EQ(ok, want.constants_ok) << text << " at x = " << xt << ": " << what;
        if (!ok) {
            refused_constants++;
            continue;
        }
        ASSERT_EQ(want.constants.size(), expr::constant_count(p)) << text;
        for (std::size_t j = 0; j < want.constants.size(); j++)
            ASSERT_TRUE(bits_of(C[j]) == bits_of(want.constants[j]) || (C[j] == 0 && want.constants[j] == 0))
                << text << " at x = " << xt << ", constant " << j << ": " << C[j] << " " << want.constants[j];
        if (want.f == fault::none) {
            ext got = expr::evaluate(p, params, C.data(), 0.0f);
            if (mpfr_nan_p(want.value.v)) {
                // Any NaN will do: exponent field all ones and a nonzero fraction, whatever its
                // sign and payload.
                ext_bits b = bits(got);
                ASSERT_TRUE(b.exponent() == 0x7fff && (b.significand << 1)) << text << " at x = " << xt;
            } else {
                // A zero's sign aside where a constant was zero (the model
                // keeps no sign of an exact zero).
                ASSERT_TRUE(same(want.value, got) || (mpfr_zero_p(want.value.v) && (bits(got).significand == 0)))
                    << text << " at x = " << xt << ": " << model_hex(want.value) << " " << model_hex(widen(got));
            }
            compared++;
        } else {
            faulted++;
            // Each fault costs a child process, so after 150 the rest are only counted.
            if (children < 150) {
                children++;
                outcome o = run_child([&] {
                    fpu_start();
                    return static_cast<int>(bits(expr::evaluate(p, params, C.data(), 0.0f)).significand & 1);
                });
                const std::string line = fault_line(want.f);
                ASSERT_EQ(o.exit_code, 3) << text << " at x = " << xt;
                ASSERT_EQ(o.err.substr(0, line.size()), line) << text << " at x = " << xt;
            }
        }
    }
    std::printf("%d values compared, %d faults (%d run in a child), %d constants refused\n", compared, faulted,
                children, refused_constants);
    // Floors for each outcome, so that a change in the generator cannot quietly leave one of them
    // untested.
    EXPECT_GT(compared, 1500);
    EXPECT_GT(faulted, 20);
    EXPECT_GT(refused_constants, 5);
}

} // namespace
