#include "fitab/fitab.h"

#include "platform/console.h"

single d;
std::int16_t napr_a, napr_b;

namespace {

// The data: abscissae, their squares (constants of their own, not x*x) and
// ordinates, as doubles.  The ordinates 1 are exact in any width.
const double x[4] = {0.2, 0.4, 0.7, 0.9};
const double X[4] = {0.04, 0.16, 0.49, 0.81};
const double y[4] = {0.4, 1.0, 1.0, 0.8};

const single factor = 2.0f;  // of the repeated step, and divisor of the halving

ext evaluate(const fit_data& data, fit_counts& counts, single a, single b)
{
    if (data.evaluating)
        data.evaluating(a, b);
    counts.evaluations++;
    return W(data, a, b);
}

void tell(fit_observer on_event, fit_event& event, const fit_counts& counts)
{
    if (on_event) {
        event.counts = counts;
        on_event(event);
    }
}

// One probe: W at the probe point, then W at the current point; true if
// the first is lower.  `moved` is set when the probe point is not (a, b).
bool probe(const fit_data& data, fit_observer on_event, fit_counts& counts, char parameter, int direction,
           single pa, single pb, single a, single b, bool& moved)
{
    if (!same(pa, a) || !same(pb, b))
        moved = true;
    fit_event event(fit_event::probe);
    event.W_at = evaluate(data, counts, pa, pb);
    event.W_current = evaluate(data, counts, a, b);
    bool lower = event.W_at < event.W_current;
    event.parameter = parameter;
    event.direction = direction;
    event.a = pa;
    event.b = pb;
    event.d = d;
    tell(on_event, event, counts);
    return lower;
}

} // namespace

const fit_data builtin_data = {4, x, X, y};

ext W(const fit_data& data, single a, single b)
{
    ext S = 0.0;  // 0 + t_1 is t_1 exactly: the sum starts at the first term
    for (std::size_t i = 0; i < data.n; i++) {
        if (data.at)
            *data.at = i;
        double u = to_double(a * data.X[i]);  // the sine's argument, rounded to double
        ext s = sin_ext(u);
        ext D = 1.0 + b * data.x[i];  // b x_i kept extended
        ext q = s / D;
        double r = to_double(data.y[i] - q);  // the residual, rounded to double for its square
        ext t = ext(r) * ext(r);
        S = S + t;
    }
    if (data.at)
        *data.at = data.n;
    return S;
}

ext W(single a, single b)
{
    return W(builtin_data, a, b);
}

bool Poisk_Napr(const fit_data& data, single a, single b, fit_observer on_event, fit_counts& counts)
{
    bool moved = false;
    if (probe(data, on_event, counts, 'a', 1, to_single(a + d), b, a, b, moved))
        napr_a = 1;
    else
        napr_a = 0;

    if (probe(data, on_event, counts, 'a', -1, to_single(a - d), b, a, b, moved))
        napr_a = -1;

    if (probe(data, on_event, counts, 'b', 1, a, to_single(b + d), a, b, moved))
        napr_b = 1;
    else
        napr_b = 0;

    if (probe(data, on_event, counts, 'b', -1, a, to_single(b - d), a, b, moved))
        napr_b = -1;
    return moved;
}

void Poisk_Napr(single a, single b)
{
    fit_counts counts;
    Poisk_Napr(builtin_data, a, b, nullptr, counts);
}

fit_stop Poisk(const fit_data& data, single a, single b, single d0, single e, std::uint64_t max_evaluations,
               fit_observer on_event)
{
    single a_n, b_n, a_s, b_s;
    std::int16_t Iter1, Iter2;
    fit_counts counts;
    fit_stop why = fit_stop::tolerance;

    d = d0;
    Iter2 = 0;
    while (!(d < e)) {
        if (counts.evaluations >= max_evaluations) {
            why = fit_stop::evaluations;
            break;
        }
        counts.passes++;
        // A pass whose probes all stayed at (a, b) finds no direction, and
        // every halving after it would find none either.
        if (!Poisk_Napr(data, a, b, on_event, counts)) {
            why = fit_stop::stall;
            break;
        }
        fit_event chosen(fit_event::directions);
        chosen.napr_a = napr_a;
        chosen.napr_b = napr_b;
        chosen.d = d;
        tell(on_event, chosen, counts);
        a_n = to_single(napr_a * d + a);
        b_n = to_single(napr_b * d + b);
        Iter1 = Iter2;
        for (;;) {
            if (counts.evaluations >= max_evaluations) {
                why = fit_stop::evaluations;
                break;
            }
            fit_event trial(fit_event::trial);
            trial.W_at = evaluate(data, counts, a_n, b_n);
            trial.W_current = evaluate(data, counts, a, b);
            trial.accepted = trial.W_at < trial.W_current;
            trial.a = a_n;
            trial.b = b_n;
            trial.d = d;
            tell(on_event, trial, counts);
            if (!trial.accepted)
                break;
            a_s = a;
            b_s = b;
            a = a_n;
            b = b_n;
            a_n = to_single(factor * a - a_s);
            b_n = to_single(factor * b - b_s);
            fit_event step(fit_event::step);
            step.W_at = evaluate(data, counts, a, b);
            counts.steps++;
            step.a = a;
            step.b = b;
            step.d = d;
            tell(on_event, step, counts);
            // Iter2 counts this pass's steps only, which a 16-bit count may
            // not hold: only whether it moved matters.
            Iter2 = static_cast<std::int16_t>(Iter2 == INT16_MAX ? 1 : Iter2 + 1);
        }
        if (why != fit_stop::tolerance)
            break;
        if (Iter1 == Iter2) {
            d = to_single(d / factor);
            counts.halvings++;
            fit_event halved(fit_event::halving);
            halved.d = d;
            tell(on_event, halved, counts);
        }
        Iter2 = 0;
    }
    fit_event end(fit_event::end);
    end.W_at = evaluate(data, counts, a, b);
    end.a = a;
    end.b = b;
    end.d = d;
    end.why = why;
    tell(on_event, end, counts);
    return why;
}

void fit_report(const fit_event& event)
{
    if (event.kind == fit_event::step) {
        report(" W = %e\n", to_double(event.W_at));
    } else if (event.kind == fit_event::end) {
        report(" a = %e\n", to_double(event.a));
        report(" b = %e\n", to_double(event.b));
        report(" W = %e\n", to_double(event.W_at));
    }
}

void Poisk(single a, single b, single d0, single e)
{
    Poisk(builtin_data, a, b, d0, e, no_limit, fit_report);
}
