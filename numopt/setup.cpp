/*
 * Turns a run's settings into the objective or the chord functions that the search methods call.
 * For a fit, the points are read into a table, a model callback is bound to them, and the
 * resulting W is wrapped in a small memory of recent points; the built-in points skip that memory.
 * For chords, two functions of L are chosen. The callbacks get their state through untyped context
 * pointers into the settings and the setup, so both must outlive the search.
 */
#include "numopt/setup.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "fitab/fitab.h"
#include "methods/terms.h"
#include "numopt/option_table.h"

namespace {

// The text handed over piece by piece from where the last piece ended (not
// erased from its front, which made the reading quadratic in its length).
bool read_text(const std::string& name, const std::string& text, data_table& table, std::string& error,
               const expr::program* program, const std::function<void()>& between = nullptr)
{
    std::size_t at = 0;
    // The reader pulls pieces through this callback until the text is used up, when it returns 0.
    // With 10 characters left and room for 4, the calls return 4, 4, 2 and then 0.
    return parse_data(name, [&text, &at, &between](char* b, std::size_t n) -> long {
        if (between)
            between();
        std::size_t k = std::min(text.size() - at, n);
        text.copy(b, k, at);
        at += k;
        return static_cast<long>(k);
    }, table, error, program);
}

} // namespace

ext expression_f(const void* context, std::size_t i, const single* p)
{
    const expression_model& m = *static_cast<const expression_model*>(context);
    // The table's constants lie row after row: with 3 per point, point 2 starts at index 6. A
    // model without constants gets null, and L, which a fit doesn't have, is passed as zero.
    ext f = expr::evaluate(*m.program, p, m.per_point ? m.constants + i * m.per_point : nullptr, single(0.0f));
    // Past the program's nodes: the residual's own operations follow.
    if (m.program->at)
        *m.program->at = m.program->tree.size();
    return f;
}

ext expression_f_elsewhere(const void* context, std::size_t i, const single* p)
{
    const expression_model& m = *static_cast<const expression_model*>(context);
    return expr::evaluate(*m.program, p, m.per_point ? m.constants + i * m.per_point : nullptr, single(0.0f),
                          nullptr);
}

ext builtin_f(const void* context, std::size_t i, const single* p)
{
    const fit_data& data = *static_cast<const fit_data*>(context);
    return model_f(p[0], p[1], data.x[i], data.X[i]);
}

namespace {

// Compares bit patterns, not values, so 0 and -0 count as different points and a NaN matches only
// its own bits.
bool same_point(const std::uint32_t* key, const single* p, std::size_t n)
{
    for (std::size_t k = 0; k < n; k++) {
        std::uint32_t b;
        std::memcpy(&b, &p[k].f, sizeof b);
        if (b != key[k])
            return false;
    }
    return true;
}

} // namespace

ext W_remembered(const void* context, const single* p)
{
    // The memory is written through a const context and without a lock, so calls sharing one must
    // not overlap.
    remembered_W& r = *static_cast<remembered_W*>(const_cast<void*>(context));
    const std::size_t n = r.w.n;
    for (std::size_t j = 0; j < r.used; j++)
        if (same_point(r.key[j], p, n))
            return r.value[j];
    // Evaluated before any slot is touched: if W throws, the memory stays as it was.
    const ext v = r.w.W(r.w.context, p);
    const std::size_t j = r.next;
    for (std::size_t k = 0; k < n; k++)
        std::memcpy(&r.key[j][k], &p[k].f, sizeof r.key[j][k]);
    r.value[j] = v;
    // The slots form a ring. The 17th new point overwrites slot 0, the oldest, while `used` stays
    // at 16.
    r.next = (j + 1) % remembered_W::slots;
    r.used = std::max(r.used, j + 1);
    return v;
}

ext function_at(const void* context, single L)
{
    const expr::program& p = *static_cast<const expr::program*>(context);
    ext v = expr::evaluate(p, nullptr, nullptr, L);
    if (p.at)
        *p.at = p.tree.size();
    return v;
}

bool setup_fit(const settings& s, fit_setup& f, std::string& error, const std::string* points,
               const std::string& name, const std::function<void()>& between)
{
    const bool own_model = !s.model.empty();
    const expr::program* program = own_model ? &s.program : nullptr;
    bool builtin = false;
    if (points) {
        if (!read_text(name, *points, f.table, error, program, between) ||
            (!own_model && !check_start(name, f.table, s.start[0], error)))
            return false;
    } else if (!s.data.empty()) {
        // A thread count of 0 means as many as are available. The start is checked only after a
        // successful read, and only for the built-in model.
        if (!read_data(s.data, f.table, error, program, s.threads ? s.threads : threads_available()) ||
            (!own_model && !check_start(s.data, f.table, s.start[0], error)))
            return false;
    } else if (own_model) {
        // fitab's points read as a file gives them, for the model's
        // constants from x exactly; their notes name no line.
        if (!read_text("the built-in points", builtin_points, f.table, error, program))
            return false;
        f.table.line.clear();
    } else {
        builtin = true;
    }
    // Taken only once the table is filled, since the pointers here and in `em` refer to its
    // storage and growth could move it.
    f.data = builtin ? builtin_data : f.table.view();
    f.em = {&s.program, f.table.constants.data(), f.table.per_point};
    // On a data table W's terms go to the threads; fitab's four points
    // keep fitab's own W.
    f.m = {&f.data, expression_f, &f.em, expression_f_elsewhere, threaded_W};
    if (!own_model)
        f.m = {&f.data, builtin_f, &f.data, nullptr, threaded_W};
    f.memo.w = objective{s.params.size(), model_W, &f.m};
    // A call goes from W_remembered through memo.w to model_W, and from there to the callback in
    // `m`.
    f.w = !builtin ? objective{s.params.size(), W_remembered, &f.memo} : fitab_objective(f.data);
    return true;
}

void setup_chord(const settings& s, chord_function& Pr_V, chord_function& V)
{
    Pr_V = Pr_V_of(s.coefficients);
    V = V_of(s.coefficients);
    if (s.by_function) {
        Pr_V = {function_at, &s.function};
        // Without a value function both members are null, so callers must test V before calling
        // it.
        V = s.has_value ? chord_function{function_at, &s.value} : chord_function{nullptr, nullptr};
    }
}
