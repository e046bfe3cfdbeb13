// The method of chords on a function of L: the zero of Pr_V on an interval,
// with one end held fixed, and V reported at the point found.
#pragma once

#include <cstdint>

#include "real/real.h"

// A function of L, unrounded, with the context it reads (a cubic's
// coefficients, a compiled expression).  A null `at` is no function.
struct chord_function {
    ext (*at)(const void* context, single L);
    const void* context;
};

enum class chord_stop {
    tolerance,       // |Pr_V| at the moving end no greater than the tolerance
    chords,          // the limit on chords was reached
    stall,           // a chord point equal to one visited before: the chords cycle or stand still
    no_sign_change,  // Pr_V has the same sign at both ends
    left_interval,   // a chord point outside [L0, L1]
};

// Which end of the interval the chords are drawn from; the other one moves.
enum class fixed_end { left, right };

// One event of the run, with the values the run itself computed.
struct chord_event {
    // evaluation: Pr_V was just evaluated at L11 (the sign test's ends, then
    // each stop test's moving end), told before anything that may fault on
    // its value, so that an observer's counts are those of the run even
    // after a fault; its value comes again in the event that uses it.
    enum kind_t { sign_test, evaluation, chord, end } kind;
    explicit chord_event(kind_t k) : kind(k) {}
    std::uint64_t number = 0;       // the chords made; chord: its number from 1
    std::uint64_t evaluations = 0;  // of Pr_V and V, after the event
    // sign_test: the interval's ends L0 and L1.  chord: the fixed end, the
    // moving end, the new point.  end: the same, the moving end after the
    // last chord (L12 itself, but for a point that left the interval).
    single L10 = 0.0f, L11 = 0.0f, L12 = 0.0f;
    ext P10 = ext(0.0), P11 = ext(0.0);  // Pr_V at L10 and at L11; end: Pr_V at L12
    ext quotient = ext(0.0);  // sign test: Pr_V(L10) / Pr_V(L11)
    bool changes_sign = false;  // sign test
    // end: V(L12), when the run has a V and a point (not no_sign_change,
    // not left_interval).
    bool has_V12 = false;
    ext V12 = ext(0.0);
    chord_stop why = chord_stop::tolerance;  // end
};

using chord_observer = void (*)(const chord_event&);

// No limit on chords.
constexpr std::uint64_t no_chord_limit = UINT64_MAX;

// The chord run for the zero of Pr_V on [L0, L1] from the `fixed` end with
// the tolerance e on |Pr_V| at the moving end; V (its `at` may be null:
// none) is evaluated once, at the point found.  It also stops when
// `max_chords` chords are made and the stop test would go on, at a chord
// point outside [L0, L1] (no Pr_V and no V there), and at a chord point
// equal to one visited before, the ends included (the chords would repeat
// from there).  The points visited are kept, as single bits, in a table
// that stays on the stack up to 32 points and then takes at most 16 bytes
// a point (24 while it doubles).  Without a sign change the end event has
// no point and no V.
chord_stop Hord(chord_function Pr_V, chord_function V, single L0, single L1, single e, fixed_end fixed,
                std::uint64_t max_chords, chord_observer on_event);
