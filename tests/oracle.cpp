#include "oracle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr mpfr_prec_t precision = 64;

using op = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// One operation, rounded once to the extended format, subnormals included.
xr apply(op f, const xr& x, const xr& y)
{
    xr r;
    int ternary = f(r.v, x.v, y.v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

// The data of W and the coefficients of V and Pr_V, as the programs hold them.
const double x[4] = {0.2, 0.4, 0.7, 0.9};
const double X[4] = {0.04, 0.16, 0.49, 0.81};
const double y[4] = {0.4, 1.0, 1.0, 0.8};
const double c1 = 1.36125, c2 = 0.4125, p1 = 0.825;
const float c3 = 0.03125f, p2 = 0.09375f;

} // namespace

void oracle_start()
{
    // Largest finite: (2 - 2^-63) 2^16383, MPFR exponent 16384; smallest
    // subnormal 2^-16445, MPFR exponent -16444.
    mpfr_set_emax(16384);
    mpfr_set_emin(-16444);
#if defined(__i386__)
    // On 32-bit x86, MPFR's and the tests' own double arithmetic runs on the
    // x87 unit, which the tests' start set to trap as the programs do: mask
    // its exceptions again. The shipped results are still compared bit for
    // bit, so a value that would have faulted shows as a difference.
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    cw |= 0x3f;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw));
#endif
}

xr::xr() { mpfr_init2(v, precision); }
xr::xr(const xr& other)
{
    mpfr_init2(v, precision);
    mpfr_set(v, other.v, MPFR_RNDN);
}
xr& xr::operator=(const xr& other)
{
    mpfr_set(v, other.v, MPFR_RNDN);
    return *this;
}
xr::~xr() { mpfr_clear(v); }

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
    ext_bits b = bits(x);
    xr r;
    if (b.exponent() == 0x7fff) {
        if (b.significand << 1)
            mpfr_set_nan(r.v);
        else
            mpfr_set_inf(r.v, b.sign() ? -1 : 1);
        return r;
    }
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
    if (b.sign())
        mpfr_neg(r.v, r.v, MPFR_RNDN);
    return r;
}

xr add(const xr& x, const xr& y) { return apply(mpfr_add, x, y); }
xr sub(const xr& x, const xr& y) { return apply(mpfr_sub, x, y); }
xr mul(const xr& x, const xr& y) { return apply(mpfr_mul, x, y); }
xr div(const xr& x, const xr& y) { return apply(mpfr_div, x, y); }

double narrow_double(const xr& x) { return mpfr_get_d(x.v, MPFR_RNDN); }
float narrow_single(const xr& x) { return mpfr_get_flt(x.v, MPFR_RNDN); }

bool less(const xr& x, const xr& y) { return mpfr_less_p(x.v, y.v); }

bool same(const xr& x, ext y)
{
    xr w = widen(y);
    if (mpfr_nan_p(x.v) || mpfr_nan_p(w.v))
        return mpfr_nan_p(x.v) && mpfr_nan_p(w.v);
    return mpfr_equal_p(x.v, w.v) && mpfr_signbit(x.v) == mpfr_signbit(w.v);
}

xr sine(double u)
{
    xr r;
    int ternary = mpfr_sin(r.v, widen(u).v, MPFR_RNDN);
    mpfr_subnormalize(r.v, ternary, MPFR_RNDN);
    return r;
}

namespace {

xr of_double(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double u)
{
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
    xr S;
    for (int i = 0; i < 4; i++) {
        double u = narrow_double(mul(widen(a), widen(X[i])));
        xr s = sine(u);
        xr D = add(widen(1.0), mul(widen(b), widen(x[i])));
        xr q = div(s, D);
        double r = narrow_double(sub(widen(y[i]), q));
        xr t = mul(widen(r), widen(r));
        S = i == 0 ? t : add(S, t);
        if (residuals)
            residuals->push_back(r);
        if (terms)
            terms->push_back(t);
    }
    return S;
}

xr oracle_V(float L1)
{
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
    xr quadratic = mul(widen(L1), widen(p2));
    quadratic = mul(quadratic, widen(L1));
    xr linear = mul(widen(L1), widen(p1));
    xr rest = sub(widen(c1), linear);
    return add(quadratic, rest);
}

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
    char* s = nullptr;
    mpfr_asprintf(&s, "%Ra", x.v);
    std::string r = s;
    mpfr_free_str(s);
    return r;
}

xr oracle_W(const model_data& data, float a, float b)
{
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
    const bool dbl = precision == 53;
    mpfr_exp_t old_min = mpfr_get_emin(), old_max = mpfr_get_emax();
    // MPFR's exponent is one above the width's: 2^e = 0.1b 2^(e+1).
    mpfr_set_emin(dbl ? -1073 : -148);
    mpfr_set_emax(dbl ? 1024 : 128);
    mpfr_t x;
    mpfr_init2(x, precision);
    char* end = nullptr;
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
        bits = b;
    }
    mpfr_clear(x);
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    return finite;
}

double decimal_to_double(const std::string& text)
{
    std::uint64_t b;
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
    mpfr_asprintf(&text, "%.*Re", n - 1, x.v);
    std::string s = text;
    mpfr_free_str(text);
    return s;
}

std::string model_digits(bool negative, std::uint64_t m, long q, int n)
{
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
    return model_digits(b.sign(), b.significand, static_cast<long>(b.exponent() ? b.exponent() : 1) - 16383 - 63, 21);
}
