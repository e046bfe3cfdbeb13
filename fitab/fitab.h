// fitab: the fit of y = sin(a x^2) / (1 + b x) to data points by the
// direct search of methods/search.h, with a and b its two parameters.
#pragma once

#include <cstdint>

#include "methods/search.h"

// fitab's four points.
extern const fit_data builtin_data;

extern std::int16_t napr_a, napr_b;  // directions found by the probe: -1, 0 or 1

// The model at x, with X the double nearest x^2: sin(a X) / (1 + b x),
// the sine's argument rounded to double, the rest kept extended.
ext model_f(single a, single b, double x, double X);

// The sum of squared residuals at (a, b) over the data, unrounded.
ext W(const fit_data& data, single a, single b);
ext W(single a, single b);  // over fitab's points

// W over `data` (a const fit_data*) at p = (a, b), as an objective's W.
ext W_ab(const void* data, const single* p);

// The objective W over `data`, two parameters.
objective fitab_objective(const fit_data& data);

// Where the probe keeps the directions of a and b: napr_a and napr_b.
extern std::int16_t* const napr_ab[2];

// fitab's report lines: " W = %e" per accepted step, then a, b and W.
void fit_report(const fit_event& event);

// Sets napr_a and napr_b by probing a and b one step d either way over
// fitab's points, unobserved.
void Poisk_Napr(single a, single b);

// fitab's search from (a, b): its points, no limit, its report lines.
void Poisk(single a, single b, single d0, single e);
