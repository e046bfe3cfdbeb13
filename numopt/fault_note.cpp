#include "numopt/fault_note.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/fault.h"
#include "platform/number.h"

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
int next = 0;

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
    ": then the next probe or trial point, rounded to single precision, was out of range",
};
const char* const at_start[3] = {
    ": a value that is not a number",
    ": a division by zero",
    ": the first probe point a + d, rounded to single precision, is out of range",
};

// The items: the data points' texts, one buffer.
std::vector<char> item_text;
std::vector<const char*> items;
volatile std::size_t W_at = 0;
std::size_t points = 0;

// The point of the last note, to skip making the same one again.
std::uint32_t last_a = 0, last_b = 0;
bool have_last = false;

void install(const std::string& lead, const char* const* inside, const char* const* outside, bool in_loop)
{
    note_set& s = sets[next];
    s.lead = lead;
    s.note.head = head.c_str();
    s.note.lead = s.lead.c_str();
    s.note.items = in_loop ? items.data() : nullptr;
    s.note.at = in_loop ? &W_at : nullptr;
    s.note.count = in_loop ? points : 0;
    for (int k = 0; k < 3; k++) {
        s.note.inside[k] = inside ? inside[k] : "";
        s.note.outside[k] = outside[k];
    }
    fp_fault_note(&s.note);
    shown = &s.note;
    next = 1 - next;
}

std::uint32_t raw(single v)
{
    std::uint32_t u;
    std::memcpy(&u, &v.f, sizeof u);
    return u;
}

void evaluating(single a, single b)
{
    std::uint32_t ra = raw(a), rb = raw(b);
    if (have_last && ra == last_a && rb == last_b)
        return;
    last_a = ra;
    last_b = rb;
    have_last = true;
    W_at = points;
    install("W at a = " + text(a) + ", b = " + text(b), inside_W, after_W, true);
}

// A value a report line narrows to double, under a note of its own while
// the event is written; in csv and json it is narrowed here, before any
// record of the event, as the text's report line narrows it (the text
// format narrows it in its report line, after the lines before it).
const fault_note* resumed = nullptr;
bool reporting = false;
bool narrow_here = false;

void report_value(const std::string& name, ext v, const std::string& where)
{
    static const char* const range[3] = {": not a number", ": a division by zero",
                                         ": out of range for double precision, to which its report line narrows it"};
    resumed = shown;
    reporting = true;
    install(name + " = " + text(v) + " " + where, nullptr, range, false);
    if (narrow_here) {
        volatile double narrowed = to_double(v);
        (void)narrowed;
    }
}

} // namespace

void note_start(const settings& s, fit_data* data, const std::vector<std::size_t>& lines)
{
    head = std::string(name_of(s.cmd)) + ": ";
    have_last = false;
    narrow_here = s.format != out_format::text;
    if (s.cmd == command::fit) {
        points = data->n;
        // One buffer for all the points' texts, written in place: a data
        // file may hold millions of points.
        std::vector<std::size_t> starts(points);
        item_text.clear();
        item_text.reserve(points * 48);
        auto put = [](const char* t) { item_text.insert(item_text.end(), t, t + std::strlen(t)); };
        auto whole = [](std::size_t v) {
            char t[24];
            item_text.insert(item_text.end(), t, std::to_chars(t, t + sizeof t, v).ptr);
        };
        auto real = [](double v) {
            char t[number::shortest_max];
            item_text.insert(item_text.end(), t, t + number::shortest(v, t));
        };
        for (std::size_t i = 0; i < points; i++) {
            starts[i] = item_text.size();
            put(", data point ");
            whole(i + 1);
            put(" (");
            if (i < lines.size()) {
                put("line ");
                whole(lines[i]);
                put(": ");
            }
            put("x = ");
            real(data->x[i]);
            put(", y = ");
            real(data->y[i]);
            put(")");
            item_text.push_back('\0');
        }
        items.resize(points);
        for (std::size_t i = 0; i < points; i++)
            items[i] = item_text.data() + starts[i];
        W_at = points;
        data->at = &W_at;
        data->evaluating = evaluating;
        install("at the start a = " + text(s.a) + ", b = " + text(s.b) + ", d = " + text(s.d0), nullptr, at_start,
                false);
    } else {
        static const char* const sign_test[3] = {
            ": Pr_V(L10)/Pr_V(L11) is 0/0, or Pr_V is 0 at L10 and the quotient's sign is 0/0, or a value is not a number",
            ": Pr_V(L11) is 0, the divisor of Pr_V(L10)/Pr_V(L11)",
            ": Pr_V(L10)/Pr_V(L11) is out of range (for double precision, where its sign is taken)",
        };
        install("the sign test at L10 = " + text(s.L10) + ", L11 = " + text(s.L11), nullptr, sign_test, false);
    }
}

void note_fit(const fit_event& event)
{
    if (event.kind == fit_event::step || event.kind == fit_event::end)
        report_value("W", event.W_at, "at a = " + text(event.a) + ", b = " + text(event.b));
}

void note_chord(const chord_event& event)
{
    static const char* const chord[3] = {
        ": 0/0 in the chord's slope (Pr_V and L the same at both ends), or a value that is not a number",
        ": Pr_V(L11) - Pr_V(L10) is 0, the divisor of the chord's slope",
        ": |Pr_V(L11)| is out of range for double precision in the stop test, or the chord point for single",
    };
    if (event.kind == chord_event::sign_test && event.changes_sign) {
        install("chord 1 from L10 = " + text(event.L10) + ", L11 = " + text(event.L11), nullptr, chord, false);
    } else if (event.kind == chord_event::chord) {
        install("chord " + std::to_string(event.number + 1) + " from L10 = " + text(event.L10) +
                    ", L11 = " + text(event.L12),
                nullptr, chord, false);
    } else if (event.kind == chord_event::end && event.why != chord_stop::no_sign_change) {
        report_value("V(L1)", event.V12, "at L1 = " + text(event.L12));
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
