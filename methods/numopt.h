// numopt as a library: the direct search and the method of chords on the
// caller's own problem, with the console's defaults, its checks, its
// messages and its exit statuses, and every event of a run through an
// observer.  The header needs nothing but the standard library.
//
//     numopt::fit_problem p;            // fitab's model, points and start
//     numopt::fit_result r = numopt::fit(p);
//     // r.x: the final a and b (singles); r.W: W there, exactly
//
// Bad input throws numopt::bad_input with the console's line
// ("numopt fit: --start: ..."), status 2, before anything is computed.
// A floating-point fault of the computation throws numopt::fault with its
// kind and the events up to it; the process goes on.  The runs compute
// exactly as the console does, on the x87 unit where the build has it:
// there the unit's exceptions are masked for the run (and the caller's
// control word put back after it), and a fault is found in the unit's
// flags at the end of the evaluation of W, Pr_V or V, or of the step, that
// raised it, before the event that would follow, so that the events before
// it are the console's.  Where one evaluation raises two kinds (an
// overflow whose infinity then makes an invalid operation), the first of
// domain, divide and overflow is named, where the console names the one
// that came first.  The methods keep state of their own: one run at a
// time in a process.  A run keeps a copy of each of its events for a
// fault's exception, a few hundred bytes an event.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace numopt {

// An extended value exactly: the sign, the 15-bit biased exponent and the
// 64-bit significand with its explicit integer bit, as the 80-bit format
// holds them; `text` its decimal with 21 significant digits and `hex` its
// 80 bits in hexadecimal, as the console's records write them; `value` the
// nearest double (an infinity where it is beyond the doubles).
struct extended {
    bool sign = false;
    std::uint16_t exponent = 0;
    std::uint64_t significand = 0;
    std::string text = "0";
    std::string hex = "0000:0000000000000000";
    double value = 0.0;
};

// ---------------------------------------------------------------- fit

// The problem of `numopt fit`; every member's default is the console's.
struct fit_problem {
    // The model y = f(x; parameters) as an expression; empty: fitab's own
    // model sin(a*x^2)/(1+b*x) with the square of x its own constant.
    std::string model;
    // The parameters' names, in the order of `start`.
    std::vector<std::string> params{"a", "b"};
    // The points: x and y as doubles, or as decimal text read exactly as
    // the console reads a data file's numbers (x_text and y_text, used in
    // place of x and y where they are not empty; the two ways are not
    // mixed).  With none, fitab's four points.
    std::vector<double> x, y;
    std::vector<std::string> x_text, y_text;
    // The start point, one single per parameter; empty: fitab's 2.1, -0.4
    // (with other parameters than a and b it must be given).
    std::vector<float> start;
    float step = 0.1f;        // the first step length d0, positive
    float tolerance = 0.001f; // the search ends when d is below it, positive
    std::uint64_t max_evaluations = 1000000;
};

enum class fit_stop {
    tolerance,    // d fell below the tolerance
    evaluations,  // the limit on evaluations of W was reached
    stall,        // d no longer moves any parameter in single precision
};

struct fit_counts {
    std::uint64_t passes = 0, steps = 0, halvings = 0, evaluations = 0;
};

// One event of the search with the values the search computed, owned.
struct fit_event {
    enum kind_t { probe, directions, trial, step, halving, end } kind = probe;
    std::size_t parameter = 0;  // probe: the index of the parameter probed
    int direction = 0;          // probe: +1 up, -1 down
    // probe: the probe point; trial: the trial point; step: the new current
    // point; end: the final point.  Empty for the others.
    std::vector<float> p;
    std::vector<int> napr;      // directions: -1, 0 or 1 per parameter
    extended W_at;              // W at p; for a step the W of its report line
    extended W_current;         // probe, trial: W at the current point
    bool accepted = false;      // trial
    float d = 0.0f;             // the step length (after a halving, the new one)
    fit_stop why = fit_stop::tolerance;  // end
    fit_counts counts;          // after the event
};

using fit_observer = std::function<void(const fit_event&)>;

struct fit_result {
    std::vector<float> x;  // the final point, one single per parameter
    extended W;            // W at the final point
    fit_counts counts;     // evaluations, passes, steps, halvings
    fit_stop why = fit_stop::tolerance;
    std::string stop;      // the way it stopped as the records name it: "tolerance", ...
    int status = 0;        // the console's exit status for this ending
    bool success = false;
    std::string message;   // the console's message for this ending
};

// The search on `problem`; `observer` (if any) is told every event, the
// end included, as the run makes it, whether or not it keeps them.  An
// exception the observer throws ends the run and leaves fit() as it is,
// the library's state put back as after a fault: the caller's way to stop
// a long run (a signal seen, a time limit).  Before the first event the
// points are read, which for millions of them takes seconds: `reading`
// (if any) is called there every few thousand points, and may throw as
// the observer may.
fit_result fit(const fit_problem& problem, const fit_observer& observer = nullptr,
               const std::function<void()>& reading = nullptr);

// ---------------------------------------------------------------- chord

enum class fixed_end { left, right };

// The problem of `numopt chord`; every member's default is the console's.
struct chord_problem {
    // The function of L whose zero the chords seek, and the one reported at
    // the point found (may be empty: no V); with `function` empty, the
    // cubic's Pr_V and V.
    std::string function, value;
    // V(L) = C3 L^3 + C2 L^2 + C1 L; Pr_V(L) = 3 C3 L^2 + 2 C2 L + C1.
    // The coefficients are doubles, as the console reads them.
    double cubic[3] = {0.03125, -0.4125, 1.36125};
    float L0 = 0.0f, L1 = 6.0f;  // the interval, L0 < L1
    float tolerance = 0.001f;    // on |Pr_V| at the moving end, positive
    fixed_end fixed = fixed_end::left;
    std::uint64_t max_chords = 1000000;
};

enum class chord_stop { tolerance, chords, stall, no_sign_change, left_interval };

// One event of the chords with the values the run computed, owned.
struct chord_event {
    enum kind_t { sign_test, evaluation, chord, end } kind = sign_test;
    std::uint64_t number = 0;       // the chords made; chord: its number from 1
    std::uint64_t evaluations = 0;  // of Pr_V and V, after the event
    float L10 = 0.0f, L11 = 0.0f, L12 = 0.0f;
    extended P10, P11;              // Pr_V at L10 and at L11; end: Pr_V at L12
    extended quotient;              // sign test: Pr_V(L10) / Pr_V(L11)
    bool changes_sign = false;      // sign test
    bool has_V12 = false;           // end: V at the point found, where there is one
    extended V12;
    chord_stop why = chord_stop::tolerance;  // end
};

using chord_observer = std::function<void(const chord_event&)>;

struct chord_result {
    float L = 0.0f;         // the point found (the moving end after the last chord)
    bool has_V = false;     // V at L, where the run has a V and a point
    extended V;
    extended Pr_V;          // Pr_V at L, where the run has a point
    std::uint64_t chords = 0, evaluations = 0;
    chord_stop why = chord_stop::tolerance;
    std::string stop;       // as the records name it: "tolerance", "chords", ...
    int status = 0;         // the console's exit status for this ending
    bool success = false;
    std::string message;    // the console's message for this ending
};

// The chords on `problem`; `observer` as fit's, an exception it throws
// ending the run in the same way.  Every evaluation is an event.
chord_result chord(const chord_problem& problem, const chord_observer& observer = nullptr);

// ---------------------------------------------------------------- errors

// Input refused: `what()` is the console's line without its line end
// ("numopt fit: --step: ..."), `status` its exit status (2).
struct bad_input : std::invalid_argument {
    int status = 2;
    explicit bad_input(const std::string& message) : std::invalid_argument(message) {}
};

// A floating-point fault ended the run: its kind, the console's line for
// it in what() ("Floating point error: Domain.", "... Divide by 0.",
// "... Overflow."), status 3, and the events up to it (of the one method
// that ran; the other list is empty).
struct fault : std::runtime_error {
    enum kind_t { domain, divide, overflow } kind;
    int status = 3;
    std::vector<fit_event> fit_events;
    std::vector<chord_event> chord_events;
    fault(kind_t k, const std::string& message) : std::runtime_error(message), kind(k) {}
};

// True: a fault throws numopt::fault in every build of the library (kept
// for callers that ask).
bool faults_throw();

// The library's version, as the console's --version gives it.
const char* version();

} // namespace numopt
