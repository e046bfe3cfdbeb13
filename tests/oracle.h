// A reference model of the programs' arithmetic on MPFR: a 64-bit
// significand, the extended exponent range with subnormals, round to
// nearest; each operation carried out one by one, in the defined order,
// with the narrowings to double and to single where the programs put them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mpfr.h>
#include <string>
#include <vector>

#include "platform/real.h"

// Sets MPFR's exponent range to the extended one, and on 32-bit x86 masks
// the x87 unit's exceptions.  Call once per process.
void oracle_start();

// An extended value of the model.
struct xr {
    mpfr_t v;
    xr();
    xr(const xr& other);
    xr& operator=(const xr& other);
    ~xr();
};

xr widen(float f);
xr widen(double d);
xr widen(ext x);  // exactly, from the platform's value
xr add(const xr& x, const xr& y);
xr sub(const xr& x, const xr& y);
xr mul(const xr& x, const xr& y);
xr div(const xr& x, const xr& y);
double narrow_double(const xr& x);
float narrow_single(const xr& x);
bool less(const xr& x, const xr& y);
bool same(const xr& x, ext y);  // the same value and sign, bit for bit
std::string model_hex(const xr& x);  // "%Ra": a one-bit difference shows

// The sine of a double, correctly rounded to the extended format.
xr sine(double u);

// MPFR's square root, exponential and logarithm of a double, rounded once
// to the extended format (subnormals included; beyond the range, an
// infinity; a negative argument of the root or the logarithm, a NaN).
xr square_root(double u);
xr exponential(double u);
xr logarithm(double u);
// MPFR's x^y, rounded so (beyond the range an infinity, a negative x with
// a non-integral y a NaN).
xr power(double x, double y);
xr arctangent(double u);

// MPFR's cosine and tangent of a double, rounded once (a NaN for an
// infinity).
xr cosine(double u);
xr tangent(double u);

// W with MPFR's own sine, rounded once; its residuals and terms on request.
xr oracle_W(float a, float b, std::vector<double>* residuals = nullptr, std::vector<xr>* terms = nullptr);
xr oracle_V(float L1);
xr oracle_Pr_V(float L1);

// The same over any data table, and for any cubic with its coefficients
// held as doubles: V = (L*C1 + (L*C2)*L) + ((L*C3)*L)*L and
// Pr_V = (L*P2)*L + (C1 + L*P1), each operation rounded once.
struct model_data {
    std::vector<double> x, X, y;
};
struct model_cubic {
    double C3, C2, C1, P2, P1;
};
xr oracle_W(const model_data& data, float a, float b);
xr oracle_V(const model_cubic& c, float L1);
xr oracle_Pr_V(const model_cubic& c, float L1);

// The text, in `base` (10, or 16 for "0x..."), rounded once by MPFR to
// `precision` bits, 24 (a single) or 53 (a double), in that width's exponent
// range with its subnormals: the width's bits in `bits`, and false for an
// overflow (`bits` then the infinity's).  `read`, if given, is set to the
// number of characters MPFR read.
bool model_round(const std::string& text, int base, int precision, std::uint64_t& bits, std::size_t* read = nullptr);

// A decimal given as text rounded so to a double or a single (an overflow
// as the infinity).
double decimal_to_double(const std::string& text);
float decimal_to_single(const std::string& text);

// Regrouped forms, for the test that the defined order is the one shipped.
xr horner_V(float L1);
xr horner_Pr_V(float L1);

// x to n significant digits (n >= 2) by MPFR, nearest, ties to even, as
// "%.*Re" prints it: "d.ddd...e+XX", zero as "0.000...e+00" with its sign.
std::string model_digits(const xr& x, int n);
// m 2^q, with the sign of `negative`, the same way.
std::string model_digits(bool negative, std::uint64_t m, long q, int n);
// The value an extended encoding's fields denote, to 21 digits so; with
// exponent 0x7fff, "inf" (the significand 2^63 alone) or "nan", signed.
std::string model_ext_decimal(ext_bits b);

// ------------------------------------------ the rounding rule of expressions
#include "methods/expression.h"

namespace oracle_expr {

enum class fault { none, domain, divide, overflow };

// The program's line for a fault, "" for none.
const char* fault_line(fault f);

struct model_result {
    bool constants_ok = true;        // false: a data constant has no double value
    std::vector<double> constants;   // of the maximal subtrees with x, in tree order
    fault f = fault::none;           // the first fault, in the order written
    xr value;
};

// The compiled expression `p` on the model: the maximal subtrees of data
// and numbers exactly in rationals at x as written in `x_text`, rounded once
// to double; every other node one by one, each result rounded to extended,
// a function's argument narrowed to double, with the program's faults;
// `variable` the value of the single-precision variable (L).
model_result model(const expr::program& p, const std::string& x_text, const single* params, float variable = 0.0f);

} // namespace oracle_expr
