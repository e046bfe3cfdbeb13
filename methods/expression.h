// Models and functions as expressions: compiled once, before a run, to a
// flat program that evaluates with no allocation.
//
// The rounding rule, the same in every build: an operation's operands are
// widened exactly and its result rounded to extended (nearest, ties to
// even), in the order the expression is written (left to right where the
// precedence leaves it open); parameters and the variable are singles; a
// function's argument is rounded to double and its result is the correctly
// rounded extended value; x^n with an integer n is the exact power rounded
// once.  A subexpression of data values and literals alone (no parameter,
// no variable, no function) is a constant of its data point: its exact
// value from the numbers as written, rounded once to double, as fitab's
// X_i is the double nearest the exact square of x_i.  A lone literal or x
// is such a subexpression: the double nearest the number as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "number/number.h"
#include "real/real.h"

namespace expr {

// Why an expression was refused, and where: `at` is the number of
// characters before the place (the text's length for its end), `what` the
// complaint ("')' expected", "unknown function 'sinh'").
struct error {
    std::size_t at = 0;
    std::string what;
};

// The names an expression may use.
struct names {
    std::string data;                     // the data variable ("x" for a model), "" for none
    std::string variable;                 // the single-precision variable ("L" for a chord function), "" for none
    std::vector<std::string> parameters;  // single-precision parameters in order; each must be used
};

// The limits of the language, each refused cleanly beyond: the text's
// length in bytes, the nesting of parentheses, function calls, unary minus
// and exponents, the number of parameters, and |n| in x^n.
constexpr std::size_t length_max = 4096;
constexpr std::size_t depth_max = 100;
constexpr std::size_t parameters_max = 64;
constexpr std::int32_t power_max = 1024;
// The registers a program may use (never reached within depth_max).
constexpr std::size_t registers_max = 512;

// A node of the parsed tree, children before their parent (the last node
// is the root).  `at` is where its operator (or name, or number) starts.
enum class op : std::uint8_t {
    literal, data, variable, parameter,  // leaves
    neg, add, sub, mul, div, pown,       // the arithmetic
    call1, call2                         // a function of one or two arguments
};
struct node {
    op kind = op::literal;
    std::uint32_t at = 0;
    std::uint32_t a = 0, b = 0;  // the operands' nodes
    std::int32_t n = 0;          // pown's exponent; call's function; parameter's index
    std::uint32_t len = 0;       // literal: its characters from `at`
    std::uint32_t from = 0, to = 0;  // the text it was parsed from, parentheses included
};

// One step of a program: registers dst = f(a, b), or a load into dst.  A
// paired step is two operations in one dispatch: t = a * v (v the
// variable), then dst = t `code` b, or b `code` t where `swapped` is set;
// with `third` a third, dst = r0 `third` that, r0 the bottom register (or
// the value of the step before, where that step wrote r0).
struct instr {
    std::uint8_t code = 0;
    std::uint8_t ka = 0, kb = 0;  // where a and b are read from: a register, a literal, a parameter, ...
    bool noted = true;            // may fault: its node is stored for the note before it runs
    std::uint8_t stored = 2;      // its result read later from its register: 1 register 0, 2 the file; 0 not
    bool paired = false;          // the product by the variable above comes first
    bool swapped = false;         // paired: the product is the second operand
    std::uint8_t third = 0;       // paired: a third operation's code, register 0 `third` the pair's value
                                  // (with 8 added, the step before's value `third` it); 0 none
    std::uint16_t fused = 0;      // the operation and its sources in one code, for the evaluator's dispatch
    std::uint16_t dst = 0, a = 0, b = 0;
    std::int32_t n = 0;          // the parameter, constant, literal, exponent or function
    std::uint32_t node = 0;      // the tree node it computes (paired: the product's)
    std::uint32_t node2 = 0;     // paired: the second operation's node, noted before it runs
    std::uint32_t node3 = 0;     // paired with a third: its node, noted before it runs
    double da = 0, db = 0;       // a and b where they are literals: their values, read by the x87 unit
    // Paired with a third joined to the step before's value: that step run
    // first in the same dispatch, where it is a literal's product by the
    // variable (1: c*v) or that product by the variable again (2: c*v*v,
    // the second product's node noted before it); 0 none.
    std::uint8_t pre = 0;
    double dp = 0;               // pre: the literal c
    std::uint32_t nodep = 0;     // pre 2: the second product's node
};

// The compiled form: a flat list of instructions over a file of ext
// registers, the data constants' recipes, the text for messages.
struct program {
    std::string text;
    std::vector<node> tree;
    std::vector<instr> code;
    std::vector<double> literals;                // constants with no data value, known at compile time
    std::vector<number::exact> numbers;          // the numbers as written, by literal index
    std::vector<ext> values;                     // the literals widened, as software reads them (the x87 unit reads `literals`)
    std::vector<std::uint32_t> constants;        // the roots of the data constants, in tree order
    std::size_t registers = 0;
    // Where a fault happens, for numopt's note of it: when set, evaluate
    // stores the index of each node before it is evaluated.
    volatile std::size_t* at = nullptr;
};

// The parsed tree in prefix form for tests and diagnostics:
// "(/ (sin (* a (^ x 2))) (+ 1 (* b x)))", a data constant as [..].
std::string tree_text(const program& p);

// The operation at node `node` for a fault's note: "the division '/' at 10
// of 'sin(a*x^2)/(1+b*x)'".
std::string describe(const program& p, std::size_t node);

// Compiles `text`; false with `err` set, nothing computed.
bool compile(const std::string& text, const names& n, program& out, error& err);

// The refusal as a message: "'TEXT' at N: WHAT" (TEXT quoted as the
// console quotes a value), for "numopt fit: --model: " to precede.
std::string message(const std::string& text, const error& err);

// The data constants of one point: how many the program has, and their
// values from x as read, exactly, each rounded once to double.  False with
// what is wrong in `what` ("1/(x-1) divides by zero at x = 1", "x^2 is out
// of range for double precision") where one has no finite double value.
std::size_t constant_count(const program& p);
bool constants_at(const program& p, const number::exact& x, double* out, std::string& what);

// The value at the parameters (singles, in the names' order), the point's
// constants (nullptr when there are none) and the variable v (ignored
// without one).  Faults as the operations' own: the program's fault
// behaviour, with the node being evaluated stored in `at` (null: nowhere),
// so that threads that share the program may each evaluate it.
ext evaluate(const program& p, const single* parameters, const double* constants, single v,
             volatile std::size_t* at);
// The same with the program's own `at`; inline, a call the less for a
// short program.
inline ext evaluate(const program& p, const single* parameters, const double* constants, single v)
{
    return evaluate(p, parameters, constants, v, p.at);
}

} // namespace expr
