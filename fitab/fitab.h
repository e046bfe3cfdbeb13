// fitab: the fit of y = sin(a x^2) / (1 + b x) to data points by direct search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/real.h"

// The data table: n points, each with its abscissa x, the square X of x as
// a constant of its own (the double nearest the exact square, not x*x) and
// its ordinate y.
struct fit_data {
    std::size_t n;
    const double* x;
    const double* X;
    const double* y;
    // Where a fault happens, for numopt's note of it; neither changes a
    // value.  W sets *at to the index of each point before its term and to
    // n after the last; the search tells `evaluating` each point before W
    // is evaluated there.
    volatile std::size_t* at = nullptr;
    void (*evaluating)(single a, single b) = nullptr;
};

// fitab's four points.
extern const fit_data builtin_data;

extern single d;  // the step length: set and halved by the search, read by the probe
extern std::int16_t napr_a, napr_b;  // directions found by the probe: -1, 0 or 1

// The sum of squared residuals at (a, b) over the data, unrounded.
ext W(const fit_data& data, single a, single b);
ext W(single a, single b);  // over fitab's points

// What the search has done so far.
struct fit_counts {
    std::uint64_t passes = 0, steps = 0, halvings = 0, evaluations = 0;
};

enum class fit_stop {
    tolerance,    // d fell below the tolerance
    evaluations,  // the limit on evaluations of W was reached
    stall,        // d no longer moves a or b in single precision
};

// One event of the search, with the values the search itself computed.
struct fit_event {
    enum kind_t { probe, directions, trial, step, halving, end } kind;
    explicit fit_event(kind_t k) : kind(k) {}
    char parameter = 0;        // probe: 'a' or 'b'
    int direction = 0;         // probe: +1 up, -1 down
    single a = 0.0f, b = 0.0f; // probe: the probe point; trial: the trial point;
                               // step: the new current point; end: the final point
    ext W_at = ext(0.0);       // W at (a, b) above; for a step the W of its report line
    ext W_current = ext(0.0);  // probe, trial: W at the current point, evaluated after W_at
    bool accepted = false;     // trial
    std::int16_t napr_a = 0, napr_b = 0;  // directions
    single d = 0.0f;           // the step length (after a halving, the new one)
    fit_stop why = fit_stop::tolerance;   // end
    fit_counts counts;         // after the event
};

using fit_observer = void (*)(const fit_event&);

// fitab's report lines: " W = %e" per accepted step, then a, b and W.
void fit_report(const fit_event& event);

// Sets napr_a and napr_b by probing a and b one step d either way; each
// probe is an event for `on_event` (if any) and two evaluations in `counts`.
// True if some probe point differs from (a, b).
bool Poisk_Napr(const fit_data& data, single a, single b, fit_observer on_event, fit_counts& counts);
void Poisk_Napr(single a, single b);  // over fitab's points, unobserved

// No limit on evaluations.
constexpr std::uint64_t no_limit = UINT64_MAX;

// The search over `data` from (a, b) with the first step length d0 and the
// tolerance e.  It also stops before a pass or a stepping test once
// `max_evaluations` evaluations of W have been made, and after the probes
// of a pass none of whose probe points differs from (a, b); the end event
// carries the final point and the W there (one evaluation more).
fit_stop Poisk(const fit_data& data, single a, single b, single d0, single e, std::uint64_t max_evaluations,
               fit_observer on_event);

// fitab's search from (a, b): its points, no limit, its report lines.
void Poisk(single a, single b, single d0, single e);
