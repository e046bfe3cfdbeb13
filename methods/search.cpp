#include "methods/search.h"

single d;

namespace {

const single factor = 2.0f;  // of the repeated step, and divisor of the halving

// The directions when the caller keeps none of its own.
std::int16_t own_napr[max_parameters];
std::int16_t* own_pointers[max_parameters];

directions or_own(directions napr)
{
    if (napr)
        return napr;
    for (std::size_t k = 0; k < max_parameters; k++)
        own_pointers[k] = &own_napr[k];
    return own_pointers;
}

ext evaluate(const objective& w, fit_counts& counts, const single* p)
{
    if (w.evaluating)
        w.evaluating(p);
    counts.evaluations++;
    return w.W(w.context, p);
}

void tell(fit_observer on_event, fit_event& event, const fit_counts& counts)
{
    if (on_event) {
        event.counts = counts;
        on_event(event);
    }
}

void copy(single* to, const single* from, std::size_t n)
{
    for (std::size_t k = 0; k < n; k++)
        to[k] = from[k];
}

// One probe of parameter k from p: q is p but for q[k], the probe's
// coordinate.  W at q, then W at p; true if the first is lower.  `moved`
// is set when q[k] is not p[k].
bool probe(const objective& w, fit_observer on_event, fit_counts& counts, std::size_t k, int direction,
           const single* q, const single* p, bool& moved)
{
    if (!same(q[k], p[k]))
        moved = true;
    fit_event event(fit_event::probe);
    event.W_at = evaluate(w, counts, q);
    event.W_current = evaluate(w, counts, p);
    bool lower = event.W_at < event.W_current;
    event.n = w.n;
    event.parameter = k;
    event.direction = direction;
    event.p = q;
    event.d = d;
    tell(on_event, event, counts);
    return lower;
}

} // namespace

ext model_W(const model& m, const single* p)
{
    if (m.W_threaded)
        return m.W_threaded(m, p);
    return model_W_from(m, p, 0, ext(0.0));  // 0 + t_1 is t_1 exactly: the sum starts at the first term
}

ext model_W_from(const model& m, const single* p, std::size_t i0, ext S)
{
    const fit_data& data = *m.data;
    for (std::size_t i = i0; i < data.n; i++) {
        if (data.at)
            *data.at = i;
        ext f = m.f(m.context, i, p);
        double r = sub_widened_to_double(data.y[i], f);  // the residual, rounded to extended, then to double for its square
        S = add_square(S, r);  // r^2 rounded to extended, then the sum
    }
    if (data.at)
        *data.at = data.n;
    return S;
}

ext model_W(const void* m, const single* p)
{
    return model_W(*static_cast<const model*>(m), p);
}

bool Poisk_Napr(const objective& w, const single* p, directions napr, fit_observer on_event, fit_counts& counts)
{
    napr = or_own(napr);
    bool moved = false;
    single q[max_parameters];
    copy(q, p, w.n);
    // Every probe from p itself: the probes of one parameter do not see
    // what those of the others found.
    for (std::size_t k = 0; k < w.n; k++) {
        q[k] = to_single(p[k] + d);
        if (probe(w, on_event, counts, k, 1, q, p, moved))
            *napr[k] = 1;
        else
            *napr[k] = 0;

        q[k] = to_single(p[k] - d);
        if (probe(w, on_event, counts, k, -1, q, p, moved))
            *napr[k] = -1;
        q[k] = p[k];
    }
    return moved;
}

fit_stop Poisk(const objective& w, const single* p0, single d0, single e, std::uint64_t max_evaluations,
               directions napr, fit_observer on_event, single* result)
{
    napr = or_own(napr);
    const std::size_t n = w.n;
    single p[max_parameters], p_n[max_parameters], p_s[max_parameters];
    std::int16_t shown[max_parameters];  // the directions as one array, for the event
    std::int16_t Iter1, Iter2;
    fit_counts counts;
    fit_stop why = fit_stop::tolerance;

    copy(p, p0, n);
    d = d0;
    Iter2 = 0;
    while (!(d < e)) {
        if (counts.evaluations >= max_evaluations) {
            why = fit_stop::evaluations;
            break;
        }
        counts.passes++;
        // A pass whose probes all stayed at p finds no direction, and every
        // halving after it would find none either.
        if (!Poisk_Napr(w, p, napr, on_event, counts)) {
            why = fit_stop::stall;
            break;
        }
        for (std::size_t k = 0; k < n; k++)
            shown[k] = *napr[k];
        fit_event chosen(fit_event::directions);
        chosen.n = n;
        chosen.napr = shown;
        chosen.d = d;
        tell(on_event, chosen, counts);
        for (std::size_t k = 0; k < n; k++)
            p_n[k] = to_single(*napr[k] * d + p[k]);
        Iter1 = Iter2;
        for (;;) {
            if (counts.evaluations >= max_evaluations) {
                why = fit_stop::evaluations;
                break;
            }
            fit_event trial(fit_event::trial);
            trial.W_at = evaluate(w, counts, p_n);
            trial.W_current = evaluate(w, counts, p);
            trial.accepted = trial.W_at < trial.W_current;
            trial.n = n;
            trial.p = p_n;
            trial.d = d;
            tell(on_event, trial, counts);
            if (!trial.accepted)
                break;
            copy(p_s, p, n);
            copy(p, p_n, n);
            // The next trial repeats the step just taken, from the stored
            // values.
            for (std::size_t k = 0; k < n; k++)
                p_n[k] = to_single(factor * p[k] - p_s[k]);
            fit_event step(fit_event::step);
            step.W_at = evaluate(w, counts, p);
            counts.steps++;
            step.n = n;
            step.p = p;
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
            halved.n = n;
            halved.d = d;
            tell(on_event, halved, counts);
        }
        Iter2 = 0;
    }
    fit_event end(fit_event::end);
    end.W_at = evaluate(w, counts, p);
    end.n = n;
    end.p = p;
    end.d = d;
    end.why = why;
    if (result)
        copy(result, p, n);
    tell(on_event, end, counts);
    return why;
}
