// A reference model of the programs' arithmetic on MPFR: a 64-bit
// significand, the extended exponent range with subnormals, round to
// nearest; each operation carried out one by one, in the defined order,
// with the narrowings to double and to single where the programs put them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mpfr.h>
#include <string>
#include <vector>

#include "real/real.h"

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

// Each of `args` and its two neighbours: the arguments of a hard case and
// those one step either side of it.
inline std::vector<double> with_neighbours(const std::vector<double>& args)
{
    std::vector<double> v;
    for (double u : args) {
        v.push_back(u);
        v.push_back(std::nextafter(u, -INFINITY));
        v.push_back(std::nextafter(u, INFINITY));
    }
    return v;
}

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

// ------------------------------------------------ whole runs of numopt

// "%e" and the like, of one value.
std::string fmt(const char* format, double v);

// One record of a traced run on the model: its values by column name, each
// a number, a word (quoted in json) or a sentence (quoted in csv as well);
// `at` is how much of the run's printed lines come before it.
struct model_record {
    struct cell {
        std::string name, text;
        char kind;  // 'n', 'w' or 's'
    };
    std::size_t at = 0;
    std::vector<cell> cells;

    void set(const std::string& name, const std::string& text, char kind);
    void number(const std::string& name, const std::string& text) { set(name, text, 'n'); }
    void word(const std::string& name, const std::string& text) { set(name, text, 'w'); }
    void sentence(const std::string& name, const std::string& text) { set(name, text, 's'); }
    void count(const std::string& name, std::uint64_t v) { set(name, std::to_string(v), 'n'); }
    void real(const std::string& name, float v);
    void real(const std::string& name, double v);
    void flag(const std::string& name, bool v) { set(name, v ? "true" : "false", 'n'); }
    // The value's 21 digits by MPFR and, as NAME_hex, its bits.
    void extended(const std::string& name, const xr& v);
    const cell* find(const std::string& name) const;
};

// An extended value's bits as the records write them, "3ffc:bd70a3acd9e84fdf",
// from the model's value.
std::string model_ext_hex(const xr& x);

// What a run prints on both streams and its status, on the model.
struct model_run {
    std::string out, err;
    int status = 0;
    bool fault = false;      // the program would end by a fault
    std::string fault_line;  // its line where the model knows its kind, "" otherwise
    // The records of the run traced, the summary last; after a fault the
    // summary the fault writes, its message empty (the model has no note)
    // and its kind empty where the model does not know it.
    std::vector<model_record> records;
    // Where csv and json differ: a report line's value beyond the doubles
    // faults there before its event's record (text narrows it in the line,
    // after the record).  Empty where they do not.
    std::vector<model_record> records_narrowed_first;
};

// The fault summary of a model's run from the summary as it stood.
model_record fault_summary(const model_run& run, model_record summary);

inline bool finite(const xr& x) { return mpfr_number_p(x.v) != 0; }
bool finite(float f);

// The shortest decimal of a single as numopt's messages write it: the
// printer's own text, which its own tests check; the model is the arithmetic.
std::string shortest_text(float v);
std::string shortest_text(double v);

inline float single_from(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The least positive single for which `moves` holds, by bisection over the
// bit patterns of the finite positive singles: `moves` holds from some
// step on (true of the largest).
template <class F> float least_single(F moves)
{
    std::uint32_t low = 1, high = 0x7f7fffffu;
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        if (moves(single_from(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    return single_from(low);
}

// The least step d with p + d or p - d, rounded to single in the model,
// other than p; an overflow counts as a move.
float model_least_step(float p);

// A function of L in the model; an empty one is no function.  A function
// that faults sets the run's fault (its value then not finite).
using model_function = std::function<xr(float)>;

// The chords as numopt chord runs them on Pr_V, from the fixed end `right`
// or left, with V at the point found when there is one.
model_run model_chord(const model_function& Pr_V, const model_function& V, float l0, float l1, float e,
                      std::uint64_t max, bool right = false);
