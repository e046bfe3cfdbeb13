#include "numopt/help.h"

#include "platform/console.h"

namespace {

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

const char* const fit_help[] = {
    "Usage: numopt fit [OPTIONS]",
    "Fits y = sin(a*x^2) / (1 + b*x) to data points by a direct search on W(a, b),",
    "the sum of the squared residuals.  Each pass probes a and b one step d up and",
    "down, moves both while W falls, and halves d when the pass moved nothing; the",
    "search ends when d is below the tolerance.  It prints W after every accepted",
    "step, then a, b and W.",
    "",
    "Options (defaults: fitab's problem):",
    "  --start=A,B              the start point (2.1,-0.4)",
    "  --step=D0                the first step length, positive (0.1)",
    "  --tolerance=E            the search ends when d < E, positive (0.001)",
    "  --data=FILE              the points: x and y per line, separated by blanks or",
    "                           a comma; '#' comments, blank lines and one header",
    "                           line allowed; - reads standard input (fitab's four",
    "                           points: 0.2 0.4, 0.4 1, 0.7 1, 0.9 0.8)",
    "  --max-evaluations=N      stop once N evaluations of W are made (1000000)",
    "  --trace                  every probe, trial, step and halving as well",
    "  --format=text|csv|json   the output format (text); csv and json hold exact",
    "                           values and end with a summary record",
    "  --grid=N                 after the search, W on an N x N grid (2 to 1000)",
    "                           around the points visited",
    "  --help, --version",
    "--opt=value and --opt value are the same; -- ends the options.  A, B, D0 and",
    "E are rounded once to single precision, x and y to double, and the square of",
    "x to the double nearest its exact value; decimal or hex (0x1.8p+1) numbers.",
    "",
    "Exit status:",
    "  0  d fell below the tolerance",
    "  1  a line could not be written",
    "  2  bad input or usage: nothing is computed, nothing is written to stdout",
    "  3  a floating-point fault (\"Floating point error: ...\" on stderr)",
    "  4  the limit on evaluations was reached",
    "  5  stall: d no longer moves a or b in single precision",
    "",
    "Example:",
    "  numopt fit --start=3,-0.2 --step=0.05 --data=points.txt",
    nullptr,
};

const char* const chord_help[] = {
    "Usage: numopt chord [OPTIONS]",
    "Finds the zero of Pr_V, the derivative of the cubic V(L) = C3*L^3 + C2*L^2 +",
    "C1*L, on [L0, L1] by the method of chords with one end fixed: after a check",
    "that Pr_V changes sign, each chord's zero replaces the other end until |Pr_V|",
    "there is no greater than the tolerance.  It prints every chord point, then",
    "the point found and V there.  The chords converge when Pr_V is monotonic and",
    "of one convexity on the interval and the fixed end is the one where Pr_V and",
    "its second derivative have the same sign.",
    "",
    "Options (defaults: chordroot's problem):",
    "  --interval=L0,L1         the interval, L0 < L1 (0,6)",
    "  --tolerance=E            the tolerance on |Pr_V|, positive (0.001)",
    "  --cubic=C3,C2,C1         the coefficients of V (0.03125,-0.4125,1.36125);",
    "                           Pr_V(L) = 3*C3*L^2 + 2*C2*L + C1",
    "  --max-chords=N           stop once N chords are made (1000000)",
    "  --fixed=left|right       the end the chords are drawn from (left)",
    "  --trace                  the sign test and every chord with both ends",
    "  --format=text|csv|json   the output format (text); csv and json hold exact",
    "                           values and end with a summary record",
    "  --help, --version",
    "--opt=value and --opt value are the same; -- ends the options.  L0, L1 and E",
    "are rounded once to single precision, C3, C2, C1, 3*C3 and 2*C2 from their",
    "exact values to double; decimal or hex (0x1.8p+1) numbers.",
    "",
    "Exit status:",
    "  0  |Pr_V| fell to the tolerance",
    "  1  a line could not be written",
    "  2  bad input or usage: nothing is computed, nothing is written to stdout",
    "  3  a floating-point fault (\"Floating point error: ...\" on stderr)",
    "  4  the limit on chords was reached",
    "  5  stall: a chord point equal to one visited before, an end included",
    "  6  Pr_V does not change sign over the interval",
    "  7  a chord point left the interval: the chords do not converge there",
    "",
    "Example:",
    "  numopt chord --interval=0,2 --cubic=1,-6,9 --tolerance=1e-6",
    nullptr,
};

void write_lines(const char* const* lines)
{
    std::string text;
    for (; *lines; lines++) {
        text = *lines;
        text += '\n';
        message(text.c_str());
    }
}

} // namespace

void write_help(const settings& s)
{
    if (s.version) {
        message("numopt " NUMOPT_VERSION " - MIT License, Copyright (c) 2026 the numopt authors\n");
        return;
    }
    write_lines(s.cmd == command::fit ? fit_help : s.cmd == command::chord ? chord_help : top_help);
}
