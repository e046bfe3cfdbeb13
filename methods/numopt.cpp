// The library's runs: the problem is put as the console's arguments and
// checked by the console's own parser, so that a value is refused with the
// same line and a default is the same value; the points are read by the
// data reader; the methods run with an observer that copies each event.
#include "methods/numopt.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fitab/fitab.h"
#include "methods/chords.h"
#include "methods/search.h"
#include "numopt/options.h"
#include "numopt/setup.h"
#include "numopt/output.h"
#include "numopt/stops.h"
#include "real/ext_bits.h"
#include "real/fault.h"
#include "number/number.h"

#ifndef NUMOPT_VERSION
#define NUMOPT_VERSION "unknown"
#endif

namespace numopt {
namespace {

// The run in progress: the events so far, for a fault's exception, and the
// caller's observer.  The methods keep state of their own (the step d), so
// one run at a time.
struct run_state {
    std::vector<fit_event>* fit_events = nullptr;
    std::vector<chord_event>* chord_events = nullptr;
    const fit_observer* on_fit = nullptr;
    const chord_observer* on_chord = nullptr;
};
run_state current;

std::string text(single v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

std::string text(double v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

// The nearest double without a fault: the records' value beside the bits.
double nearest_double(ext v, ext_bits b)
{
    const int e = static_cast<int>(b.exponent()) - 16383;
    if (b.exponent() == 0x7fff) {
        if ((b.significand << 1) != 0)
            return std::numeric_limits<double>::quiet_NaN();
        return b.sign() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (e > 1023)
        return b.sign() ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (v > ext(1.7976931348623157e308) || v < ext(-1.7976931348623157e308))
        return b.sign() ? -1.7976931348623157e308 : 1.7976931348623157e308;
    return to_double(v);
}

extended ext_value(ext v)
{
    extended out;
    const ext_bits b = bits(v);
    out.sign = b.sign();
    out.exponent = static_cast<std::uint16_t>(b.exponent());
    out.significand = b.significand;
    char t[number::ext_decimal_max];
    out.text.assign(t, number::ext_decimal(b, t));
    char h[number::ext_hex_max];
    out.hex.assign(h, number::ext_hex(b, h));
    out.value = nearest_double(v, b);
    return out;
}

fit_stop stop_of(::fit_stop s)
{
    switch (s) {
    case ::fit_stop::evaluations:
        return fit_stop::evaluations;
    case ::fit_stop::stall:
        return fit_stop::stall;
    case ::fit_stop::tolerance:
        break;
    }
    return fit_stop::tolerance;
}

chord_stop stop_of(::chord_stop s)
{
    switch (s) {
    case ::chord_stop::chords:
        return chord_stop::chords;
    case ::chord_stop::stall:
        return chord_stop::stall;
    case ::chord_stop::no_sign_change:
        return chord_stop::no_sign_change;
    case ::chord_stop::left_interval:
        return chord_stop::left_interval;
    case ::chord_stop::tolerance:
        break;
    }
    return chord_stop::tolerance;
}

fit_event copy_of(const ::fit_event& e)
{
    fit_event out;
    out.kind = static_cast<fit_event::kind_t>(e.kind);
    out.parameter = e.parameter;
    out.direction = e.direction;
    if (e.p)
        for (std::size_t k = 0; k < e.n; k++)
            out.p.push_back(e.p[k].f);
    if (e.napr)
        for (std::size_t k = 0; k < e.n; k++)
            out.napr.push_back(e.napr[k]);
    out.W_at = ext_value(e.W_at);
    out.W_current = ext_value(e.W_current);
    out.accepted = e.accepted;
    out.d = e.d.f;
    out.why = stop_of(e.why);
    out.counts.passes = e.counts.passes;
    out.counts.steps = e.counts.steps;
    out.counts.halvings = e.counts.halvings;
    out.counts.evaluations = e.counts.evaluations;
    return out;
}

chord_event copy_of(const ::chord_event& e)
{
    chord_event out;
    out.kind = static_cast<chord_event::kind_t>(e.kind);
    out.number = e.number;
    out.evaluations = e.evaluations;
    out.L10 = e.L10.f;
    out.L11 = e.L11.f;
    out.L12 = e.L12.f;
    out.P10 = ext_value(e.P10);
    out.P11 = ext_value(e.P11);
    out.quotient = ext_value(e.quotient);
    out.changes_sign = e.changes_sign;
    out.has_V12 = e.has_V12;
    out.V12 = ext_value(e.V12);
    out.why = stop_of(e.why);
    return out;
}

// On the x87 unit the run goes with its exceptions masked: what trapped
// in the console is found in the flags at the end of the evaluation or the
// step that raised it, before the event that would follow, and becomes the
// same call of fp_fault.  Where one evaluation raises several, the first of
// invalid, divide-by-zero and overflow is named.  The software real faults
// at the operation itself and raises nothing here.
void check()
{
    if (const unsigned flags = fpu_raised())
        fp_check(flags);
}

struct checked_objective {
    objective inner;
};

ext checked_W(const void* context, const single* p)
{
    const objective& w = static_cast<const checked_objective*>(context)->inner;
    const ext v = w.W(w.context, p);
    check();
    return v;
}

ext checked_at(const void* context, single L)
{
    const chord_function& f = *static_cast<const chord_function*>(context);
    const ext v = f.at(f.context, L);
    check();
    return v;
}

void on_fit(const ::fit_event& e)
{
    check();
    // The console narrows a step's and the end's W to double for their
    // report lines, in every format: the library's run faults there too.
    if (e.kind == ::fit_event::step || e.kind == ::fit_event::end)
        (void)to_double(e.W_at);
    check();
    current.fit_events->push_back(copy_of(e));
    if (current.on_fit && *current.on_fit)
        (*current.on_fit)(current.fit_events->back());
}

void on_chord(const ::chord_event& e)
{
    check();
    // The end's V is narrowed for its line as the console does.
    if (e.kind == ::chord_event::end && e.has_V12)
        (void)to_double(e.V12);
    check();
    current.chord_events->push_back(copy_of(e));
    if (current.on_chord && *current.on_chord)
        (*current.on_chord)(current.chord_events->back());
}

// A fault in ordinary code: the run ends by the exception, with the events
// so far; fp_fault writes nothing and ends nothing.
void throw_fault(fp_kind kind)
{
    fault::kind_t k = fault::domain;
    const char* line = "Floating point error: Domain.";
    if (kind == fp_kind::divide) {
        k = fault::divide;
        line = "Floating point error: Divide by 0.";
    } else if (kind == fp_kind::overflow) {
        k = fault::overflow;
        line = "Floating point error: Overflow.";
    }
    fault f(k, line);
    if (current.fit_events)
        f.fit_events = *current.fit_events;
    if (current.chord_events)
        f.chord_events = *current.chord_events;
    throw f;
}

// The run's state and the fault handler for as long as the run lasts,
// both restored however it ends.
struct run_scope {
    run_state saved = current;
    fp_handler before = fp_fault_handler(throw_fault);
    std::uint16_t control = fpu_quiet();
    ~run_scope()
    {
        fpu_restore(control);
        current = saved;
        fp_fault_handler(before);
    }
    run_scope() = default;
    run_scope(const run_scope&) = delete;
    run_scope& operator=(const run_scope&) = delete;
};

[[noreturn]] void refuse(command cmd, const std::string& error)
{
    throw bad_input(std::string(name_of(cmd)) + ": " + error);
}

// The settings of a run as the console would have them from these
// arguments.
void parse(command cmd, const std::vector<std::string>& args, settings& s)
{
    std::vector<const char*> argv{"numopt", cmd == command::fit ? "fit" : "chord"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::string error;
    if (!parse_arguments(static_cast<int>(argv.size()), argv.data(), s, error))
        refuse(cmd, error);
}

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (std::size_t k = 0; k < items.size(); k++)
        out += (k ? "," : "") + items[k];
    return out;
}

// The points as a data file would give them, one a line, for the data
// reader: a number as text must be a whole number, else it could read as
// two fields or a comment.  Line N of the text is point N.
std::string points_text(const fit_problem& p, const std::function<void()>& reading)
{
    const bool texts = !p.x_text.empty() || !p.y_text.empty();
    if (texts && (!p.x.empty() || !p.y.empty()))
        refuse(command::fit, "the points are given both as numbers and as text: give one of them");
    const std::size_t n = texts ? p.x_text.size() : p.x.size();
    const std::size_t ny = texts ? p.y_text.size() : p.y.size();
    if (n != ny)
        refuse(command::fit, "the points have " + std::to_string(n) + " x values and " + std::to_string(ny) +
                                 " y values");
    std::string out;
    for (std::size_t i = 0; i < n; i++) {
        if (reading && i % 4096 == 0)
            reading();
        for (int c = 0; c < 2; c++) {
            std::string v;
            if (texts) {
                v = c ? p.y_text[i] : p.x_text[i];
                number::exact ex;
                const number::status st = number::read(v.data(), v.data() + v.size(), ex);
                if (st != number::status::ok && st != number::status::not_finite)
                    refuse(command::fit, std::string(c ? "y" : "x") + " of point " + std::to_string(i + 1) +
                                             ": " + quoted(v) + " " + problem(st, false));
            } else {
                v = text(c ? p.y[i] : p.x[i]);
            }
            out += v;
            out += c ? "\n" : " ";
        }
    }
    return out;
}

} // namespace

fit_result fit(const fit_problem& problem, const fit_observer& observer, const std::function<void()>& reading)
{
    std::vector<std::string> args;
    if (!problem.model.empty())
        args.push_back("--model=" + problem.model);
    const bool own_params = problem.params != std::vector<std::string>{"a", "b"};
    for (const std::string& name : problem.params)
        if (name.find(',') != std::string::npos)
            refuse(command::fit, "--params: " + quoted(name) + " is not a name");
    if (own_params)
        args.push_back("--params=" + joined(problem.params));
    if (!problem.start.empty()) {
        std::vector<std::string> start;
        for (float v : problem.start)
            start.push_back(text(single(v)));
        args.push_back("--start=" + joined(start));
    }
    args.push_back("--step=" + text(single(problem.step)));
    args.push_back("--tolerance=" + text(single(problem.tolerance)));
    args.push_back("--max-evaluations=" + std::to_string(problem.max_evaluations));
    settings s;
    parse(command::fit, args, s);

    const bool own_points = !problem.x.empty() || !problem.y.empty() || !problem.x_text.empty() ||
                            !problem.y_text.empty();
    fit_setup f;
    std::string error;
    const std::string points = own_points ? points_text(problem, reading) : "";
    if (!setup_fit(s, f, error, own_points ? &points : nullptr, "the points", reading))
        refuse(command::fit, error);
    const checked_objective cw = {f.w};
    objective w = f.w;
    w.W = checked_W;
    w.context = &cw;

    std::vector<fit_event> events;
    run_scope scope;
    current = run_state{};
    current.fit_events = &events;
    current.on_fit = &observer;
    Poisk(w, s.start.data(), s.d0, s.e, s.max_evaluations, nullptr, on_fit);
    check();

    // The end event is the last: the final point, W there, the counts.
    const fit_event& end = events.back();
    fit_result r;
    r.x = end.p;
    r.W = end.W_at;
    r.counts = end.counts;
    r.why = end.why;
    ::fit_event raw(::fit_event::end);
    std::vector<single> p;
    for (float v : end.p)
        p.push_back(single(v));
    raw.n = p.size();
    raw.p = p.data();
    raw.d = single(end.d);
    raw.why = static_cast<::fit_stop>(end.why);
    const stop_info stop = fit_stop_info(raw, s.params);
    r.stop = stop.word;
    r.status = stop.status;
    r.success = stop.success;
    r.message = stop.message;
    return r;
}

chord_result chord(const chord_problem& problem, const chord_observer& observer)
{
    std::vector<std::string> args;
    if (!problem.function.empty()) {
        args.push_back("--function=" + problem.function);
        if (!problem.value.empty())
            args.push_back("--value=" + problem.value);
    } else {
        if (!problem.value.empty())
            args.push_back("--value=" + problem.value);  // refused by the parser, as the console does
        args.push_back("--cubic=" + text(problem.cubic[0]) + "," + text(problem.cubic[1]) + "," +
                       text(problem.cubic[2]));
    }
    args.push_back("--interval=" + text(single(problem.L0)) + "," + text(single(problem.L1)));
    args.push_back("--tolerance=" + text(single(problem.tolerance)));
    args.push_back(problem.fixed == fixed_end::right ? "--fixed=right" : "--fixed=left");
    args.push_back("--max-chords=" + std::to_string(problem.max_chords));
    settings s;
    parse(command::chord, args, s);

    chord_function inner_Pr_V, inner_V;
    setup_chord(s, inner_Pr_V, inner_V);
    const chord_function Pr_V = {checked_at, &inner_Pr_V};
    const chord_function V = inner_V.at ? chord_function{checked_at, &inner_V} : inner_V;

    std::vector<chord_event> events;
    run_scope scope;
    current = run_state{};
    current.chord_events = &events;
    current.on_chord = &observer;
    Hord(Pr_V, V, s.L10, s.L11, s.e, s.fixed, s.max_chords, on_chord);
    check();

    const chord_event& end = events.back();
    chord_result r;
    r.L = end.L12;
    r.has_V = end.has_V12;
    r.V = end.V12;
    r.Pr_V = end.P11;
    r.chords = end.number;
    r.evaluations = end.evaluations;
    r.why = end.why;
    ::chord_event raw(::chord_event::end);
    raw.number = end.number;
    raw.L12 = single(end.L12);
    raw.P11 = from_bits(ext_bits{end.P11.significand,
                                 static_cast<std::uint16_t>((end.P11.sign ? 0x8000u : 0u) | end.P11.exponent)});
    raw.why = static_cast<::chord_stop>(end.why);
    const stop_info stop = chord_stop_info(raw, s.L10, s.L11);
    r.stop = stop.word;
    r.status = stop.status;
    r.success = stop.success;
    r.message = stop.message;
    return r;
}

bool faults_throw()
{
    return true;
}

const char* version()
{
    return NUMOPT_VERSION;
}

} // namespace numopt
