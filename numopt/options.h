// The command line of numopt: one pass over the arguments into a plain
// struct of settings, every value checked before any computation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "methods/expression.h"
#include "number/number.h"
#include "real/real.h"

enum class command { none, fit, chord };
enum class out_format { text, csv, json };

// The values of the options; parse_arguments sets every one the command
// has, from the arguments or from the default in numopt/option_table.h.
struct settings {
    command cmd = command::none;
    bool help = false, version = false;

    // fit
    std::vector<std::string> params;  // the parameters' names, in the order of --start
    std::vector<single> start;        // one per parameter
    std::string model;                // the model's expression; empty for the built-in model
    expr::program program;            // the model compiled, of x and the parameters
    single d0;
    std::string data;  // a file, "-" for standard input; empty for the built-in points
    std::uint64_t max_evaluations;
    unsigned grid = 0;  // 0: none
    unsigned threads = 0;  // for W's terms; 0: the processors the process may use

    // chord
    single L10, L11;
    cubic coefficients;
    // --function and --value, compiled; by_function false: the cubic's
    // Pr_V and V.
    bool by_function = false, has_value = false;
    expr::program function, value;
    std::uint64_t max_chords;
    fixed_end fixed = fixed_end::left;

    // both
    single e;
    unsigned curve = 0;  // the points of the curve records; 0: none
    bool trace = false;
    out_format format = out_format::text;
};

// The command named by the first argument, if any.
command command_of(int argc, const char* const* argv);

// The program's name in messages: "numopt fit", "numopt chord", "numopt".
const char* name_of(command cmd);

// Fills `s` from the arguments and the table's defaults; false with the
// message (without the program's name) in `error` for the first bad one.
// --help (-h) or --version before any "--" is all that is done, whatever
// else is given.
bool parse_arguments(int argc, const char* const* argv, settings& s, std::string& error);

// What is wrong with a number read with that status, for a message: "is
// empty", "is out of range for single precision" and the like.
const char* problem(number::status st, bool single_width);

// A value as given, fit for a one-line message: quoted, bytes that do not
// print as \xNN, a long one cut short.
std::string quoted(const std::string& text);
// A file's name as a message shows it: a control character (a line end, an
// escape that a terminal would obey, U+0080 to U+009F) and a byte that is
// not UTF-8 as \xNN, the rest as it is.
std::string shown_name(const std::string& name);
