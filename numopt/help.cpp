/*
 * Writes numopt's help and version text to standard output. write_help chooses the version line or
 * one of three fixed texts, each an array of lines that a null pointer ends. write_lines prints
 * such an array and, where it meets the marker options_here, puts the list that option_lines makes
 * from option_table for the command at hand. That list sets each option at the left and its text,
 * folded by wrapped, in a column of its own, so a new row of the table appears in the help with no
 * change here.
 */
#include "numopt/help.h"

#include <cstring>
#include <string>

#include "numopt/option_table.h"
#include "system/console.h"

namespace {

// Where a command's help lists its options, from the table.  Found by its
// text: a compiler may merge equal constants, so an empty marker could be
// the same address as an empty line.
const char options_here[] = "\x01options";

// Shown when there is no command. It must not hold options_here: option_lines takes any command
// but fit for chord, so the marker would list chord's options.
const char* const top_help[] = {
    "Usage: numopt COMMAND [OPTIONS]",
    "The two methods of fitab and chordroot on your own problem, in the same",
    "exact extended arithmetic; with the default options each prints exactly",
    "the run of its program.",
    "",
    "Commands:",
    "  fit     fit y = sin(a*x^2) / (1 + b*x) to data points by direct search",
    "  chord   the stationary point of a cubic by the method of chords",
    "",
    "numopt COMMAND --help describes a command, its options and exit statuses.",
    "numopt --version prints the version.",
    nullptr,
};

// The marker has to be an entry by itself, since write_lines compares whole entries. The null
// pointer at the end stops the loop there; without it the loop would read past the array.
const char* const fit_help[] = {
    "Usage: numopt fit [OPTIONS]",
    "Fits y = sin(a*x^2) / (1 + b*x), or the --model given, to data points by a",
    "direct search on W, the sum of the squared residuals.  Each pass probes every",
    "parameter in --params order one step d up and down, moves them all while W",
    "falls, and halves d when the pass moved nothing; the search ends when d is",
    "below the tolerance.  It prints W after every accepted step, then each",
    "parameter and W.",
    "",
    "Options (defaults: fitab's problem):",
    options_here,
    "--opt=value and --opt value are the same; -- ends the options.  The start",
    "values, D0 and E are rounded once to single precision, x and y to double, and",
    "the square of x (a model's constants of x) to the double nearest its exact",
    "value; decimal or hex (0x1.8p+1) numbers.",
    "",
    "Exit status:",
    "  0  d fell below the tolerance",
    "  1  a line could not be written (the run ends at once), or memory ran out",
    "  2  bad input or usage: nothing is computed, nothing is written to stdout",
    "  3  a floating-point fault (\"Floating point error: ...\" on stderr)",
    "  4  the limit on evaluations was reached",
    "  5  stall: d no longer moves any parameter in single precision",
    "  128+n  ended by signal n (SIGINT, SIGTERM, SIGHUP): the records so far and",
    "     a summary with stop interrupted",
    "",
    "Example:",
    "  numopt fit --start=3,-0.2 --step=0.05 --data=points.txt",
    "  numopt fit --model='a*exp(-b*x)+c' --params=a,b,c --start=1,1,0",
    nullptr,
};

const char* const chord_help[] = {
    "Usage: numopt chord [OPTIONS]",
    "Finds the zero of Pr_V, the derivative of the cubic V(L) = C3*L^3 + C2*L^2 +",
    "C1*L, on [L0, L1] by the method of chords with one end fixed (the left one,",
    "unless --fixed=right): after a check that Pr_V changes sign, each chord's",
    "zero replaces the other end until |Pr_V| there is no greater than the",
    "tolerance.  It prints every chord point, then the point found and V there.",
    "--function gives Pr_V as an expression of L instead, --value V (without it,",
    "no V is reported).",
    "The chords converge when Pr_V is monotonic and of one convexity on the",
    "interval and the fixed end is the one where Pr_V and its second derivative",
    "have the same sign.",
    "",
    "Options (defaults: chordroot's problem):",
    options_here,
    "--opt=value and --opt value are the same; -- ends the options.  L0, L1 and E",
    "are rounded once to single precision, C3, C2, C1, 3*C3 and 2*C2 from their",
    "exact values to double; decimal or hex (0x1.8p+1) numbers.",
    "",
    "Exit status:",
    "  0  |Pr_V| fell to the tolerance",
    "  1  a line could not be written (the run ends at once), or memory ran out",
    "  2  bad input or usage: nothing is computed, nothing is written to stdout",
    "  3  a floating-point fault (\"Floating point error: ...\" on stderr)",
    "  4  the limit on chords was reached",
    "  5  stall: a chord point equal to one visited before, an end included",
    "  6  Pr_V does not change sign over the interval",
    "  7  a chord point left the interval: the chords do not converge there",
    "  128+n  ended by signal n (SIGINT, SIGTERM, SIGHUP): the records so far and",
    "     a summary with stop interrupted",
    "",
    "Example:",
    "  numopt chord --interval=0,2 --cubic=1,-6,9 --tolerance=1e-6",
    "  numopt chord --interval=0,2 --function='exp(L) - 3' --value='exp(L) - 3*L'",
    nullptr,
};

// Texts start after 27 columns, which leaves 80 - 27 = 53 for each of their lines.
constexpr std::size_t text_column = 27, width = 80;

// `text` from `column` on, broken at blanks into lines of `width` columns;
// the lines after the first start at `column` too.
std::string wrapped(std::string line, const std::string& text)
{
    // `line` comes in filled up to the text column and must be shorter than `width`, or the
    // unsigned `room` would wrap round. An empty text gives an empty result, without even `line`.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t room = width - line.size(), end = text.size();
        if (end - at > room) {
            // With room for 53, a blank at at + 53 still counts: the 53 characters before it fill
            // the line exactly and the blank is dropped. When no blank is found after `at`, the
            // word is too long for the line and runs on to its next blank.
            end = text.rfind(' ', at + room);
            if (end == std::string::npos || end <= at)
                end = text.find(' ', at + room);  // a word longer than the line
            if (end == std::string::npos)
                end = text.size();
        }
        out += line + text.substr(at, end - at) + "\n";
        line.assign(text_column, ' ');
        // Steps over the blank where the line was broken, or ends the loop at the end of the text.
        at = end < text.size() ? end + 1 : end;
    }
    return out;
}

// "  --start=A,B              the start point (2.1,-0.4)"
std::string option_lines(command cmd)
{
    std::string out;
    for (const option_row& o : option_table) {
        if (!(o.commands & (cmd == command::fit ? for_fit : for_chord)))
            continue;
        std::string line = std::string("  ") + o.name + (*o.form ? "=" : "") + o.form;
        if (*o.alias)
            line += std::string(", ") + o.alias;
        std::string text = o.help, dflt = shown_default(o), limits = shown_limits(o);
        // For --grid this appends ", N from 2 to 1000"; a default follows in brackets, as "(0.1)"
        // does for --step.
        if (!limits.empty())
            text += ", " + limits;
        if (!dflt.empty())
            text += " (" + dflt + ")";
        // A name part of up to 26 characters shares its line with the text, one blank at least
        // between them; a longer one gets a line of its own and the text starts on the next, after
        // 27 blanks.
        if (line.size() + 1 > text_column) {
            out += line + "\n";
            line.clear();
        }
        line.resize(text_column, ' ');
        out += wrapped(line, text);
    }
    return out;
}

void write_lines(const char* const* lines, command cmd)
{
    std::string text;
    for (; *lines; lines++) {
        text = std::strcmp(*lines, options_here) == 0 ? option_lines(cmd) : std::string(*lines) + "\n";
        message(text.c_str());
    }
}

} // namespace

void write_help(const settings& s)
{
    if (s.version) {
        // NUMOPT_VERSION must be a string literal, as it is joined to its neighbours at compile
        // time.
        message("numopt " NUMOPT_VERSION " - MIT License, Copyright (c) 2026 the numopt authors\n");
        return;
    }
    write_lines(s.cmd == command::fit ? fit_help : s.cmd == command::chord ? chord_help : top_help, s.cmd);
}
