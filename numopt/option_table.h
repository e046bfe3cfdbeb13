// numopt's options, each defined once: its name, the form of its value, its
// default, its limits and its text.  The parser reads this table; --help,
// the option list of numopt(1) and the page's fields and defaults are made
// from it, so none of them can tell another story.
//
// Plain C++17 with no other header of the project, so that the program
// that writes the manual's list and the page's module can be built for the
// machine that builds, whatever the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum option_commands : unsigned { for_fit = 1, for_chord = 2, for_both = 3 };

// What the parser does with the value.
enum class option_kind {
    help,
    version,
    params,
    model,
    start,
    step,
    tolerance,
    data,
    max_evaluations,
    threads,
    grid,
    curve,
    interval,
    cubic,
    function,
    value,
    max_chords,
    fixed,
    trace,
    format,
};

struct option_row {
    unsigned commands;  // for_fit, for_chord or both
    option_kind kind;
    const char* name;   // "--start"
    const char* alias;  // a second spelling ("-h"), or ""
    // The value's form as --help shows it after '=': "A,B", "N", or the
    // words it may be, "text|csv|json"; "" for an option without a value.
    const char* form;
    // The default, as it would be given on the command line; "" for none
    // (--data: the built-in points, --grid: no grid).
    const char* value;
    // A whole number's limits; 0 and 0 for other values.
    std::uint64_t low, high;
    const char* help;  // what --help says of it, the default and limits aside
    const char* more;  // what the manual says besides, or ""
    const char* field; // the id of its field on the page, or "" if it has none
};

// fitab's four points, as a data file would give them: the page's default
// data and what --help names as the default of --data.
constexpr const char* builtin_points = "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n";

// The most parameters a model may have: the search keeps its points in
// arrays of this size.
constexpr std::size_t params_limit = 64;

// Counts of evaluations and chords stay below 2^64 with room for the last
// ones a run makes after its limit.
constexpr std::uint64_t largest_limit = UINT64_MAX / 2;

#define NUMOPT_TRACE_TEXT                                                                                           \
    " In the text format the report lines stay exactly as they are, and every trace line begins with #, which no " \
    "report line does."

inline constexpr option_row option_table[] = {
    {for_fit, option_kind::params, "--params", "", "NAME,...", "a,b", 0, 0,
     "the model's parameters, 1 to 64 names, in the order of --start",
     "Each name is a letter or an underscore, then letters, digits or underscores; not x, and no name twice. "
     "The built-in model's parameters are a and b; other names need --model. With other parameters than a and "
     "b, --start is needed. Each parameter is a single-precision variable; the records and the trace name each by "
     "its name, and its direction in the directions record as napr_NAME.",
     "params"},
    {for_fit, option_kind::model, "--model", "", "EXPR", "", 0, 0,
     "the model y = f(x; parameters) as an expression (default: sin(a*x^2)/(1+b*x), fitab's own W)", "", "model"},
    {for_fit, option_kind::start, "--start", "", "A,B,...", "2.1,-0.4", 0, 0,
     "the start point, one value per parameter", "", "start"},
    {for_fit, option_kind::step, "--step", "", "D0", "0.1", 0, 0, "the first step length, positive", "", "step"},
    {for_fit, option_kind::tolerance, "--tolerance", "", "E", "0.001", 0, 0,
     "the search ends when the step d is below E, positive", "", "fit-tolerance"},
    {for_fit, option_kind::data, "--data", "", "FILE", "", 0, 0,
     "the points: x and y per line, separated by blanks or a comma; '#' comments, blank lines and one header line "
     "allowed; - reads standard input",
     "The first line with content may be a header of two words. Standard input is waited for when it is handed "
     "over non-blocking; typed at a terminal, the points end at the first Ctrl-D at the start of a line. At least "
     "one point; no limit but memory: where memory runs out while the points are read, the one line "
     "\"FILE:LINE: out of memory after N points\" and status 2. Lines longer than 65536 bytes are refused. A "
     "refused line that holds a semicolon or a decimal comma (as in 0,5;1,5, a spreadsheet's export in some "
     "languages) says so: x and y are separated by blanks or one comma, and a number has a decimal point. A read "
     "error names its cause.",
     "data"},
    {for_fit, option_kind::max_evaluations, "--max-evaluations", "", "N", "1000000", 1, largest_limit,
     "stop once N evaluations of W are made",
     "The search stops before a pass or a stepping test once N evaluations have been made; the final lines take "
     "one more.",
     ""},
    {for_fit, option_kind::threads, "--threads", "", "N", "", 1, 1024,
     "read the data and compute W's terms on N threads (default: the processors the process may use)",
     "The terms of W are computed in chunks of the data on N threads and summed in data order on one, so the "
     "results are the same bits for every N, and a fault is the first in data order, named as with one thread. "
     "Below 2048 points W stays on one thread, where more cost more than they save. A data file of 256 KiB or "
     "more (not standard input) is read whole and its lines parsed in chunks on the N threads, the points "
     "joined in file order: a bad line is the first in the file, named as with one thread. The web build has "
     "one thread, whatever N.",
     ""},
    {for_fit, option_kind::trace, "--trace", "", "", "", 0, 0, "every probe, trial, step and halving as well",
     "A probe holds its parameter, up or down, the point, and W there and at the current point; a trial holds "
     "its point and whether it was accepted."
     NUMOPT_TRACE_TEXT,
     ""},
    {for_fit, option_kind::grid, "--grid", "", "N", "", 2, 1000,
     "after the search, W on an N x N grid around the points visited, over the first two parameters",
     "The grid varies the first two parameters of --params, the others held at their final values; with one "
     "parameter it is refused. The grid covers the box of every probe, trial and step point, widened by an eighth of its side each way (by "
     "the first step where the search never moved along an axis) and cut back to single range where that passes "
     "the largest single (+-3.4028235e+38), the second parameter in rows, the first running fastest; coordinates are "
     "computed in extended precision and rounded once to single, so every build gives the same points. The grid "
     "is not counted in the evaluations. A fault at a grid point ends the run as any fault.",
     ""},
    {for_fit, option_kind::curve, "--curve", "", "N", "", 2, 10000,
     "after the search (and the grid), the model at N points from the least to the greatest x of the data, at the "
     "start and at the final point",
     "The points are x_k = x_min + k (x_max - x_min) / (N - 1), k = 0 to N - 1, computed in extended precision and "
     "rounded once to double (all the same x where the data have one). Each curve record holds k as i, x_k, the "
     "model at the start point as f0 and at the final point as f, extended values with their bits; the model is "
     "evaluated as in W: the built-in one with the double nearest x_k^2, an expression by its rule, its data "
     "constants from x_k's exact value. Where a constant of the model has no value at x_k (a division by zero, a "
     "double out of range) f0 and f are left empty. In csv the columns f0, f0_hex, f and f_hex are there only with "
     "--curve. "
     "The curve is not counted in the evaluations. A fault at a curve point ends the run as any fault, its note "
     "naming the point.",
     ""},
    {for_chord, option_kind::interval, "--interval", "", "L0,L1", "0,6", 0, 0, "the interval, L0 < L1",
     "L0 is below L1 in single precision.", "interval"},
    {for_chord, option_kind::tolerance, "--tolerance", "", "E", "0.001", 0, 0,
     "the run ends when |Pr_V| at the moving end is no greater than E, positive", "", "chord-tolerance"},
    {for_chord, option_kind::cubic, "--cubic", "", "C3,C2,C1", "0.03125,-0.4125,1.36125", 0, 0,
     "the coefficients of V; Pr_V(L) = 3*C3*L^2 + 2*C2*L + C1", "", "cubic"},
    {for_chord, option_kind::function, "--function", "", "EXPR", "", 0, 0,
     "the function of L whose zero the chords seek, in place of the cubic's Pr_V",
     "An expression of L (see EXPRESSIONS), compiled before the run: a function that does not compile is refused "
     "with its place, status 2. Not with --cubic. Without --value there is no V: the text format has no V(L1) "
     "line, the records leave V empty (json: no V member) and the evaluations do not count it. The start record "
     "leaves the coefficients empty.",
     "function"},
    {for_chord, option_kind::value, "--value", "", "EXPR", "", 0, 0,
     "with --function, the function of L reported at the point found, as V",
     "An expression of L, evaluated once, at the point found (not when the point left the interval or Pr_V does "
     "not change sign).",
     "value"},
    {for_chord, option_kind::curve, "--curve", "", "N", "", 2, 10000,
     "after the run, Pr_V (and V) at N points of the interval",
     "The points are L_k = L0 + k (L1 - L0) / (N - 1), k = 0 to N - 1, computed in extended precision and rounded "
     "once to single. Each curve record holds k as i, L_k as L, Pr_V there and, where the run has a V, V, extended "
     "values with their bits. In csv the columns i, L, Pr_V and Pr_V_hex are there only with --curve. The curve is not "
     "counted in the evaluations. A fault at a curve point ends the run as any fault, its note naming the point.",
     ""},
    {for_chord, option_kind::fixed, "--fixed", "", "left|right", "left", 0, 0,
     "the end of the interval the chords hold fixed; the other end moves",
     "Left is chordroot's method; with right, the first stop test is at L0.", ""},
    {for_chord, option_kind::max_chords, "--max-chords", "", "N", "1000000", 1, largest_limit,
     "stop once N chords are made", "The run stops there while |Pr_V| is still above the tolerance.", ""},
    {for_chord, option_kind::trace, "--trace", "", "", "", 0, 0, "the sign test and every chord with both ends",
     "A chord holds its fixed and moving ends, Pr_V at both and the new point."
     NUMOPT_TRACE_TEXT,
     ""},
    {for_both, option_kind::format, "--format", "", "text|csv|json", "text", 0, 0,
     "the output format; csv and json hold exact values and end with a summary record", "See RECORDS.", ""},
    {for_both, option_kind::help, "--help", "-h", "", "", 0, 0, "what the command does, its options and statuses",
     "Nothing else is done, whatever else is given before --.", ""},
    {for_both, option_kind::version, "--version", "", "", "", 0, 0, "the version and the licence, on one line", "",
     ""},
};

#undef NUMOPT_TRACE_TEXT

inline constexpr std::size_t option_count = sizeof option_table / sizeof option_table[0];

// The default as --help and the manual show it ("" for none).
inline std::string shown_default(const option_row& o)
{
    if (o.kind != option_kind::data)
        return o.value;
    std::string points = "fitab's four points: ";
    for (const char* p = builtin_points; *p; p++) {
        if (*p != '\n')
            points += *p;
        else if (p[1])
            points += ", ";
    }
    return points;
}

// The limits as --help and the manual show them ("" for none).
inline std::string shown_limits(const option_row& o)
{
    if (o.low == 0 && o.high == 0)
        return "";
    return std::string(o.form) + " from " + std::to_string(o.low) + " to " + std::to_string(o.high);
}
