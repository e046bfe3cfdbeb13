#include "chordroot/chordroot.h"

#include <cmath>

#include "platform/console.h"

// The quadratic coefficients are held with their signs and added: a negated
// coefficient negates each rounded product exactly, so L*C2 added is the
// same value, bit for bit and fault for fault, as L*0.4125 subtracted.
const cubic builtin_cubic = {0.03125, -0.4125, 1.36125, 0.09375, -0.825};

// The order of the operations is part of the definition: a regrouped
// polynomial may differ in the last bit.

ext V(const cubic& c, single L1)
{
    ext quadratic = L1 * c.C2;
    quadratic = quadratic * L1;
    ext linear = L1 * c.C1;
    ext partial = linear + quadratic;
    ext cube = L1 * c.C3;
    cube = cube * L1;
    cube = cube * L1;
    return partial + cube;
}

ext Pr_V(const cubic& c, single L1)
{
    ext quadratic = L1 * c.P2;
    quadratic = quadratic * L1;
    ext linear = L1 * c.P1;
    ext rest = c.C1 + linear;
    return quadratic + rest;
}

ext V(single L1)
{
    return V(builtin_cubic, L1);
}

ext Pr_V(single L1)
{
    return Pr_V(builtin_cubic, L1);
}

namespace {

void tell(chord_observer on_event, const chord_event& event)
{
    if (on_event)
        on_event(event);
}

} // namespace

chord_stop Hord(const cubic& c, single L10, single L11, single e, std::uint64_t max_chords, chord_observer on_event)
{
    // L12 is set by every chord step; should the stop test hold at once, the
    // final lines show the right end, which is what L12 would hold after a step.
    single L12 = L11;
    std::uint64_t chords = 0;
    chord_stop why = chord_stop::tolerance;

    chord_event test(chord_event::sign_test);
    test.P10 = Pr_V(c, L10);  // the left end never moves
    test.P11 = Pr_V(c, L11);
    test.quotient = test.P10 / test.P11;
    test.changes_sign = test.quotient / std::fabs(to_double(test.quotient)) < 0.0;
    test.L10 = L10;
    test.L11 = L11;
    tell(on_event, test);
    const ext P0 = test.P10;

    chord_event end(chord_event::end);
    if (!test.changes_sign) {
        end.why = chord_stop::no_sign_change;
        tell(on_event, end);
        return end.why;
    }

    for (;;) {
        ext P1 = Pr_V(c, L11);
        end.P11 = P1;
        if (!(std::fabs(to_double(P1)) > e))
            break;
        if (chords >= max_chords) {
            why = chord_stop::chords;
            break;
        }
        ext dP = P1 - P0;
        ext dL = L11 - L10;
        ext f = dL / dP;
        L12 = to_single(L10 - P0 * f);
        chord_event chord(chord_event::chord);
        chord.number = ++chords;
        chord.L10 = L10;
        chord.L11 = L11;
        chord.L12 = L12;
        chord.P10 = P0;
        chord.P11 = P1;
        bool stuck = same(L12, L11);
        L11 = L12;
        tell(on_event, chord);
        if (stuck) {
            why = chord_stop::stall;
            break;
        }
    }
    end.number = chords;
    end.L10 = L10;
    end.L11 = L11;
    end.L12 = L12;
    end.V12 = V(c, L12);
    end.why = why;
    tell(on_event, end);
    return why;
}

void chord_report(const chord_event& event)
{
    if (event.kind == chord_event::sign_test && !event.changes_sign)
        message(" Function no chenged sign!!!\n");
    else if (event.kind == chord_event::chord)
        report(" L11 = %e\n", to_double(event.L12));
    else if (event.kind == chord_event::end && event.why != chord_stop::no_sign_change) {
        report(" L1 = %e\n", to_double(event.L12));
        report(" V(L1) = %e\n", to_double(event.V12));
    }
}

void Hord(single L10, single L11, single e)
{
    Hord(builtin_cubic, L10, L11, e, no_chord_limit, chord_report);
}
