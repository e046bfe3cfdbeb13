#include "numopt/records.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "system/console.h"
#include "real/fault.h"
#include "number/number.h"
#include "numopt/stops.h"

namespace {

// The fixed columns of each command, in the order of the csv header and of
// a json object's members.  An extended value's column is followed by its
// _hex column.
namespace fc {
enum {
    event, passes, steps, halvings, evaluations, parameter, direction, a, b, d, W, W_hex, W_current,
    W_current_hex, accepted, napr_a, napr_b, x, y, e, i, j, f0, f0_hex, f, f_hex, stop, fault, success, message,
    count
};
const char* const names[count] = {
    "event", "passes", "steps", "halvings", "evaluations", "parameter", "direction", "a", "b", "d", "W", "W_hex",
    "W_current", "W_current_hex", "accepted", "napr_a", "napr_b", "x", "y", "e", "i", "j", "f0", "f0_hex", "f",
    "f_hex", "stop", "fault", "success", "message",
};
} // namespace fc

namespace cc {
enum {
    event, chords, evaluations, L10, L11, L12, Pr_V_L10, Pr_V_L10_hex, Pr_V_L11, Pr_V_L11_hex, quotient,
    quotient_hex, changes_sign, V, V_hex, e, C3, C2, C1, P2, P1, i, L, Pr_V, Pr_V_hex, stop, fault, success,
    message, count
};
const char* const names[count] = {
    "event", "chords", "evaluations", "L10", "L11", "L12", "Pr_V_L10", "Pr_V_L10_hex", "Pr_V_L11",
    "Pr_V_L11_hex", "quotient", "quotient_hex", "changes_sign", "V", "V_hex", "e", "C3", "C2", "C1", "P2", "P1",
    "i", "L", "Pr_V", "Pr_V_hex", "stop", "fault", "success", "message",
};
} // namespace cc

// One record: a cell per column, empty where the event has no value.  A
// word is quoted in json; numbers, true and false are not; a sentence is
// quoted in csv as well (it may hold commas; it holds no quote and no
// backslash).
class record {
public:
    explicit record(std::size_t columns) : cells(columns), words(columns, false), sentences(columns, false) {}

    void clear()
    {
        for (auto& c : cells)
            c.clear();
        order.clear();
    }
    void word(int c, const char* text)
    {
        cells[c] = text;
        words[c] = true;
        sentences[c] = false;
    }
    void sentence(int c, const std::string& text)
    {
        cells[c] = text;
        words[c] = true;
        sentences[c] = true;
    }
    void flag(int c, bool v) { put(c, v ? "true" : "false"); }
    void whole(int c, long long v) { put(c, std::to_string(v)); }
    void count(int c, std::uint64_t v) { put(c, std::to_string(v)); }
    void real(int c, single v)
    {
        char t[number::shortest_max];
        put(c, std::string(t, number::shortest(v, t)));
    }
    void real(int c, double v)
    {
        char t[number::shortest_max];
        put(c, std::string(t, number::shortest(v, t)));
    }
    // The value and, in the next column, its bits.
    void extended(int c, ext v)
    {
        char t[number::ext_decimal_max];
        ext_bits x = bits(v);
        put(c, std::string(t, number::ext_decimal(x, t)));
        char h[number::ext_hex_max];
        cells[c + 1] = std::string(h, number::ext_hex(x, h));
        words[c + 1] = true;
    }

    // The line in the format, with its line end.  The text format is a
    // trace line, "#" and the event, then name=value for each value given,
    // without the bits.
    std::string line(out_format format, const char* const* names) const
    {
        std::string out;
        if (format == out_format::csv) {
            bool first = true;
            for (std::size_t c = 0; c < cells.size(); c++) {
                if (!names[c])
                    continue;  // a column of this run's csv only with its option
                if (!first)
                    out += ',';
                first = false;
                if (sentences[c])
                    out += '"';
                out += cells[c];
                if (sentences[c])
                    out += '"';
            }
        } else if (format == out_format::json) {
            out += '{';
            for (std::size_t k = 0; k < cells.size(); k++) {
                const std::size_t c = order.empty() ? k : order[k];
                if (cells[c].empty())
                    continue;
                if (out.size() > 1)
                    out += ',';
                out += '"';
                out += names[c];
                out += "\":";
                if (words[c])
                    out += '"';
                out += cells[c];
                if (words[c])
                    out += '"';
            }
            out += '}';
        } else {
            out += "# ";
            out += cells[0];
            for (std::size_t k = 1; k < cells.size(); k++) {
                const std::size_t c = order.empty() ? k : order[k];
                if (cells[c].empty())
                    continue;
                std::string name = names[c];
                if (name.size() > 4 && name.compare(name.size() - 4, 4, "_hex") == 0)
                    continue;
                out += ' ';
                out += name;
                out += '=';
                out += cells[c];
            }
        }
        out += '\n';
        return out;
    }

private:
    void put(int c, std::string text)
    {
        cells[c] = std::move(text);
        words[c] = false;
        sentences[c] = false;
    }

    std::vector<std::string> cells;
    std::vector<bool> words, sentences;

public:
    // The order of the members in json and of the values in the text
    // format, every column once, where it is not the columns' own (the
    // csv's is always theirs).
    std::vector<std::size_t> order;
};

const settings* run = nullptr;
bool writing = false;       // records for the report events and the summary
bool every_event = false;   // and for all the others
const char* const* names = nullptr;
record rec(0);
std::size_t rec_columns = 0;

// The curve's columns are in the csv only with --curve: without it their
// names are null, and the header and every line leave them out.
std::vector<const char*> chord_name_list;

// A fit's columns: fc's, with a and b standing for one column per
// parameter, named by it, and napr_a and napr_b for one napr_NAME each.
std::size_t n_params = 2;
std::vector<std::string> fit_names;
std::vector<const char*> fit_name_list;

int col(int c)
{
    const int k = static_cast<int>(n_params);
    if (c <= fc::a)
        return c;
    if (c <= fc::napr_a)
        return c + k - 2;
    return c + 2 * k - 4;
}

int fit_columns()
{
    return fc::count + 2 * static_cast<int>(n_params) - 4;
}

void fit_columns_named(const std::vector<std::string>& params)
{
    n_params = params.size();
    fit_names.assign(static_cast<std::size_t>(fit_columns()), std::string());
    for (int c = 0; c < fc::count; c++) {
        if (c == fc::b || c == fc::napr_b)
            continue;
        if (c == fc::a || c == fc::napr_a) {
            for (std::size_t k = 0; k < n_params; k++)
                fit_names[col(c) + k] = (c == fc::a ? "" : "napr_") + params[k];
            continue;
        }
        fit_names[col(c)] = fc::names[c];
    }
    fit_name_list.clear();
    for (const std::string& name : fit_names)
        fit_name_list.push_back(name.c_str());
}

// The data's least and greatest x, for the curve.
double x_min = 0.0, x_max = 0.0;

void point_into(record& r, const single* p)
{
    for (std::size_t k = 0; k < n_params; k++)
        r.real(col(fc::a) + static_cast<int>(k), p[k]);
}

// The box of the points the search visited in the first two parameters,
// for the grid, and the final point, where the grid holds the others.
single a_low, a_high, b_low, b_high;
std::vector<single> final_point;

// The summary a fault writes, one per kind, kept as of the last event: two
// sets, the one the fault handler may read left alone while the other is
// made.
struct fault_set {
    std::string text[3], tail[3];
    fault_record record;
};
fault_set fault_sets[2];
int fault_next = 0;

// The summary so far: the counts and the result of the last event.
record summary(0);

void emit(const record& r)
{
    message(r.line(run->format, names).c_str());
}

void prepare_fault()
{
    if (!writing)
        return;
    static const char* const kinds[3] = {"domain", "divide", "overflow"};
    fault_set& set = fault_sets[fault_next];
    record r = summary;
    int stop = run->cmd == command::fit ? col(fc::stop) : int(cc::stop);
    r.word(stop, "fault");
    r.flag(stop + 2, false);
    // The kind and the message are marked and the line made once: the
    // three kinds' records differ in the kind alone, and the message is
    // the fault's note, which the handler writes between a record's two
    // parts.
    r.word(stop + 1, "\x02");
    r.sentence(stop + 3, "\x01");
    const std::string line = r.line(run->format, names);
    const std::size_t kind_at = line.find('\x02'), note_at = line.find('\x01');
    for (int k = 0; k < 3; k++) {
        set.text[k].assign(line, 0, kind_at);
        set.text[k] += kinds[k];
        set.text[k].append(line, kind_at + 1, note_at - kind_at - 1);
        set.tail[k].assign(line, note_at + 1, std::string::npos);
        set.record.text[k] = set.text[k].c_str();
        set.record.tail[k] = set.tail[k].c_str();
    }
    fp_fault_record(&set.record);
    fault_next = 1 - fault_next;
}

void widen_box(const single* p)
{
    if (n_params < 2)
        return;
    single a = p[0], b = p[1];
    if (a < a_low)
        a_low = a;
    if (a > a_high)
        a_high = a;
    if (b < b_low)
        b_low = b;
    if (b > b_high)
        b_high = b;
}

void fit_counts_into(record& r, const fit_counts& k)
{
    r.count(col(fc::passes), k.passes);
    r.count(col(fc::steps), k.steps);
    r.count(col(fc::halvings), k.halvings);
    r.count(col(fc::evaluations), k.evaluations);
}

} // namespace

void records_start(const settings& s, const fit_data* data)
{
    run = &s;
    every_event = s.trace;
    writing = s.format != out_format::text || s.trace;  // the grid is written in any format
    bool fit = s.cmd == command::fit;
    if (fit) {
        fit_columns_named(s.params);
        if (!s.curve)
            for (int c = fc::f0; c <= fc::f_hex; c++)
                fit_name_list[col(c)] = nullptr;
        names = fit_name_list.data();
        x_min = x_max = data->x[0];
        for (std::size_t k = 1; k < data->n; k++) {
            if (data->x[k] < x_min)
                x_min = data->x[k];
            if (data->x[k] > x_max)
                x_max = data->x[k];
        }
        final_point = s.start;
        a_low = a_high = s.start[0];
        if (n_params > 1)
            b_low = b_high = s.start[1];
    } else {
        chord_name_list.assign(cc::names, cc::names + cc::count);
        if (!s.curve)
            for (int c = cc::i; c <= cc::Pr_V_hex; c++)
                chord_name_list[c] = nullptr;
        names = chord_name_list.data();
    }
    const int columns = fit ? fit_columns() : int(cc::count);
    rec = record(columns);
    rec_columns = static_cast<std::size_t>(columns);
    summary = rec;
    if (!writing)
        return;
    if (s.format != out_format::text)
        lines_end_in_lf();
    if (s.format == out_format::csv) {
        std::string header;
        for (int c = 0; c < columns; c++) {
            if (!names[c])
                continue;
            if (!header.empty())
                header += ',';
            header += names[c];
        }
        header += '\n';
        message(header.c_str());
    }
    rec.clear();
    rec.word(0, "start");
    if (fit) {
        point_into(rec, s.start.data());
        rec.real(col(fc::d), s.d0);
        rec.real(col(fc::e), s.e);
        emit(rec);
        for (std::size_t k = 0; k < data->n; k++) {
            rec.clear();
            rec.word(0, "data");
            rec.real(col(fc::x), data->x[k]);
            rec.real(col(fc::y), data->y[k]);
            emit(rec);
        }
        fit_counts none;
        fit_counts_into(summary, none);
    } else {
        rec.real(cc::L10, s.L10);
        rec.real(cc::L11, s.L11);
        rec.real(cc::e, s.e);
        // A function is no cubic: its start record has no coefficients.
        if (!s.by_function) {
            rec.real(cc::C3, s.coefficients.C3);
            rec.real(cc::C2, s.coefficients.C2);
            rec.real(cc::C1, s.coefficients.C1);
            rec.real(cc::P2, s.coefficients.P2);
            rec.real(cc::P1, s.coefficients.P1);
        }
        emit(rec);
        summary.count(cc::chords, 0);
        summary.count(cc::evaluations, 0);
    }
    summary.word(0, "summary");
    prepare_fault();
}

void records_fit(const fit_event& event)
{
    if (event.kind == fit_event::probe || event.kind == fit_event::trial || event.kind == fit_event::step)
        widen_box(event.p);
    if (event.kind == fit_event::end)
        final_point.assign(event.p, event.p + event.n);
    if (!writing)
        return;
    bool report = event.kind == fit_event::step || event.kind == fit_event::end;
    fit_counts_into(summary, event.counts);
    if (event.kind == fit_event::end) {
        stop_info stop = fit_stop_info(event, run->params);
        summary.word(col(fc::stop), stop.word);
        summary.flag(col(fc::success), stop.success);
        summary.sentence(col(fc::message), stop.message);
        point_into(summary, event.p);
        summary.extended(col(fc::W), event.W_at);
    }
    if (report || every_event) {
        rec.clear();
        fit_counts_into(rec, event.counts);
        switch (event.kind) {
        case fit_event::probe:
            rec.word(0, "probe");
            rec.word(col(fc::parameter), run->params[event.parameter].c_str());
            rec.whole(col(fc::direction), event.direction);
            point_into(rec, event.p);
            rec.real(col(fc::d), event.d);
            rec.extended(col(fc::W), event.W_at);
            rec.extended(col(fc::W_current), event.W_current);
            break;
        case fit_event::directions:
            rec.word(0, "directions");
            for (std::size_t k = 0; k < n_params; k++)
                rec.whole(col(fc::napr_a) + static_cast<int>(k), event.napr[k]);
            rec.real(col(fc::d), event.d);
            break;
        case fit_event::trial:
            rec.word(0, "trial");
            point_into(rec, event.p);
            rec.real(col(fc::d), event.d);
            rec.extended(col(fc::W), event.W_at);
            rec.extended(col(fc::W_current), event.W_current);
            rec.flag(col(fc::accepted), event.accepted);
            break;
        case fit_event::step:
            rec.word(0, "step");
            point_into(rec, event.p);
            rec.real(col(fc::d), event.d);
            rec.extended(col(fc::W), event.W_at);
            break;
        case fit_event::halving:
            rec.word(0, "halving");
            rec.real(col(fc::d), event.d);
            break;
        case fit_event::end:
            rec.word(0, "end");
            point_into(rec, event.p);
            rec.real(col(fc::d), event.d);
            rec.extended(col(fc::W), event.W_at);
            break;
        }
        emit(rec);
    }
    prepare_fault();
}

void records_chord(const chord_event& event)
{
    if (!writing)
        return;
    summary.count(cc::evaluations, event.evaluations);
    if (event.kind == chord_event::evaluation) {
        // No record: the values come in the next one.
        prepare_fault();
        return;
    }
    if (event.kind == chord_event::chord)
        summary.count(cc::chords, event.number);
    const bool left = event.kind == chord_event::end && event.why == chord_stop::left_interval;
    if (event.kind == chord_event::end) {
        stop_info stop = chord_stop_info(event, run->L10, run->L11);
        summary.word(cc::stop, stop.word);
        summary.flag(cc::success, stop.success);
        summary.sentence(cc::message, stop.message);
        if (event.why != chord_stop::no_sign_change)
            summary.real(cc::L12, event.L12);
        if (event.has_V12)
            summary.extended(cc::V, event.V12);
    }
    bool report = event.kind != chord_event::sign_test || !event.changes_sign;
    if (report || every_event) {
        rec.clear();
        rec.count(cc::evaluations, event.evaluations);
        switch (event.kind) {
        case chord_event::sign_test:
            rec.word(0, "sign_test");
            rec.real(cc::L10, event.L10);
            rec.real(cc::L11, event.L11);
            rec.extended(cc::Pr_V_L10, event.P10);
            rec.extended(cc::Pr_V_L11, event.P11);
            rec.extended(cc::quotient, event.quotient);
            rec.flag(cc::changes_sign, event.changes_sign);
            break;
        case chord_event::evaluation:
            break;
        case chord_event::chord:
            rec.word(0, "chord");
            rec.count(cc::chords, event.number);
            rec.real(cc::L10, event.L10);
            rec.real(cc::L11, event.L11);
            rec.real(cc::L12, event.L12);
            rec.extended(cc::Pr_V_L10, event.P10);
            rec.extended(cc::Pr_V_L11, event.P11);
            break;
        case chord_event::end:
            // A point outside the interval is no result: its own event, with
            // the ends of its chord and no Pr_V or V.
            rec.word(0, left ? "left_interval" : "end");
            rec.count(cc::chords, event.number);
            if (event.why != chord_stop::no_sign_change) {
                rec.real(cc::L10, event.L10);
                rec.real(cc::L11, event.L11);
                rec.real(cc::L12, event.L12);
            }
            if (event.why != chord_stop::no_sign_change && !left)
                rec.extended(cc::Pr_V_L11, event.P11);
            if (event.has_V12)
                rec.extended(cc::V, event.V12);
            break;
        }
        emit(rec);
    }
    prepare_fault();
}

void records_grid(const objective& w, void (*before_each)())
{
    const unsigned n = run->grid;
    // The box with a margin of an eighth of its side each way, or of the
    // first step where the search never moved along an axis, cut back to
    // single range (a coordinate past it would overflow where it is
    // narrowed); every coordinate computed in ext and narrowed once.
    auto side = [](single low, single high, single step, ext& from, ext& span) {
        const ext largest = ext(single(0x1.fffffep127f)), lowest = ext(single(-0x1.fffffep127f));
        ext width = ext(high) - ext(low);
        ext margin = high > low ? width / ext(std::int16_t(8)) : ext(step);
        from = ext(low) - margin;
        ext to = ext(high) + margin;
        if (from < lowest)
            from = lowest;
        if (to > largest)
            to = largest;
        span = to - from;
    };
    ext a_from, a_span, b_from, b_span;
    side(a_low, a_high, run->d0, a_from, a_span);
    side(b_low, b_high, run->d0, b_from, b_span);
    const ext last = ext(static_cast<std::int16_t>(n - 1));
    std::vector<single> p = final_point;  // the parameters after the first two stay there
    for (unsigned j = 0; j < n; j++) {
        p[1] = to_single(b_from + ext(static_cast<std::int16_t>(j)) * b_span / last);
        for (unsigned i = 0; i < n; i++) {
            p[0] = to_single(a_from + ext(static_cast<std::int16_t>(i)) * a_span / last);
            before_each();
            if (w.evaluating)
                w.evaluating(p.data());  // for a fault's note
            ext W = w.W(w.context, p.data());
            rec.clear();
            rec.word(0, "grid");
            rec.count(col(fc::i), i);
            rec.count(col(fc::j), j);
            point_into(rec, p.data());
            rec.extended(col(fc::W), W);
            emit(rec);
        }
    }
}

namespace {

// A curve record's order: the event, the point and its values, then the
// other columns (all empty) as they come.
std::vector<std::size_t> curve_order(std::initializer_list<int> first)
{
    std::vector<std::size_t> order = {0};
    std::vector<bool> placed(rec_columns, false);
    for (int c : first) {
        order.push_back(static_cast<std::size_t>(c));
        placed[static_cast<std::size_t>(c)] = true;
    }
    for (std::size_t c = 1; c < rec_columns; c++)
        if (!placed[c])
            order.push_back(c);
    return order;
}

} // namespace

void records_curve_fit(const curve_f& f, void (*before_each)())
{
    const unsigned n = run->curve;
    const ext from = ext(x_min), span = ext(x_max) - ext(x_min), last = ext(static_cast<std::int16_t>(n - 1));
    for (unsigned k = 0; k < n; k++) {
        const double x = to_double(from + ext(static_cast<std::int16_t>(k)) * span / last);
        before_each();
        ext f0, f1;
        const bool has0 = f(k, x, run->start.data(), true, f0);
        const bool has1 = f(k, x, final_point.data(), false, f1);
        rec.clear();
        rec.order = curve_order({col(fc::i), col(fc::x), col(fc::f0), col(fc::f0_hex), col(fc::f), col(fc::f_hex)});
        rec.word(0, "curve");
        rec.count(col(fc::i), k);
        rec.real(col(fc::x), x);
        if (has0)
            rec.extended(col(fc::f0), f0);
        if (has1)
            rec.extended(col(fc::f), f1);
        emit(rec);
    }
}

void records_curve_chord(const curve_L& f, bool has_V, void (*before_each)())
{
    const unsigned n = run->curve;
    const ext from = ext(run->L10), span = ext(run->L11) - ext(run->L10),
              last = ext(static_cast<std::int16_t>(n - 1));
    for (unsigned k = 0; k < n; k++) {
        const single L = to_single(from + ext(static_cast<std::int16_t>(k)) * span / last);
        before_each();
        const ext P = f(k, L, false);
        rec.clear();
        rec.order = curve_order({cc::i, cc::L, cc::Pr_V, cc::Pr_V_hex, cc::V, cc::V_hex});
        rec.word(0, "curve");
        rec.count(cc::i, k);
        rec.real(cc::L, L);
        rec.extended(cc::Pr_V, P);
        if (has_V)
            rec.extended(cc::V, f(k, L, true));
        emit(rec);
    }
}

void records_interrupted(const stop_info& stop)
{
    if (!writing)
        return;
    fp_fault_record(nullptr);
    record r = summary;
    int at = run->cmd == command::fit ? col(fc::stop) : int(cc::stop);
    r.word(at, stop.word);
    r.flag(at + 2, stop.success);
    r.sentence(at + 3, stop.message);
    emit(r);
}

void records_end()
{
    if (!writing)
        return;
    fp_fault_record(nullptr);
    emit(summary);
}
