#include "chordroot/chordroot.h"

#include "system/console.h"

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

ext cubic_Pr_V(const void* c, single L1)
{
    return Pr_V(*static_cast<const cubic*>(c), L1);
}

ext cubic_V(const void* c, single L1)
{
    return V(*static_cast<const cubic*>(c), L1);
}

} // namespace

chord_function Pr_V_of(const cubic& c)
{
    return {cubic_Pr_V, &c};
}

chord_function V_of(const cubic& c)
{
    return {cubic_V, &c};
}

void chord_report(const chord_event& event)
{
    if (event.kind == chord_event::sign_test && !event.changes_sign)
        message(" Function no chenged sign!!!\n");
    else if (event.kind == chord_event::chord)
        report(" L11 = %e\n", to_double(event.L12));
    else if (event.kind == chord_event::end && event.why != chord_stop::no_sign_change &&
             event.why != chord_stop::left_interval) {
        report(" L1 = %e\n", to_double(event.L12));
        if (event.has_V12)
            report(" V(L1) = %e\n", to_double(event.V12));
    }
}

void Hord(single L10, single L11, single e)
{
    Hord(Pr_V_of(builtin_cubic), V_of(builtin_cubic), L10, L11, e, fixed_end::left, no_chord_limit, chord_report);
}
