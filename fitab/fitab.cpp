#include "fitab/fitab.h"

#include "system/console.h"

std::int16_t napr_a, napr_b;

namespace {

// The data: abscissae, their squares (constants of their own, not x*x) and
// ordinates, as doubles.  The ordinates 1 are exact in any width.
const double x[4] = {0.2, 0.4, 0.7, 0.9};
const double X[4] = {0.04, 0.16, 0.49, 0.81};
const double y[4] = {0.4, 1.0, 1.0, 0.8};

} // namespace

const fit_data builtin_data = {4, x, X, y};

std::int16_t* const napr_ab[2] = {&napr_a, &napr_b};

namespace {

// The model, inline in W's loop, where the work on the parameters alone
// may leave the loop; forced, as with the software real's operations all
// inline g++ would call it.
[[gnu::always_inline]] inline ext model_at(single a, single b, double x, double X)
{
    double u = to_double(mul_widened(a, X));  // a X rounded to extended, then the sine's argument to double
    // The divisor before the sine, which never faults: the faults come in
    // the same order, and the divisor's work, its reciprocal's included,
    // overlaps the sine's.
    ext_divisor D = divisor(1.0 + mul_widened(b, x));  // b x kept extended
    ext s = sin_ext(u);
    return s / D;
}

} // namespace

ext model_f(single a, single b, double x, double X)
{
    return model_at(a, b, x, X);
}

ext W(const fit_data& data, single a, single b)
{
    ext S = 0.0;  // 0 + t_1 is t_1 exactly: the sum starts at the first term
    for (std::size_t i = 0; i < data.n; i++) {
        if (data.at)
            *data.at = i;
        ext q = model_at(a, b, data.x[i], data.X[i]);
        double r = sub_widened_to_double(data.y[i], q);  // the residual, rounded to extended, then to double for its square
        S = add_square(S, r);  // r^2 rounded to extended, then the sum
    }
    if (data.at)
        *data.at = data.n;
    return S;
}

ext W(single a, single b)
{
    return W(builtin_data, a, b);
}

ext W_ab(const void* data, const single* p)
{
    return W(*static_cast<const fit_data*>(data), p[0], p[1]);
}

objective fitab_objective(const fit_data& data)
{
    return objective{2, W_ab, &data};
}

void Poisk_Napr(single a, single b)
{
    fit_counts counts;
    const single p[2] = {a, b};
    Poisk_Napr(fitab_objective(builtin_data), p, napr_ab, nullptr, counts);
}

void fit_report(const fit_event& event)
{
    if (event.kind == fit_event::step) {
        report(" W = %e\n", to_double(event.W_at));
    } else if (event.kind == fit_event::end) {
        report(" a = %e\n", to_double(event.p[0]));
        report(" b = %e\n", to_double(event.p[1]));
        report(" W = %e\n", to_double(event.W_at));
    }
}

void Poisk(single a, single b, single d0, single e)
{
    const single p[2] = {a, b};
    Poisk(fitab_objective(builtin_data), p, d0, e, no_limit, napr_ab, fit_report);
}
