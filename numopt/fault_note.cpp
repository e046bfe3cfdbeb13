#include "numopt/fault_note.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "methods/search.h"
#include "real/fault.h"
#include "number/number.h"

namespace {

std::string text(single v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

std::string text(ext v)
{
    char t[number::ext_decimal_max];
    return std::string(t, number::ext_decimal(bits(v), t));
}

// Two notes, the one the handler may read left alone while the other is
// made; each with its own lead.
struct note_set {
    fault_note note;
    std::string lead;
};
note_set sets[2];

std::string head;
const fault_note* shown = nullptr;  // the note in force

// The words after a point of W: inside W at a data point, or after W
// returned there.
const char* const inside_W[3] = {
    ": sin(a*x^2) and 1 + b*x are both 0, and 0/0 has no value",
    ": 1 + b*x is 0, the divisor of sin(a*x^2)",
    ": a*x^2 is out of range for double precision, the sine's argument",
};
const char* const after_W[3] = {
    " is not a number and was compared",
    ": a division by zero",
    ": then the next point (of a probe, a trial or the grid), rounded to single precision, was out of range",
};
const char* const at_start[3] = {
    ": a value that is not a number",
    ": a division by zero",
    ": the first probe point a + d, rounded to single precision, is out of range",
};

// A model's operations, one text per node of its tree and one for the
// residual's operations after it, for the note of a fault inside W.
const char* const inside_model[3] = {
    ": 0/0, a value that is not a number, or an argument outside the function's domain",
    ": a division by zero",
    ": out of range (for extended precision, or for double precision where a value is narrowed)",
};
std::vector<std::string> step_text;
std::vector<const char*> steps;
volatile std::size_t node_at = 0;
const char* const* inside_texts = inside_W;

// The items: the data points, their words written at a fault from the
// points themselves (a data file may hold millions of points, and a text
// made for each at the start cost more than a short run's search).
const fit_data* point_data = nullptr;
const column<std::size_t>* point_lines = nullptr;  // empty: the built-in points
volatile std::size_t W_at = 0;
std::size_t points = 0;

void put_whole(fault_put put, void* out, std::size_t v)
{
    char t[24];
    put(out, t, static_cast<std::size_t>(std::to_chars(t, t + sizeof t, v).ptr - t));
}

void put_text(fault_put put, void* out, const char* t)
{
    put(out, t, std::strlen(t));
}

// ", data point 3 (line 7: x = 0.7, y = 1)"
void point_words(std::size_t i, fault_put put, void* out)
{
    char t[number::shortest_max];
    put_text(put, out, ", data point ");
    put_whole(put, out, i + 1);
    put_text(put, out, " (");
    if (i < point_lines->size()) {
        put_text(put, out, "line ");
        put_whole(put, out, (*point_lines)[i]);
        put_text(put, out, ": ");
    }
    put_text(put, out, "x = ");
    put(out, t, number::shortest(point_data->x[i], t));
    put_text(put, out, ", y = ");
    put(out, t, number::shortest(point_data->y[i], t));
    put_text(put, out, ")");
}

// A loop's items: each with its text, `at` the one being evaluated.
struct loop_items {
    const char* const* items;
    const volatile std::size_t* at;
    std::size_t count;
};

void install(const std::string& lead, const char* const* inside, const char* const* outside,
             const loop_items* over = nullptr)
{
    note_set& s = shown == &sets[0].note ? sets[1] : sets[0];
    s.lead = lead;
    s.note.head = head.c_str();
    s.note.lead = s.lead.c_str();
    s.note.items = over ? over->items : nullptr;
    s.note.at = over ? over->at : nullptr;
    s.note.count = over ? over->count : 0;
    for (int k = 0; k < 3; k++) {
        s.note.inside[k] = inside ? inside[k] : "";
        s.note.outside[k] = outside[k];
    }
    fp_fault_note(&s.note);
    shown = &s.note;
}

// The expressions of a run on --function and --value: each node's text,
// made once, and the node being evaluated (past the tree outside an
// evaluation).  The chords' notes hold the function's nodes as their items.
struct expression_note {
    std::vector<std::string> text;
    std::vector<const char*> items;
    volatile std::size_t node = 0;
};
expression_note function_note, value_note;
bool by_function = false;

const char* const in_expression[3] = {
    ": an invalid operation (0/0, a function outside its domain) or a value that is not a number",
    ": a division by zero",
    ": an overflow",
};

void describe_nodes(expr::program& p, const char* option, expression_note& n)
{
    n.text.clear();
    n.items.clear();
    for (std::size_t i = 0; i < p.tree.size(); i++)
        n.text.push_back(std::string(": in ") + option + ", " + expr::describe(p, i));
    for (const std::string& t : n.text)
        n.items.push_back(t.c_str());
    n.node = p.tree.size();
    p.at = &n.node;
}

// A note of the chords: with --function, the function's node where a
// fault happens inside it.
// The sign test's words; a divisor of 0 there is Pr_V(L11) until the
// value at L11 says otherwise.
const char* const sign_test[3] = {
    ": Pr_V(L10)/Pr_V(L11) is 0/0, or Pr_V is 0 at L10 and the quotient's sign is 0/0, or a value is not a number",
    ": Pr_V(L11) is 0, the divisor of Pr_V(L10)/Pr_V(L11)",
    ": Pr_V(L10)/Pr_V(L11) is out of range (for double precision, where its sign is taken)",
};
std::string sign_lead;

void install_chord(const std::string& lead, const char* const* outside)
{
    const loop_items over = {function_note.items.data(), &function_note.node, function_note.items.size()};
    install(lead, by_function ? in_expression : nullptr, outside, by_function ? &over : nullptr);
}

std::uint32_t raw(single v)
{
    std::uint32_t u;
    std::memcpy(&u, &v.f, sizeof u);
    return u;
}

// The notes of W's points, one per point recently evaluated: the search
// comes back to its current point between its probes and trials, so most
// evaluations find theirs made.  The one in force is the latest used and
// never the one replaced.  Its lead, "W at a = 1, b = 2", is written at a
// fault from the point kept here: two evaluations in three are at a point
// not seen before.
struct point_note {
    std::uint32_t p[max_parameters] = {};
    unsigned long used = 0;  // 0: empty
    fault_note note;
};
point_note point_notes[4];
unsigned long uses = 0;
const std::vector<std::string>* names = nullptr;  // the parameters'

// "a = 1, b = 2": the point with its parameters' names.
std::string named(const single* p)
{
    std::string t;
    for (std::size_t k = 0; k < names->size(); k++)
        t += (k ? ", " : "") + (*names)[k] + " = " + text(p[k]);
    return t;
}

void point_lead(const void* context, fault_put put, void* out)
{
    const point_note& q = *static_cast<const point_note*>(context);
    char t[number::shortest_max];
    put_text(put, out, "W at ");
    for (std::size_t k = 0; k < names->size(); k++) {
        if (k)
            put_text(put, out, ", ");
        put(out, (*names)[k].data(), (*names)[k].size());
        put_text(put, out, " = ");
        single v;
        std::memcpy(&v.f, &q.p[k], sizeof v.f);
        put(out, t, number::shortest(v, t));
    }
}

void evaluating(const single* p)
{
    const std::size_t n = names->size();
    auto holds = [&](const point_note& note) {
        if (!note.used)
            return false;
        for (std::size_t k = 0; k < n; k++)
            if (note.p[k] != raw(p[k]))
                return false;
        return true;
    };
    point_note* q = &point_notes[0];
    for (point_note& note : point_notes) {
        if (holds(note)) {
            q = &note;
            break;
        }
        if (note.used < q->used)
            q = &note;
    }
    if (!holds(*q)) {
        for (std::size_t k = 0; k < n; k++)
            q->p[k] = raw(p[k]);
        q->note.head = head.c_str();
        q->note.lead_words = point_lead;
        q->note.context = q;
        q->note.item_words = point_words;
        q->note.at = &W_at;
        q->note.count = points;
        q->note.steps = steps.empty() ? nullptr : steps.data();
        q->note.step_at = &node_at;
        q->note.step_count = steps.size();
        for (int k = 0; k < 3; k++) {
            q->note.inside[k] = inside_texts[k];
            q->note.outside[k] = after_W[k];
        }
    }
    q->used = ++uses;
    if (shown != &q->note) {
        fp_fault_note(&q->note);
        shown = &q->note;
    }
}

// A value a report line narrows to double, under a note of its own while
// the event is written; in csv and json it is narrowed here, before any
// record of the event, as the text's report line narrows it (the text
// format narrows it in its report line, after the lines before it).
const fault_note* resumed = nullptr;
bool reporting = false;
bool narrow_here = false;

// Whether v narrowed to double overflows, from its bits (no comparison,
// which would fault on a NaN): from 2^1024 - 2^970 on, half a spacing
// above the largest double, the tie going to the even 2^1024.  Neither an
// infinity nor a NaN overflows.
bool overflows_double(ext v)
{
    ext_bits x = bits(v);
    unsigned e = x.exponent();
    if (e == 0x7fff)
        return false;
    return e > 16383 + 1023 || (e == 16383 + 1023 && x.significand >= 0xfffffffffffffc00ull);
}

// The note is made only for a value that will fault: a report event's
// values need no text of their own otherwise.
void report_value(const std::string& name, ext v, const std::string& where)
{
    static const char* const range[3] = {": not a number", ": a division by zero",
                                         ": out of range for double precision, to which its report line narrows it"};
    if (!overflows_double(v))
        return;
    resumed = shown;
    reporting = true;
    install(name + " = " + text(v) + " " + where, nullptr, range);
    if (narrow_here) {
        volatile double narrowed = to_double(v);
        (void)narrowed;
    }
}

} // namespace

void note_start(const settings& s, fit_data* data, objective* w, const column<std::size_t>& lines,
                expr::program* program)
{
    head = std::string(name_of(s.cmd)) + ": ";
    for (point_note& n : point_notes)
        n.used = 0;
    narrow_here = s.format != out_format::text;
    if (s.cmd == command::fit) {
        points = data->n;
        point_data = data;
        point_lines = &lines;
        step_text.clear();
        steps.clear();
        inside_texts = inside_W;
        if (program) {
            for (std::size_t k = 0; k < program->tree.size(); k++)
                step_text.push_back(": " + expr::describe(*program, k));
            step_text.push_back(": the residual y - f at the point, or its square, or the sum of the squares");
            for (const std::string& t : step_text)
                steps.push_back(t.c_str());
            node_at = steps.size();
            program->at = &node_at;
            inside_texts = inside_model;
        }
        W_at = points;
        data->at = &W_at;
        names = &s.params;
        w->evaluating = evaluating;
        const std::string first = s.params[0];
        const std::string start_range[3] = {at_start[0], at_start[1],
                                             ": the first probe point " + first + " + d, rounded to single precision, "
                                             "is out of range"};
        static std::string kept[3];
        static const char* start_words[3];
        for (int k = 0; k < 3; k++) {
            kept[k] = start_range[k];
            start_words[k] = kept[k].c_str();
        }
        install("at the start " + named(s.start.data()) + ", d = " + text(s.d0), nullptr, start_words);
    } else {
        sign_lead = "the sign test at L10 = " + text(s.L10) + ", L11 = " + text(s.L11);
        install_chord(sign_lead, sign_test);
    }
}

void note_fit(const fit_event& event)
{
    if ((event.kind == fit_event::step || event.kind == fit_event::end) && overflows_double(event.W_at))
        report_value("W", event.W_at, "at " + named(event.p));
}

void note_chord(const chord_event& event)
{
    // Both ends evaluated, Pr_V(L11) not 0: a division by zero in the sign
    // test can only be the quotient's sign, taken in double precision, of a
    // quotient too small for it.
    if (event.kind == chord_event::evaluation && event.number == 0 && event.evaluations == 2 &&
        bits(event.P11).significand != 0) {
        static const char* const small_quotient[3] = {
            sign_test[0],
            ": |Pr_V(L10)/Pr_V(L11)| is below the range of double precision, where its sign is taken, "
            "so the divisor of the sign is 0",
            sign_test[2],
        };
        install_chord(sign_lead, small_quotient);
        return;
    }
    static const char* const chord[3] = {
        ": 0/0 in the chord's slope (Pr_V and L the same at both ends), or a value that is not a number",
        ": Pr_V(L11) - Pr_V(L10) is 0, the divisor of the chord's slope",
        ": |Pr_V(L11)| is out of range for double precision in the stop test, or the chord point for single",
    };
    if (event.kind == chord_event::sign_test && event.changes_sign) {
        install_chord("chord 1 from L10 = " + text(event.L10) + ", L11 = " + text(event.L11), chord);
    } else if (event.kind == chord_event::chord) {
        install_chord("chord " + std::to_string(event.number + 1) + " from L10 = " + text(event.L10) +
                          ", L11 = " + text(event.L12),
                      chord);
    } else if (event.kind == chord_event::end && event.has_V12 && overflows_double(event.V12)) {
        report_value("V(L1)", event.V12, "at L1 = " + text(event.L12));
    }
}

void note_functions(expr::program& function, expr::program* value)
{
    by_function = true;
    describe_nodes(function, "--function", function_note);
    if (value)
        describe_nodes(*value, "--value", value_note);
}

void note_value(single L)
{
    static const char* const after[3] = {": a value that is not a number", ": a division by zero",
                                         ": an overflow"};
    const loop_items over = {value_note.items.data(), &value_note.node, value_note.items.size()};
    install("V at L1 = " + text(L), in_expression, after, &over);
}

void note_curve(std::size_t k, double x, const single* p, bool start)
{
    // The model alone is evaluated: one item, the point, then the
    // operation where the model is an expression.
    static const char* const point[1] = {""};
    static const volatile std::size_t inside = 0;
    static std::string leads[2];
    static fault_note notes[2];
    const int which = shown == &notes[0] ? 1 : 0;
    char t[number::shortest_max];
    leads[which] = "the model at curve point " + std::to_string(k) + " (x = " +
                   std::string(t, number::shortest(x, t)) + ") and the " + (start ? "start" : "final") +
                   " point " + named(p);
    fault_note& n = notes[which];
    n = fault_note{};
    n.head = head.c_str();
    n.lead = leads[which].c_str();
    n.items = point;
    n.at = &inside;
    n.count = 1;
    n.steps = steps.empty() ? nullptr : steps.data();
    n.step_at = &node_at;
    n.step_count = steps.size();
    for (int i = 0; i < 3; i++) {
        n.inside[i] = inside_texts[i];
        n.outside[i] = "";
    }
    fp_fault_note(&n);
    shown = &n;
}

void note_chord_curve(std::size_t k, single L, bool value)
{
    const char* const* outside = in_expression;
    const std::string lead = std::string(value ? "V" : "Pr_V") + " at curve point " + std::to_string(k) +
                             " (L = " + text(L) + ")";
    if (value) {
        const loop_items over = {value_note.items.data(), &value_note.node, value_note.items.size()};
        install(lead, in_expression, outside, &over);
    } else {
        install_chord(lead, outside);
    }
}

void note_written()
{
    if (!reporting)
        return;
    reporting = false;
    fp_fault_note(resumed);
    shown = resumed;
}
