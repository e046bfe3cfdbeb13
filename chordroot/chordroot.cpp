#include "chordroot/chordroot.h"

#include <cmath>

#include "platform/console.h"

namespace {

const double c1 = 1.36125;  // linear coefficient of V, constant term of Pr_V
const double c2 = 0.4125;
const single c3 = 0.03125f;
const single p2 = 0.09375f;
const double p1 = 0.825;

} // namespace

// The order of the operations is part of the definition: a regrouped
// polynomial may differ in the last bit.

ext V(single L1)
{
    ext quadratic = L1 * c2;
    quadratic = quadratic * L1;
    ext linear = L1 * c1;
    ext partial = linear - quadratic;
    ext cubic = L1 * c3;
    cubic = cubic * L1;
    cubic = cubic * L1;
    return partial + cubic;
}

ext Pr_V(single L1)
{
    ext quadratic = L1 * p2;
    quadratic = quadratic * L1;
    ext linear = L1 * p1;
    ext rest = c1 - linear;
    return quadratic + rest;
}

void Hord(single L10, single L11, single e)
{
    // L12 is set by every chord step; should the stop test hold at once, the
    // final lines show the right end, which is what L12 would hold after a step.
    single L12 = L11;

    ext P0 = Pr_V(L10);  // the left end never moves
    ext q = P0 / Pr_V(L11);
    if (!(q / std::fabs(to_double(q)) < 0.0)) {
        message(" Function no chenged sign!!!\n");
        return;
    }

    while (std::fabs(to_double(Pr_V(L11))) > e) {
        ext dP = Pr_V(L11) - P0;
        ext dL = L11 - L10;
        ext f = dL / dP;
        L12 = to_single(L10 - P0 * f);
        L11 = L12;
        report(" L11 = %e\n", to_double(L12));
    }
    report(" L1 = %e\n", to_double(L12));
    report(" V(L1) = %e\n", to_double(V(L12)));
}
