// The direct search over any number of single-precision parameters: in
// every pass each parameter is probed one step d up and one step down from
// the current point, the combined step along all the directions found is
// repeated for as long as W keeps falling, and a pass that accepted no step
// halves d.
#pragma once

#include <cstddef>
#include <cstdint>

#include "real/real.h"

// Up to this many parameters: the search keeps its points in fixed arrays.
constexpr std::size_t max_parameters = 64;

// A data table: n points, each with its abscissa x, the square X of x as a
// constant of its own (the double nearest the exact square, not x*x) and
// its ordinate y.
struct fit_data {
    std::size_t n;
    const double* x;
    const double* X;
    const double* y;
    // Where a fault happens, for numopt's note of it; it changes no value.
    // W sets *at to the index of each point before its term and to n after
    // the last.
    volatile std::size_t* at = nullptr;
};

// The objective of a search: W at the point p (n singles), unrounded, from
// `context`; `evaluating` (if any) is told each point before W is evaluated
// there, for numopt's note of a fault.
struct objective {
    std::size_t n;
    ext (*W)(const void* context, const single* p);
    const void* context;
    void (*evaluating)(const single* p) = nullptr;
};

// A model of y over a data table: f at data point i and the point p.
struct model {
    const fit_data* data;
    ext (*f)(const void* context, std::size_t i, const single* p);
    const void* context;
    // The same f for another thread: the same value, with no note of where
    // it is (null: f writes none either).
    ext (*f_elsewhere)(const void* context, std::size_t i, const single* p) = nullptr;
    // W from the terms computed on several threads (numopt's), or null for
    // this thread alone.
    ext (*W_threaded)(const model& m, const single* p) = nullptr;
};

// The sum of squared residuals of `m` at p over its data, unrounded: each
// residual y_i - f_i rounded to double for its square, the squares summed
// in extended precision in data order from the first term.
ext model_W(const model& m, const single* p);
ext model_W(const void* m, const single* p);  // m a const model*, as an objective's W

// The residual of point i, rounded to double: its square (rounded to
// extended) is W's term.  By f_elsewhere when the model has one, so it may
// run on any thread.
inline double model_residual(const model& m, std::size_t i, const single* p)
{
    const fit_data& data = *m.data;
    ext f = (m.f_elsewhere ? m.f_elsewhere : m.f)(m.context, i, p);
    return sub_widened_to_double(data.y[i], f);
}

// model_W in this thread from point i0 on, S the sum of the terms before
// it: each point named in the note as it is evaluated, as model_W names it.
ext model_W_from(const model& m, const single* p, std::size_t i0, ext S);

extern single d;  // the step length: set and halved by the search, read by the probe

// What the search has done so far.
struct fit_counts {
    std::uint64_t passes = 0, steps = 0, halvings = 0, evaluations = 0;
};

enum class fit_stop {
    tolerance,    // d fell below the tolerance
    evaluations,  // the limit on evaluations of W was reached
    stall,        // d no longer moves any parameter in single precision
};

// One event of the search, with the values the search itself computed.
// `p` and `napr` point into the search's own arrays and hold while the
// observer runs.
struct fit_event {
    enum kind_t { probe, directions, trial, step, halving, end } kind;
    explicit fit_event(kind_t k) : kind(k) {}
    std::size_t n = 0;              // the number of parameters
    std::size_t parameter = 0;      // probe: the index of the parameter probed
    int direction = 0;              // probe: +1 up, -1 down
    const single* p = nullptr;      // probe: the probe point; trial: the trial point;
                                    // step: the new current point; end: the final point
    const std::int16_t* napr = nullptr;  // directions: one per parameter, -1, 0 or 1
    ext W_at = ext(0.0);       // W at p above; for a step the W of its report line
    ext W_current = ext(0.0);  // probe, trial: W at the current point, evaluated after W_at
    bool accepted = false;     // trial
    single d = 0.0f;           // the step length (after a halving, the new one)
    fit_stop why = fit_stop::tolerance;   // end
    fit_counts counts;         // after the event
};

using fit_observer = void (*)(const fit_event&);

// Where the probe writes each parameter's direction: napr[k] points to the
// direction of parameter k, which its caller keeps (fitab its napr_a and
// napr_b); null, the search keeps them itself.
using directions = std::int16_t* const*;

// Probes each parameter in order one step d up, then down, from p: W at the
// probe point, then W at p.  *napr[k] is 1 if the step up lowers W, -1 if
// the step down does (it decides last), else 0.  Each probe is an event for
// `on_event` (if any) and two evaluations in `counts`.  True if some probe
// point differs from p.
bool Poisk_Napr(const objective& w, const single* p, directions napr, fit_observer on_event, fit_counts& counts);

// No limit on evaluations.
constexpr std::uint64_t no_limit = UINT64_MAX;

// The search of w from p0 (w.n singles) with the first step length d0 and
// the tolerance e.  It also stops before a pass or a stepping test once
// `max_evaluations` evaluations of W have been made, and after the probes
// of a pass none of whose probe points differs from the current point; the
// end event carries the final point and the W there (one evaluation more).
// The final point is left in `result` (w.n singles) if it is not null.
fit_stop Poisk(const objective& w, const single* p0, single d0, single e, std::uint64_t max_evaluations,
               directions napr, fit_observer on_event, single* result = nullptr);
