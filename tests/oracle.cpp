/*
 * Recomputes in MPFR, at the 64-bit precision of the x87 extended format, the values and whole
 * runs that the tests compare with the programs' results. Inputs are widened exactly to xr, each
 * operation rounds once to extended, and the narrowing functions model a store to double or
 * single. On these steps stand the fixed formulas for W, V and Pr_V, a model of parsed expressions
 * with their faults, and a replay of numopt's chord run with its output text and records. MPFR's
 * exponent range is shared state: oracle_start must set it before other work, and functions that
 * round to another format change it and put it back.
 */
#include "oracle.h"
#include "support.h"
#include <gmp.h>
#include <cmath>
#include <set>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The extended format stores its integer bit, so its significand is a full 64 bits. A parameter of
// model_round has the same name and hides this constant there.
constexpr mpfr_prec_t precision = 64;

using op = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// One operation, rounded once to the extended format, subnormals included.
xr apply(op f, const xr& x, const xr& y)
{
    // MPFR rounds to 64 bits even where the format has fewer left, below 2^-16382.
    // mpfr_subnormalize cuts such a result to the subnormal grid, and the ternary value tells it
    // which way the first rounding went, so the result is rounded as if once. It relies on the
    // emin that oracle_start sets.
    xr r;
    int ternary = f(r.v, x.v, y.v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

// The data of W and the coefficients of V and Pr_V, as the programs hold them.
const double x[4] = {0.2, 0.4, 0.7, 0.9};
// Literals of their own, not products of x: in double, 0.2 * 0.2 is not the double nearest 0.04,
// so computing them here would change the last bits.
const double X[4] = {0.04, 0.16, 0.49, 0.81};
const double y[4] = {0.4, 1.0, 1.0, 0.8};
const double c1 = 1.36125, c2 = 0.4125, p1 = 0.825;
// 0.03125 is 1/32 and 0.09375 is 3/32, so single precision holds both exactly.
const float c3 = 0.03125f, p2 = 0.09375f;

} // namespace

void oracle_start()
{
    // Largest finite: (2 - 2^-63) 2^16383, MPFR exponent 16384; smallest
    // subnormal 2^-16445, MPFR exponent -16444.
    mpfr_set_emax(16384);
    // MPFR writes a number as 0.1b times 2^e, so the least exponent -16444 gives 2^-1 * 2^-16444 =
    // 2^-16445.
    mpfr_set_emin(-16444);
#if defined(__i386__)
    // On 32-bit x86, MPFR's and the tests' own double arithmetic runs on the
    // x87 unit, which the tests' start set to trap as the programs do: mask
    // its exceptions again. The shipped results are still compared bit for
    // bit, so a value that would have faulted shows as a difference.
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    // The low six bits mask the six x87 exceptions. The precision and rounding bits above them
    // stay as they were.
    cw |= 0x3f;
    // Flags left from earlier arithmetic are cleared first, since fldcw would itself trap on an
    // exception that is still pending and unmasked.
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
#endif
}

// Each xr owns its mpfr_t from construction to destruction. The value starts as NaN, so an
// accumulator must be assigned before it is added to.
xr::xr() { mpfr_init2(v, precision); }
xr::xr(const xr& other)
{
    mpfr_init2(v, precision);
    mpfr_set(v, other.v, MPFR_RNDN);
}
// The target is already initialised at the same precision, so the copy is exact and nothing is
// allocated or freed; self-assignment is harmless.
xr& xr::operator=(const xr& other)
{
    mpfr_set(v, other.v, MPFR_RNDN);
    return *this;
}
xr::~xr() { mpfr_clear(v); }

// Exact: 24 bits fit in 64, and the range set by oracle_start contains the singles, subnormals
// included. The double overload is exact in the same way with 53 bits.
xr widen(float f)
{
    xr r;
    mpfr_set_flt(r.v, f, MPFR_RNDN);
    return r;
}

xr widen(double d)
{
    xr r;
    mpfr_set_d(r.v, d, MPFR_RNDN);
    return r;
}

xr widen(ext x)
{
    // Takes the encoding apart: the value is significand * 2^e, with the significand read as an
    // integer. Each step is exact, so no ternary value is needed.
    ext_bits b = bits(x);
    xr r;
    if (b.exponent() == 0x7fff) {
        // The shift drops the explicit integer bit; what is left is the fraction, which is nonzero
        // for a NaN and zero for an infinity.
        if (b.significand << 1)
            mpfr_set_nan(r.v);
        else
            mpfr_set_inf(r.v, b.sign() ? -1 : 1);
        return r;
    }
    // Exponent field 0 has the scale of field 1, as subnormals do. For 1.0 the field is 16383, so
    // e = -63 and the significand 2^63 gives 2^63 * 2^-63 = 1.
    long e = static_cast<long>(b.exponent() ? b.exponent() : 1) - 16383 - 63;
    mpfr_set_ui_2exp(r.v, 0, 0, MPFR_RNDN);
    mpfr_t m;
    mpfr_init2(m, precision);
    // In 32-bit pieces: an unsigned long may be 32 bits wide.
    mpfr_set_ui(m, static_cast<unsigned long>(b.significand >> 32), MPFR_RNDN);
    mpfr_mul_2ui(m, m, 32, MPFR_RNDN);
    mpfr_add_ui(m, m, static_cast<unsigned long>(b.significand & 0xffffffffu), MPFR_RNDN);
    mpfr_mul_2si(r.v, m, e, MPFR_RNDN);
    mpfr_clear(m);
    // The sign goes on last, so a zero significand with the sign bit set becomes -0.
    if (b.sign())
        mpfr_neg(r.v, r.v, MPFR_RNDN);
    return r;
}

xr add(const xr& x, const xr& y) { return apply(mpfr_add, x, y); }
xr sub(const xr& x, const xr& y) { return apply(mpfr_sub, x, y); }
xr mul(const xr& x, const xr& y) { return apply(mpfr_mul, x, y); }
xr div(const xr& x, const xr& y) { return apply(mpfr_div, x, y); }

// A second rounding, from the 64-bit value to the double, just as a store from an extended
// register does it. Values too large for the double become infinities, and small ones land on its
// subnormals.
double narrow_double(const xr& x) { return mpfr_get_d(x.v, MPFR_RNDN); }
float narrow_single(const xr& x) { return mpfr_get_flt(x.v, MPFR_RNDN); }

// False when either operand is NaN, which callers that negate it must keep in mind.
bool less(const xr& x, const xr& y) { return mpfr_less_p(x.v, y.v); }

bool same(const xr& x, ext y)
{
    // Two NaNs count as the same whatever their sign or payload. mpfr_equal_p takes -0 and +0 as
    // equal, so the signs are compared separately.
    xr w = widen(y);
    if (mpfr_nan_p(x.v) || mpfr_nan_p(w.v))
        return mpfr_nan_p(x.v) && mpfr_nan_p(w.v);
    return mpfr_equal_p(x.v, w.v) && mpfr_signbit(x.v) == mpfr_signbit(w.v);
}

xr sine(double u)
{
    xr r;
    // MPFR rounds the sine correctly to 64 bits. The temporary made by widen lives until the end
    // of the full expression, so its v is still valid during the call.
    int ternary = mpfr_sin(r.v, widen(u).v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

namespace {

xr of_double(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double u)
{
    // Same steps as sine, for the other functions of one argument. Arguments outside a function's
    // domain give MPFR's NaN; the faults for them are decided in call, before these are used.
    xr r;
    int ternary = f(r.v, widen(u).v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

} // namespace

xr square_root(double u) { return of_double(mpfr_sqrt, u); }
xr exponential(double u) { return of_double(mpfr_exp, u); }
xr logarithm(double u) { return of_double(mpfr_log, u); }
xr cosine(double u) { return of_double(mpfr_cos, u); }
xr tangent(double u) { return of_double(mpfr_tan, u); }
xr arctangent(double u) { return of_double(mpfr_atan, u); }

xr power(double x, double y)
{
    xr r;
    int ternary = mpfr_pow(r.v, widen(x).v, widen(y).v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

xr oracle_W(float a, float b, std::vector<double>* residuals, std::vector<xr>* terms)
{
    // Sums the squares of y - sin(a X) / (1 + b x). The places where a value is narrowed to double
    // are part of the result: moving one changes the last bits of the sum.
    xr S;
    for (int i = 0; i < 4; i++) {
        // The product is rounded to extended and then to double before the sine is taken, because
        // sine has a double argument.
        double u = narrow_double(mul(widen(a), widen(X[i])));
        xr s = sine(u);
        xr D = add(widen(1.0), mul(widen(b), widen(x[i])));
        xr q = div(s, D);
        double r = narrow_double(sub(widen(y[i]), q));
        xr t = mul(widen(r), widen(r));
        // The first term is copied, since S starts as NaN and adding to it would keep it NaN.
        S = i == 0 ? t : add(S, t);
        // Both vectors are optional and are appended to, not cleared, so a caller that reuses one
        // keeps its earlier entries.
        if (residuals)
            residuals->push_back(r);
        if (terms)
            terms->push_back(t);
    }
    return S;
}

xr oracle_V(float L1)
{
    // Every product is rounded, so the order counts: (L1 * c2) * L1 can differ in the last bit
    // from c2 * (L1 * L1). For L1 = 1 the terms are 1.36125 - 0.4125 + 0.03125, about 0.98.
    xr quadratic = mul(widen(L1), widen(c2));
    quadratic = mul(quadratic, widen(L1));
    xr linear = mul(widen(L1), widen(c1));
    xr partial = sub(linear, quadratic);
    xr cubic = mul(widen(L1), widen(c3));
    cubic = mul(cubic, widen(L1));
    cubic = mul(cubic, widen(L1));
    return add(partial, cubic);
}

xr oracle_Pr_V(float L1)
{
    // The derivative of the polynomial in oracle_V, again with a fixed order: the linear term is
    // taken from c1 first, and the quadratic one is added last.
    xr quadratic = mul(widen(L1), widen(p2));
    quadratic = mul(quadratic, widen(L1));
    xr linear = mul(widen(L1), widen(p1));
    xr rest = sub(widen(c1), linear);
    return add(quadratic, rest);
}

// The same polynomial as oracle_V by nested multiplication. The two agree mathematically but round
// at different places, so their results are not interchangeable bit for bit.
xr horner_V(float L1)
{
    // ((0.03125 L - 0.4125) L + 1.36125) L
    xr h = sub(mul(widen(c3), widen(L1)), widen(c2));
    h = add(mul(h, widen(L1)), widen(c1));
    return mul(h, widen(L1));
}

xr horner_Pr_V(float L1)
{
    // (0.09375 L - 0.825) L + 1.36125
    xr h = sub(mul(widen(p2), widen(L1)), widen(p1));
    return add(mul(h, widen(L1)), widen(c1));
}

std::string model_hex(const xr& x)
{
    // mpfr_asprintf allocates the text, which has to go back through mpfr_free_str once it is
    // copied. %Ra writes the value in hexadecimal, so no digits are lost.
    char* s = nullptr;
    mpfr_asprintf(&s, "%Ra", x.v);
    std::string r = s;
    mpfr_free_str(s);
    return r;
}

xr oracle_W(const model_data& data, float a, float b)
{
    // The steps of the fixed-data overload over data of any length. The loop runs over data.x, so
    // data.X and data.y must be at least as long. With no data S stays NaN.
    xr S;
    for (std::size_t i = 0; i < data.x.size(); i++) {
        double u = narrow_double(mul(widen(a), widen(data.X[i])));
        xr s = sine(u);
        xr D = add(widen(1.0), mul(widen(b), widen(data.x[i])));
        xr q = div(s, D);
        double r = narrow_double(sub(widen(data.y[i]), q));
        xr t = mul(widen(r), widen(r));
        S = i == 0 ? t : add(S, t);
    }
    return S;
}

xr oracle_V(const model_cubic& c, float L1)
{
    // The coefficients carry their own signs here, so terms are added where the fixed oracle_V
    // subtracts: its c2 of 0.4125 corresponds to a C2 of -0.4125.
    xr quadratic = mul(mul(widen(L1), widen(c.C2)), widen(L1));
    xr partial = add(mul(widen(L1), widen(c.C1)), quadratic);
    xr cube = mul(mul(mul(widen(L1), widen(c.C3)), widen(L1)), widen(L1));
    return add(partial, cube);
}

xr oracle_Pr_V(const model_cubic& c, float L1)
{
    xr quadratic = mul(mul(widen(L1), widen(c.P2)), widen(L1));
    xr rest = add(widen(c.C1), mul(widen(L1), widen(c.P1)));
    return add(quadratic, rest);
}

bool model_round(const std::string& text, int base, int precision, std::uint64_t& bits, std::size_t* read)
{
    // Reads the text straight into the target format, 53 bits for a double and otherwise single,
    // so it is rounded once. Going through the 64-bit format could round twice. The result is
    // false when the value is infinite, and bits then hold the infinity.
    const bool dbl = precision == 53;
    mpfr_exp_t old_min = mpfr_get_emin(), old_max = mpfr_get_emax();
    // MPFR's exponent is one above the width's: 2^e = 0.1b 2^(e+1).
    mpfr_set_emin(dbl ? -1073 : -148);
    mpfr_set_emax(dbl ? 1024 : 128);
    mpfr_t x;
    mpfr_init2(x, precision);
    char* end = nullptr;
    // end stops at the first character that is not part of the number, so the count stored in read
    // is 0 when the text starts with no number.
    int t = mpfr_strtofr(x, text.c_str(), &end, base, MPFR_RNDN);
    if (read)
        *read = static_cast<std::size_t>(end - text.c_str());
    mpfr_subnormalize(x, t, MPFR_RNDN);
    const bool finite = !mpfr_inf_p(x);
    if (dbl) {
        double d = mpfr_get_d(x, MPFR_RNDN);
        std::memcpy(&bits, &d, sizeof d);
    } else {
        float f = mpfr_get_flt(x, MPFR_RNDN);
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        // The single's pattern fills the low 32 bits and the high half is zero, which
        // decimal_to_single relies on when it cuts the value back to 32 bits.
        bits = b;
    }
    mpfr_clear(x);
    // The narrow range must not outlast the call: the extended operations would otherwise overflow
    // and underflow at the limits of this format.
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    return finite;
}

double decimal_to_double(const std::string& text)
{
    std::uint64_t b;
    // The result flag is dropped, so text beyond the double range comes back as an infinity.
    model_round(text, 10, 53, b);
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

float decimal_to_single(const std::string& text)
{
    std::uint64_t b;
    model_round(text, 10, 24, b);
    const auto b32 = static_cast<std::uint32_t>(b);
    float f;
    std::memcpy(&f, &b32, sizeof f);
    return f;
}

std::string model_digits(const xr& x, int n)
{
    char* text = nullptr;
    // The precision of %e counts digits after the point, so n significant digits need n - 1; n
    // must be at least 1. For n = 21 that is one digit before the point and 20 after.
    mpfr_asprintf(&text, "%.*Re", n - 1, x.v);
    std::string s = text;
    mpfr_free_str(text);
    return s;
}

std::string model_digits(bool negative, std::uint64_t m, long q, int n)
{
    // Builds m * 2^q exactly, since m fits the 64 bits of xr, and leaves the rounding to the
    // decimal output. With m = 2^63 and q = -63 it prints 1.
    xr x;
    mpfr_set_ui(x.v, static_cast<unsigned long>(m >> 32), MPFR_RNDN);
    mpfr_mul_2ui(x.v, x.v, 32, MPFR_RNDN);
    mpfr_add_ui(x.v, x.v, static_cast<unsigned long>(m & 0xffffffffu), MPFR_RNDN);
    mpfr_mul_2si(x.v, x.v, q, MPFR_RNDN);
    if (negative)
        mpfr_neg(x.v, x.v, MPFR_RNDN);
    return model_digits(x, n);
}

std::string model_ext_decimal(ext_bits b)
{
    if (b.exponent() == 0x7fff)
        return std::string(b.sign() ? "-" : "") + (b.significand == std::uint64_t(1) << 63 ? "inf" : "nan");
    // Converts the significand and scale as widen(ext) does. 21 significant digits are enough to
    // tell any two 64-bit significands apart.
    return model_digits(b.sign(), b.significand, static_cast<long>(b.exponent() ? b.exponent() : 1) - 16383 - 63, 21);
}

// ------------------------------------------ the rounding rule of expressions

namespace oracle_expr {

const char* fault_line(fault f)
{
    switch (f) {
    case fault::domain: return "Floating point error: Domain.\n";
    case fault::divide: return "Floating point error: Divide by 0.\n";
    case fault::overflow: return "Floating point error: Overflow.\n";
    case fault::none: break;
    }
    return "";
}

namespace {

// A decimal or hexadecimal number as written, exactly.
void exact_of(const std::string& s, mpq_t q)
{
    // Hexadecimal text goes through a 256-bit MPFR number, which is exact as long as the digits
    // fit. The exponent range is opened to its widest meanwhile, so that the extended limits
    // cannot cut the value.
    if (s.size() > 1 && (s[1] == 'x' || s[1] == 'X')) {
        mpfr_t f;
        mpfr_init2(f, 256);
        mpfr_exp_t lo = mpfr_get_emin(), hi = mpfr_get_emax();
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        mpfr_set_str(f, s.c_str(), 0, MPFR_RNDN);
        mpfr_get_q(q, f);
        mpfr_set_emin(lo);
        mpfr_set_emax(hi);
        mpfr_clear(f);
        return;
    }
    // Collects the digits without the point and counts the places after it in e. For "-1.25e3"
    // digits is "125", e goes to -2 and then to 1, and the result is -(125 * 10^1) = -1250.
    std::string digits;
    long e = 0;
    bool neg = false;
    std::size_t i = 0;
    if (s[i] == '-' || s[i] == '+')
        neg = s[i++] == '-';
    bool point = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; i++) {
        if (s[i] == '.')
            point = true;
        else {
            digits += s[i];
            if (point)
                e--;
        }
    }
    if (i < s.size())
        e += std::stol(s.substr(i + 1));
    mpz_t n, p;
    mpz_init_set_str(n, digits.c_str(), 10);
    mpz_init(p);
    mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(e < 0 ? -e : e));
    mpq_set_z(q, n);
    mpq_t t;
    mpq_init(t);
    mpq_set_z(t, p);
    if (e < 0)
        mpq_div(q, q, t);
    else
        mpq_mul(q, q, t);
    if (neg)
        mpq_neg(q, q);
    mpq_clears(t, nullptr);
    mpz_clears(n, p, nullptr);
}

// The double nearest q; false beyond the double range.
bool round_to_double(const mpq_t q, double& out)
{
    // Rounds the rational once, under the double's own exponent range, so subnormals and overflow
    // come out as a double has them. The caller's range is restored before returning.
    mpfr_exp_t lo = mpfr_get_emin(), hi = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t f;
    mpfr_init2(f, 53);
    int t = mpfr_set_q(f, q, MPFR_RNDN);
    mpfr_subnormalize(f, t, MPFR_RNDN);
    bool ok = !mpfr_inf_p(f);
    out = mpfr_get_d(f, MPFR_RNDN);
    mpfr_clear(f);
    mpfr_set_emin(lo);
    mpfr_set_emax(hi);
    return ok;
}

// An operation's result with its fault, as the program has them: a NaN
// operand passes without a fault; an invalid operation is the Domain fault,
// a finite nonzero over zero the Divide fault, a finite result rounded to
// an infinity the Overflow fault.
fault arith(expr::op o, const xr& x, const xr& y, xr& r)
{
    // Must come first: below, a NaN result is taken to mean an invalid operation, which holds only
    // if neither operand was NaN.
    if (mpfr_nan_p(x.v) || mpfr_nan_p(y.v)) {
        mpfr_set_nan(r.v);
        return fault::none;
    }
    // Only a finite nonzero dividend faults here. 0/0 goes on to div and its NaN becomes the
    // Domain fault, while an infinity over zero gives an infinity without a fault. On this return
    // r is left unset.
    if (o == expr::op::div && mpfr_zero_p(y.v) && mpfr_number_p(x.v) && !mpfr_zero_p(x.v))
        return fault::divide;
    switch (o) {
    case expr::op::add: r = add(x, y); break;
    case expr::op::sub: r = sub(x, y); break;
    case expr::op::mul: r = mul(x, y); break;
    default: r = div(x, y); break;
    }
    if (mpfr_nan_p(r.v))
        return fault::domain;
    // An infinity that came from an infinite operand is a regular result; overflow needs both
    // operands finite.
    if (mpfr_inf_p(r.v) && mpfr_number_p(x.v) && mpfr_number_p(y.v))
        return fault::overflow;
    return fault::none;
}

// The narrowing of a function's argument.
fault to_double_model(const xr& x, double& u)
{
    // Finite values go through an exact rational so that round_to_double can report overflow.
    // Infinities and NaN have no rational form and are narrowed directly, without a fault.
    if (mpfr_number_p(x.v)) {
        mpq_t q;
        mpq_init(q);
        mpfr_get_q(q, x.v);
        bool ok = round_to_double(q, u);
        bool neg = mpfr_signbit(x.v);
        mpq_clear(q);
        if (!ok)
            return fault::overflow;
        // A rational has no negative zero, so the sign of a -0 argument is put back here.
        if (u == 0 && neg)
            u = -0.0;
        return fault::none;
    }
    u = narrow_double(x);
    return fault::none;
}

fault call(const std::string& f, double u, xr& r)
{
    // A NaN argument passes through without a fault. Testing it first also keeps it from the
    // comparisons below, which are all false for NaN.
    if (u != u) {
        mpfr_set_nan(r.v);
        return fault::none;
    }
    if (f == "sin") {
        r = sine(u);
        return fault::none;
    }
    if (f == "cos" || f == "tan") {
        r = f == "cos" ? cosine(u) : tangent(u);
        return fault::none;
    }
    if (f == "atan") {
        r = arctangent(u);
        return fault::none;
    }
    if (f == "abs") {
        // u < 0 is false for -0, so signbit is needed to turn it into +0.
        r = widen(u < 0 || (u == 0 && std::signbit(u)) ? -u : u);
        return fault::none;
    }
    if (f == "sqrt") {
        if (u < 0)
            return fault::domain;
        r = square_root(u);
        return fault::none;
    }
    if (f == "log") {
        // Zero of either sign is the Divide fault, so it is tested before the sign.
        if (u == 0)
            return fault::divide;
        if (u < 0)
            return fault::domain;
        r = logarithm(u);
        return fault::none;
    }
    // exp
    r = exponential(u);
    // u - u is 0 only for finite u, so exp of an infinity is not an overflow. The limit is the
    // extended range: exp(1000) is far beyond a double but still finite here.
    if (mpfr_inf_p(r.v) && u - u == 0)
        return fault::overflow;
    return fault::none;
}

// pow's special cases and faults as its header states them, MPFR's value
// otherwise.
fault pow_model(double x, double y, xr& r)
{
    // Comes before the NaN test because these two cases give 1 even when the other argument is
    // NaN.
    if (y == 0 || x == 1) {
        r = widen(1.0);
        return fault::none;
    }
    if (x != x || y != y) {
        mpfr_set_nan(r.v);
        return fault::none;
    }
    const bool finite_x = x - x == 0, finite_y = y - y == 0;
    // The exponent must be finite for this fault: 0 to the power of minus infinity goes on to MPFR
    // and gives an infinity without a fault.
    if (x == 0 && y < 0 && finite_y)
        return fault::divide;
    if (x < 0 && finite_x && finite_y && !mpfr_integer_p(widen(y).v))
        return fault::domain;
    r = power(x, y);
    if (mpfr_inf_p(r.v) && finite_x && finite_y)
        return fault::overflow;
    return fault::none;
}

bool pure_node(const expr::program& p, std::size_t k, const std::vector<bool>& pure)
{
    // Looks up the children's entries, so it must be called in index order, with children stored
    // before their parents.
    const expr::node& n = p.tree[k];
    switch (n.kind) {
    case expr::op::literal:
    case expr::op::data: return true;
    case expr::op::neg:
    case expr::op::pown: return pure[n.a];
    case expr::op::add:
    case expr::op::sub:
    case expr::op::mul:
    case expr::op::div: return pure[n.a] && pure[n.b];
    default: return false;
    }
}

} // namespace

// The model: maximal subtrees of data and numbers exactly in rationals,
// rounded once to double; everything else node by node.
model_result model(const expr::program& p, const std::string& x_text, const single* params, float variable)
{
    // Works in three passes over the tree: mark the pure nodes and find parents, compute the
    // constants exactly, then evaluate the rest in extended arithmetic. All of them need each
    // child to come before its parent and the root to be last.
    const std::size_t N = p.tree.size();
    std::vector<bool> pure(N), has_x(N, false);
    // N stands for having no parent, which the root keeps.
    std::vector<std::size_t> parent(N, N);
    for (std::size_t k = 0; k < N; k++) {
        pure[k] = pure_node(p, k, pure);
        const expr::node& n = p.tree[k];
        if (n.kind == expr::op::data)
            has_x[k] = true;
        if (n.kind != expr::op::literal && n.kind != expr::op::data && n.kind != expr::op::variable &&
            n.kind != expr::op::parameter) {
            parent[n.a] = k;
            has_x[k] = has_x[k] || has_x[n.a];
            // Negation, integer power and one-argument calls have a single operand, so n.b is not
            // read for them.
            if (n.kind != expr::op::neg && n.kind != expr::op::pown && n.kind != expr::op::call1) {
                parent[n.b] = k;
                has_x[k] = has_x[k] || has_x[n.b];
            }
        }
    }
    model_result out;
    std::vector<mpq_t> q(N);
    for (auto& v : q)
        mpq_init(v);
    std::vector<xr> v(N);
    bool failed_constant = false;
    // The constants first, as constants_at computes them before a run.
    for (std::size_t k = 0; k < N && !failed_constant; k++) {
        const expr::node& n = p.tree[k];
        if (pure[k]) {
            switch (n.kind) {
            case expr::op::literal: exact_of(p.text.substr(n.at, n.len), q[k]); break;
            case expr::op::data: exact_of(x_text, q[k]); break;
            case expr::op::neg: mpq_neg(q[k], q[n.a]); break;
            case expr::op::add: mpq_add(q[k], q[n.a], q[n.b]); break;
            case expr::op::sub: mpq_sub(q[k], q[n.a], q[n.b]); break;
            case expr::op::mul: mpq_mul(q[k], q[n.a], q[n.b]); break;
            case expr::op::div:
                // This break leaves only the switch, so the flag is tested again after it to end
                // the loop.
                if (mpq_sgn(q[n.b]) == 0) {
                    failed_constant = true;
                    break;
                }
                mpq_div(q[k], q[n.a], q[n.b]);
                break;
            default: {  // pown
                long m = n.n < 0 ? -n.n : n.n;
                if (n.n < 0 && mpq_sgn(q[n.a]) == 0) {
                    failed_constant = true;
                    break;
                }
                // Powers of a numerator and denominator without common factors have none either,
                // so the fraction stays reduced. A negative power is inverted afterwards: (2/3)^-2
                // becomes 4/9 and then 9/4.
                mpz_pow_ui(mpq_numref(q[k]), mpq_numref(q[n.a]), static_cast<unsigned long>(m));
                mpz_pow_ui(mpq_denref(q[k]), mpq_denref(q[n.a]), static_cast<unsigned long>(m));
                if (n.n < 0)
                    mpq_inv(q[k], q[k]);
                break;
            }
            }
            if (failed_constant)
                break;
            // Rounds only at the top of a pure subtree, where the parent is missing or not pure.
            // So 0.1 + 0.2 becomes the double nearest 0.3, not the sum of two rounded doubles.
            if (parent[k] == N || !pure[parent[k]]) {
                double d = 0;
                if (!round_to_double(q[k], d)) {
                    failed_constant = true;
                    break;
                }
                if (d == 0) {
                    // A zero keeps the sign the operations give it: the
                    // compiler's rule, checked here only for a lone -0.
                    d = 0.0;
                }
                v[k] = widen(d);
                // Just the constants that depend on the data value are reported, in tree order.
                if (has_x[k])
                    out.constants.push_back(d);
            }
        }
    }
    // Stops at the first fault, so the order of the nodes decides which fault is reported. After a
    // failed constant nothing is evaluated.
    for (std::size_t k = 0; k < N && out.f == fault::none && !failed_constant; k++) {
        const expr::node& n = p.tree[k];
        // A pure operand of a node handled here is the top of its subtree, so the pass above has
        // already filled its v.
        if (pure[k])
            continue;
        switch (n.kind) {
        case expr::op::parameter: v[k] = widen(params[n.n].f); break;
        case expr::op::variable: v[k] = widen(variable); break;
        case expr::op::neg: mpfr_neg(v[k].v, v[n.a].v, MPFR_RNDN); break;
        case expr::op::pown:
            if (mpfr_zero_p(v[n.a].v) && n.n < 0) {
                out.f = fault::divide;
                break;
            }
            if (mpfr_nan_p(v[n.a].v) && n.n != 0) {
                mpfr_set_nan(v[k].v);
                break;
            }
            {
                // The integer power is rounded once from the exact value, not built from rounded
                // multiplications.
                int t = mpfr_pow_si(v[k].v, v[n.a].v, n.n, MPFR_RNDN);
                mpfr_subnormalize(v[k].v, t, MPFR_RNDN);
            }
            if (mpfr_inf_p(v[k].v) && mpfr_number_p(v[n.a].v))
                out.f = fault::overflow;
            break;
        case expr::op::call1: {
            double u = 0;
            out.f = to_double_model(v[n.a], u);
            if (out.f == fault::none)
                out.f = call(std::string(p.text, n.at, p.text.find('(', n.at) - n.at), u, v[k]);
            break;
        }
        case expr::op::call2: {
            double u = 0, w = 0;
            out.f = to_double_model(v[n.a], u);
            if (out.f == fault::none)
                out.f = to_double_model(v[n.b], w);
            if (out.f == fault::none)
                out.f = pow_model(u, w, v[k]);
            break;
        }
        default: out.f = arith(n.kind, v[n.a], v[n.b], v[k]); break;
        }
    }
    out.constants_ok = !failed_constant;
    if (!failed_constant && out.f == fault::none)
        out.value = v[N - 1];
    // GMP numbers do not free themselves. The loops above are left by break, not by return, so
    // that control comes here after a fault too.
    for (auto& e : q)
        mpq_clear(e);
    return out;
}

} // namespace oracle_expr

// ------------------------------------------------ whole runs of numopt

std::string fmt(const char* format, double v)
{
    char s[64];
    std::snprintf(s, sizeof s, format, v);
    return s;
}

bool finite(float f) { return std::isfinite(f); }

// The shortest decimal of a single as numopt's messages write it: the
// printer's own text, which its own tests check; the model is the arithmetic.
std::string shortest_text(float v)
{
    char t[number::shortest_max];
    // The length returned by the printer bounds the copy, so the buffer needs no terminator.
    return std::string(t, number::shortest(single(v), t));
}


// The least step d with p + d or p - d, rounded to single in the model,
// other than p; an overflow counts as a move.
float model_least_step(float p)
{
    // Both directions are tried because the spacing can differ: below 1 singles are 2^-24 apart
    // and above it 2^-23, so p - d moves away from 1 at a smaller d than p + d.
    return least_single([p](float d) {
        return narrow_single(add(widen(p), widen(d))) != p || narrow_single(sub(widen(p), widen(d))) != p;
    });
}


model_record fault_summary(const model_run& run, model_record summary)
{
    // summary is a copy, so the caller's record is unchanged. The fault word comes from the text
    // of the fault line: empty stays empty, and a line naming neither Domain nor Divide counts as
    // overflow.
    const std::string& f = run.fault_line;
    summary.word("stop", "fault");
    summary.word("fault", f.empty()                                  ? ""
                          : f.find("Domain") != std::string::npos ? "domain"
                          : f.find("Divide") != std::string::npos ? "divide"
                                                                  : "overflow");
    summary.flag("success", false);
    summary.sentence("message", "");
    summary.at = run.out.size();
    return summary;
}

void model_record::set(const std::string& name, const std::string& text, char kind)
{
    // A name already present is overwritten in place and keeps its position, so the order of cells
    // is the order in which the names were first set.
    for (cell& c : cells)
        if (c.name == name) {
            c.text = text;
            c.kind = kind;
            return;
        }
    cells.push_back({name, text, kind});
}

void model_record::real(const std::string& name, float v) { number(name, shortest_text(v)); }
void model_record::real(const std::string& name, double v) { number(name, shortest_text(v)); }

void model_record::extended(const std::string& name, const xr& v)
{
    number(name, model_digits(v, 21));
    word(name + "_hex", model_ext_hex(v));
}

const model_record::cell* model_record::find(const std::string& name) const
{
    // The pointer refers into cells, so adding a new cell may invalidate it.
    for (const cell& c : cells)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::string model_ext_hex(const xr& x)
{
    unsigned se = mpfr_signbit(x.v) ? 0x8000u : 0u;
    std::uint64_t m = 0;
    if (mpfr_nan_p(x.v)) {
        se |= 0x7fffu;
        // NaNs are all written with this one significand; an xr keeps no payload to reproduce.
        m = 0xc000000000000000u;
    } else if (mpfr_inf_p(x.v)) {
        se |= 0x7fffu;
        m = std::uint64_t(1) << 63;
    } else if (!mpfr_zero_p(x.v)) {
        // |x| = 0.1... 2^e: a normal's significand is |x| 2^(64-e), a
        // subnormal's |x| 2^(16382+63) with the exponent field 0.
        const long e = mpfr_get_exp(x.v);
        // For 1.0 MPFR's exponent is 1, so biased is 16383 and the significand is 1 * 2^63, giving
        // 3fff:8000000000000000. A value below 1 here means a subnormal, whose exponent field
        // stays 0.
        const long biased = e - 1 + 16383;
        if (biased >= 1)
            se |= static_cast<unsigned>(biased);
        mpfr_t t;
        mpfr_init2(t, precision);
        mpfr_abs(t, x.v, MPFR_RNDN);
        mpfr_mul_2si(t, t, biased >= 1 ? 64 - e : 16445, MPFR_RNDN);
        mpz_t z;
        mpz_init(z);
        mpfr_get_z(z, t, MPFR_RNDN);
        // Goes through hexadecimal text because an unsigned long may be too narrow for 64 bits.
        // GMP allocated the string, so it is freed with GMP's own function, which wants the size
        // with the terminator.
        char* h = mpz_get_str(nullptr, 16, z);
        m = std::strtoull(h, nullptr, 16);
        void (*release)(void*, std::size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(h, std::strlen(h) + 1);
        mpz_clear(z);
        mpfr_clear(t);
    }
    char s[32];
    std::snprintf(s, sizeof s, "%04x:%016llx", se, static_cast<unsigned long long>(m));
    return s;
}

std::string shortest_text(double v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

// Replays a chord search: one end stays fixed, the other moves to where the chord crosses zero.
// run.status ends as 0 for tolerance met, 4 for the chord limit, 5 for a stall, 6 for no sign
// change and 7 for a point outside the interval. Faults are kept apart in run.fault.
model_run model_chord(const model_function& Pr_V, const model_function& V, float l0, float l1, float e,
                      std::uint64_t max, bool right)
{
    model_run run;
    // The records as the run writes them: `summary` holds the counts of
    // the last event and, from the end on, its result; a fault writes it
    // with stop=fault.
    model_record summary;
    std::uint64_t evaluations = 0, chords = 0;
    auto emit = [&](model_record r) {
        // Ties the record to the length of the output so far, so emitting before or after a change
        // to run.out makes a difference.
        r.at = run.out.size();
        run.records.push_back(r);
    };
    {
        model_record start;
        start.word("event", "start");
        start.real("L10", l0);
        start.real("L11", l1);
        start.real("e", e);
        emit(start);
        summary.word("event", "summary");
        summary.count("chords", 0);
        summary.count("evaluations", 0);
    }
    auto P = [&](float L) {
        xr p = Pr_V(L);
        // A value that is not finite sets the fault but leaves fault_line as it is, and that
        // evaluation is not counted. Once a fault is set, later calls are not counted either.
        run.fault = run.fault || !finite(p);
        if (!run.fault)
            summary.count("evaluations", ++evaluations);
        return p;
    };
    auto faults = [&](const char* line) {
        run.fault = true;
        run.fault_line = line;
    };
    auto finish = [&]() {
        // The summary is thus the last record of every run, in its fault form if a fault is set.
        emit(run.fault ? fault_summary(run, summary) : summary);
        return run;
    };
    xr Pl = P(l0), Pr = P(l1);
    if (run.fault)
        return finish();
    // The sign test Pl/Pr / |Pl/Pr|: a zero end makes it 0/0 or x/0.
    if (mpfr_zero_p(Pr.v)) {
        faults(mpfr_zero_p(Pl.v) ? "Floating point error: Domain.\n" : "Floating point error: Divide by 0.\n");
        return finish();
    }
    xr q = div(Pl, Pr);
    // The order separates the cases: a quotient too large for extended or double, one that is zero
    // in extended, and one that vanishes only when narrowed. What passes has a finite nonzero
    // double as divisor in the test below.
    if (!finite(q) || !std::isfinite(narrow_double(q)))
        faults("Floating point error: Overflow.\n");
    else if (mpfr_zero_p(q.v))
        faults("Floating point error: Domain.\n");
    else if (narrow_double(q) == 0)  // |Pl/Pr| below the doubles: the divisor of the test is 0
        faults("Floating point error: Divide by 0.\n");
    if (run.fault)
        return finish();
    const bool changes = less(div(q, widen(std::fabs(narrow_double(q)))), widen(0.0));
    {
        model_record r;
        r.word("event", "sign_test");
        r.count("evaluations", evaluations);
        r.real("L10", l0);
        r.real("L11", l1);
        r.extended("Pr_V_L10", Pl);
        r.extended("Pr_V_L11", Pr);
        r.extended("quotient", q);
        r.flag("changes_sign", changes);
        emit(r);
    }
    auto end_of = [&](const char* event) {
        model_record r;
        r.word("event", event);
        r.count("chords", chords);
        r.count("evaluations", evaluations);
        return r;
    };
    auto stopped = [&](const std::string& word, bool success, const std::string& message) {
        summary.word("stop", word);
        summary.flag("success", success);
        summary.sentence("message", message);
    };
    if (!changes) {
        run.out = " Function no chenged sign!!!\n";
        run.err = "numopt chord: Pr_V does not change sign over the interval\n";
        run.status = 6;
        emit(end_of("end"));
        stopped("no_sign_change", false, "Pr_V does not change sign over the interval");
        return finish();
    }
    const float L10 = right ? l1 : l0;
    float L11 = right ? l0 : l1;
    // The value at the fixed end is taken from the sign test and not computed again. The moving
    // end is: the first pass of the loop evaluates it a second time, and the count includes that.
    const xr P0 = right ? Pr : Pl;
    std::set<float> visited = {L10, L11};  // ordered by value: -0 and +0 are one point
    float L12 = L11;
    xr P11;  // Pr_V at the last point evaluated
    while (!run.fault) {
        xr P1 = P(L11);
        if (run.fault)
            return finish();
        P11 = P1;
        if (!std::isfinite(narrow_double(P1))) {
            faults("Floating point error: Overflow.\n");
            return finish();
        }
        // Negated so that |Pr_V| equal to e also stops. This comes before the limit test, so
        // meeting the tolerance with the last allowed chord still ends with status 0.
        if (!less(widen(e), widen(std::fabs(narrow_double(P1)))))
            break;
        if (chords >= max) {
            run.status = 4;
            break;
        }
        xr dP = sub(P1, P0);
        // Equal values at both ends leave no chord: at the same point the division is 0/0, at
        // different points a nonzero over 0.
        if (mpfr_zero_p(dP.v)) {
            faults(L11 == L10 ? "Floating point error: Domain.\n" : "Floating point error: Divide by 0.\n");
            return finish();
        }
        // Rounded to single once, at the end. With L10 = 0, P0 = 1, L11 = 2 and P1 = -1 the slope
        // term is 2 / -2 = -1, and L12 = 0 - 1 * -1 = 1.
        L12 = narrow_single(sub(widen(L10), mul(P0, div(sub(widen(L11), widen(L10)), dP))));
        if (!finite(L12)) {
            faults("Floating point error: Overflow.\n");
            return finish();
        }
        chords++;
        summary.count("chords", chords);
        {
            model_record r = end_of("chord");
            r.real("L10", L10);
            r.real("L11", L11);
            r.real("L12", L12);
            r.extended("Pr_V_L10", P0);
            r.extended("Pr_V_L11", P1);
            emit(r);
        }
        // Written before the interval test, so a point that leaves the interval is still printed.
        run.out += fmt(" L11 = %e\n", L12);
        if (L12 < l0 || L12 > l1) {
            const std::string m = "the chord point left the interval: chord " + std::to_string(chords) +
                                  " gave L12 = " + shortest_text(L12) + ", outside [" + shortest_text(l0) + ", " +
                                  shortest_text(l1) + "]";
            run.err = "numopt chord: " + m + "\n";
            run.status = 7;
            model_record r = end_of("left_interval");
            r.real("L10", L10);
            r.real("L11", L11);  // the last point inside
            r.real("L12", L12);
            emit(r);
            stopped("left_interval", false, m);
            summary.real("L12", L12);
            return finish();
        }
        // Compares bytes, so a change from +0 to -0 counts as a move although visited holds them
        // as one point.
        const bool moved = std::memcmp(&L12, &L11, sizeof L12) != 0;
        L11 = L12;
        // With L10 and P0 fixed, a chord depends on L11 alone, so a point met before would start
        // the same chords again. Status 5 ends the loop.
        if (!visited.insert(L12).second) {
            run.status = 5;
            if (moved) {
                // P11 must belong to L12 for the records and the message. If the point did not
                // move, the value from the top of this pass already does.
                P11 = P(L12);
                if (run.fault)
                    return finish();
            }
            break;
        }
    }
    xr w;
    model_record before;  // the summary before the end
    // V is optional. Its evaluation goes into the local counter now but reaches the summary only
    // after the end record is written.
    if (V) {
        w = V(L12);
        if (!finite(w)) {
            run.fault = true;
            return finish();
        }
        evaluations++;
    }
    std::string message = "|Pr_V| at the point found is within the tolerance";
    if (run.status == 4) {
        message = "stopped at the limit on chords (--max-chords)";
    } else if (run.status == 5) {
        // The least single tolerance e that the stop test |Pr_V| <= e meets
        // at L12, the point visited before.
        const double at = std::fabs(narrow_double(P11));
        message = "stalled: chord " + std::to_string(chords) + " gave L12 = " + shortest_text(L12) +
                  ", a point visited before, while |Pr_V| is above the tolerance; ";
        // This bound is the largest finite single; above it no finite tolerance could satisfy the
        // test, so no search is made.
        if (at > 3.4028234663852886e38)
            message += "|Pr_V| there is above every single-precision tolerance";
        else
            message += "the smallest tolerance it resolves there is " +
                       shortest_text(least_single([at](float t) { return !less(widen(t), widen(at)); }));
    }
    if (run.status)
        run.err = "numopt chord: " + message + "\n";
    {
        model_record r = end_of("end");
        r.real("L10", L10);
        r.real("L11", L11);
        r.real("L12", L12);
        r.extended("Pr_V_L11", P11);
        if (V)
            r.extended("V", w);
        // Kept without V's evaluation and without the result, for the case below where narrowing V
        // faults.
        before = summary;
        emit(r);
        summary.count("evaluations", evaluations);
        stopped(run.status == 4 ? "limit" : run.status == 5 ? "stall" : "tolerance", run.status == 0, message);
        summary.real("L12", L12);
        if (V)
            summary.extended("V", w);
    }
    run.out += fmt(" L1 = %e\n", L12);
    if (V) {
        if (!std::isfinite(narrow_double(w))) {
            faults("Floating point error: Overflow.\n");
            // V may be finite in extended but not as a double. run.records has the end record
            // followed by the fault summary; this second list has the fault summary in place of
            // the end record, as when the narrowing comes before that record is written.
            run.records_narrowed_first = run.records;
            run.records_narrowed_first.back() = fault_summary(run, before);
            return finish();
        }
        run.out += fmt(" V(L1) = %e\n", narrow_double(w));
    }
    return finish();
}
