// The Python module numopt: numopt::fit and numopt::chord with the
// console's option names as keywords, a result in SciPy's manner and the
// run's events as the console's json records.  No method of its own: the
// values are the library's, converted once at the boundary.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "methods/numopt.h"
#include "numopt/options.h"
#include "number/number.h"

namespace py = pybind11;

namespace {

// The methods keep state of their own (the step d, the run's events):
// one run at a time, whichever thread asks.
std::mutex one_run;

// The result class, a dict whose keys are also its attributes; like the
// classes below, held for the interpreter's whole life (never released at
// the process's exit, after the interpreter is gone).
py::handle result_class;

py::handle class_of(const char* module, const char* name)
{
    return py::object(py::module_::import(module).attr(name)).release();
}

py::object steal(PyObject* o)
{
    if (!o)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

// ---------------------------------------------------------------- Ctrl-C

// While a run goes without the GIL, the interpreter's signal handlers run
// from its events (and its reading of the points): the GIL is taken for
// that alone, at most once in `every`, so that a run of many short events
// does not wait on other threads.  A handler's exception (Ctrl-C's
// KeyboardInterrupt) is left set on this thread and ends the run by
// `interrupted`; the caller raises it once it holds the GIL again.
struct interrupted {};

class signal_check {
    static constexpr std::chrono::milliseconds every{20};
    std::chrono::steady_clock::time_point next{};

public:
    void operator()()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return;
        next = now + every;
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0)
            throw interrupted{};
    }
};

// The same while the GIL is held, every so many items read.
void signals_every(std::size_t k)
{
    if (k % 65536 == 65535 && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

// ---------------------------------------------------------------- input

// A str as UTF-8; one that has none (a lone surrogate) raises Python's
// UnicodeEncodeError.
std::string utf8(py::handle s)
{
    Py_ssize_t n = 0;
    const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!p)
        throw py::error_already_set();
    return std::string(p, static_cast<std::size_t>(n));
}

// A keyword's text: a str, else TypeError naming the keyword.
std::string text_of(const char* keyword, py::handle o)
{
    if (!py::isinstance<py::str>(o))
        throw py::type_error(std::string(keyword) + ": a str");
    return utf8(o);
}

[[noreturn]] void refuse(const char* cmd, const std::string& what)
{
    throw py::value_error(std::string(cmd) + ": " + what);
}

// A str, a Python int or a decimal.Decimal is read from its digits, as the
// console reads them.
bool is_text(py::handle o)
{
    if (py::isinstance<py::str>(o) || (py::isinstance<py::int_>(o) && !py::isinstance<py::bool_>(o)))
        return true;
    static py::handle decimal = class_of("decimal", "Decimal");
    return py::isinstance(o, decimal);
}

// A number as given: a str, an int or a Decimal as its text, anything
// else as its double (float() of it, NumPy's scalars included).
struct given {
    std::string text;      // as a message quotes it
    bool written = false;  // text to read, not a double
    double v = 0.0;
};

given given_of(py::handle o)
{
    given g;
    if (is_text(o)) {
        g.text = utf8(py::str(o));
        g.written = true;
        return g;
    }
    if (py::isinstance<py::bytes>(o))
        throw py::type_error("a number or a decimal string, not bytes");
    g.v = steal(PyNumber_Float(o.ptr())).cast<double>();
    g.text = py::repr(py::float_(g.v)).cast<std::string>();
    return g;
}

// The items of a sequence (a str is not one of numbers).
std::vector<py::object> items_of(py::handle o, const char* what)
{
    if (py::isinstance<py::str>(o) || py::isinstance<py::bytes>(o) || !py::isinstance<py::iterable>(o))
        throw py::type_error(std::string(what) + ": a sequence of numbers or decimal strings");
    std::vector<py::object> out;
    for (py::handle item : py::iter(o)) {
        signals_every(out.size());
        out.push_back(py::reinterpret_borrow<py::object>(item));
    }
    return out;
}

// Single-precision values of an option, each rounded once from its exact
// value: a text's as the console reads it, a double's as it stands.  A
// value beyond the singles is refused as the console refuses it.
std::vector<float> singles(const char* cmd, const char* option, const std::vector<py::object>& items, bool list)
{
    std::vector<given> g;
    std::string whole;
    for (const py::object& o : items) {
        g.push_back(given_of(o));
        whole += (whole.empty() ? "" : ",") + g.back().text;
    }
    std::vector<float> out;
    for (const given& x : g) {
        number::exact ex;
        number::status st = number::status::ok;
        if (x.written)
            st = number::read(x.text.data(), x.text.data() + x.text.size(), ex);
        else if (!std::isfinite(x.v))
            st = number::status::not_finite;
        else
            ex = number::exactly(x.v);
        single s(0.0f);
        if (st == number::status::ok)
            st = number::to_single(ex, s);
        if (st != number::status::ok)
            refuse(cmd, std::string(option) + ": " + (list ? quoted(whole) + ": " : "") + quoted(x.text) + " " +
                            problem(st, true));
        out.push_back(s.f);
    }
    return out;
}

float single_of(const char* cmd, const char* option, py::handle o)
{
    return singles(cmd, option, {py::reinterpret_borrow<py::object>(o)}, false)[0];
}

// A count as the console takes it, 1 to 2^63 - 1; beyond what the library's
// count holds, refused here with the console's words.
std::uint64_t count_of(const char* cmd, const char* option, py::handle o)
{
    if (!py::isinstance<py::int_>(o) || py::isinstance<py::bool_>(o))
        throw py::type_error(std::string(option) + ": a whole number");
    const py::int_ n = py::reinterpret_borrow<py::int_>(o);
    if (n < py::int_(1) || n > py::int_(INT64_MAX))
        refuse(cmd, std::string(option) + ": " + quoted(py::repr(n).cast<std::string>()) +
                        " is not a whole number from 1 to 9223372036854775807");
    return n.cast<std::uint64_t>();
}

// The points, x and y apart: numbers as doubles, or, where any is text,
// every one as text (a double by its shortest decimal, which reads back
// to it).
void points(py::handle x, py::handle y, numopt::fit_problem& p)
{
    std::vector<py::object> xs = items_of(x, "x"), ys = items_of(y, "y");
    bool text = false;
    for (const auto* list : {&xs, &ys})
        for (const py::object& o : *list)
            text = text || is_text(o);
    for (int c = 0; c < 2; c++) {
        std::size_t k = 0;
        for (const py::object& o : c ? ys : xs) {
            signals_every(k++);
            given g = given_of(o);
            if (text)
                (c ? p.y_text : p.x_text).push_back(g.text);
            else
                (c ? p.y : p.x).push_back(g.v);
        }
    }
}

// ---------------------------------------------------------------- output

// An extended value exactly, as a Fraction; None for an infinity or a NaN,
// which no Fraction holds.
py::object fraction(const numopt::extended& v)
{
    if (v.exponent == 0x7fff)
        return py::none();
    static py::handle Fraction = class_of("fractions", "Fraction");
    // The value is significand * 2^(e - 16383 - 63), e at least 1 (a
    // denormal's exponent field 0 scales as 1).
    const long shift = static_cast<long>(v.exponent ? v.exponent : 1) - 16383 - 63;
    py::object m = py::int_(v.significand);
    if (v.sign)
        m = steal(PyNumber_Negative(m.ptr()));
    py::object one = py::int_(1);
    if (shift >= 0)
        return Fraction(steal(PyNumber_Lshift(m.ptr(), py::int_(shift).ptr())), one);
    return Fraction(m, steal(PyNumber_Lshift(one.ptr(), py::int_(-shift).ptr())));
}

// A value's member and its _hex beside it, as the records have them.
void put(py::dict& r, const char* name, const numopt::extended& v)
{
    r[name] = v.value;
    r[(std::string(name) + "_hex").c_str()] = v.hex;
}

void put_point(py::dict& r, const std::vector<std::string>& names, const std::vector<float>& p)
{
    for (std::size_t k = 0; k < p.size() && k < names.size(); k++)
        r[names[k].c_str()] = static_cast<double>(p[k]);
}

const char* fit_kind(numopt::fit_event::kind_t k)
{
    switch (k) {
    case numopt::fit_event::probe:
        return "probe";
    case numopt::fit_event::directions:
        return "directions";
    case numopt::fit_event::trial:
        return "trial";
    case numopt::fit_event::step:
        return "step";
    case numopt::fit_event::halving:
        return "halving";
    case numopt::fit_event::end:
        break;
    }
    return "end";
}

// An event of the search as the console's json record of it.
py::dict record(const numopt::fit_event& e, const std::vector<std::string>& names)
{
    using ev = numopt::fit_event;
    py::dict r;
    r["event"] = fit_kind(e.kind);
    r["passes"] = e.counts.passes;
    r["steps"] = e.counts.steps;
    r["halvings"] = e.counts.halvings;
    r["evaluations"] = e.counts.evaluations;
    if (e.kind == ev::probe) {
        r["parameter"] = e.parameter < names.size() ? names[e.parameter] : std::string();
        r["direction"] = e.direction;
    }
    if (e.kind == ev::directions)
        for (std::size_t k = 0; k < e.napr.size() && k < names.size(); k++)
            r[("napr_" + names[k]).c_str()] = e.napr[k];
    put_point(r, names, e.p);
    r["d"] = static_cast<double>(e.d);
    if (e.kind == ev::probe || e.kind == ev::trial || e.kind == ev::step || e.kind == ev::end)
        put(r, "W", e.W_at);
    if (e.kind == ev::probe || e.kind == ev::trial)
        put(r, "W_current", e.W_current);
    if (e.kind == ev::trial)
        r["accepted"] = e.accepted;
    return r;
}

// An event of the chords as the console's json record of it; none for an
// evaluation, whose values come in the next event.
py::object record(const numopt::chord_event& e)
{
    using ev = numopt::chord_event;
    if (e.kind == ev::evaluation)
        return py::none();
    py::dict r;
    const bool no_sign = e.kind == ev::end && e.why == numopt::chord_stop::no_sign_change;
    const bool left = e.kind == ev::end && e.why == numopt::chord_stop::left_interval;
    r["event"] = e.kind == ev::sign_test ? "sign_test" : e.kind == ev::chord ? "chord" : left ? "left_interval" : "end";
    if (e.kind != ev::sign_test)
        r["chords"] = e.number;
    r["evaluations"] = e.evaluations;
    if (!no_sign) {
        r["L10"] = static_cast<double>(e.L10);
        r["L11"] = static_cast<double>(e.L11);
        if (e.kind != ev::sign_test)
            r["L12"] = static_cast<double>(e.L12);
    }
    if (e.kind != ev::end)
        put(r, "Pr_V_L10", e.P10);
    if (e.kind != ev::end || (!no_sign && !left))
        put(r, "Pr_V_L11", e.P11);
    if (e.kind == ev::sign_test) {
        put(r, "quotient", e.quotient);
        r["changes_sign"] = e.changes_sign;
    }
    if (e.kind == ev::end && e.has_V12)
        put(r, "V", e.V12);
    return std::move(r);
}

// The events a trace keeps: every one with trace=True; else those the
// console writes without --trace (the steps, the chords and the end, and
// a sign test that found no change of sign).
bool kept(const numopt::fit_event& e, bool every)
{
    return every || e.kind == numopt::fit_event::step || e.kind == numopt::fit_event::end;
}

bool kept(const numopt::chord_event& e, bool every)
{
    return every || e.kind != numopt::chord_event::sign_test || !e.changes_sign;
}

py::list trace_of(const std::vector<numopt::fit_event>& events, bool every, const std::vector<std::string>& names)
{
    py::list out;
    for (const numopt::fit_event& e : events)
        if (kept(e, every))
            out.append(record(e, names));
    return out;
}

py::list trace_of(const std::vector<numopt::chord_event>& events, bool every)
{
    py::list out;
    for (const numopt::chord_event& e : events) {
        if (!kept(e, every))
            continue;
        py::object r = record(e);
        if (!r.is_none())
            out.append(r);
    }
    return out;
}

// A fault as FloatingPointError: the console's line, the kind's word, the
// console's status 3 and the events up to the fault.
[[noreturn]] void raise_fault(const numopt::fault& f, py::list trace)
{
    const char* kind = f.kind == numopt::fault::divide ? "Divide by 0"
                       : f.kind == numopt::fault::overflow ? "Overflow"
                                                           : "Domain";
    py::object error = py::reinterpret_borrow<py::object>(PyExc_FloatingPointError)(f.what());
    error.attr("kind") = kind;
    error.attr("status") = f.status;
    error.attr("trace") = trace;
    PyErr_SetObject(PyExc_FloatingPointError, error.ptr());
    throw py::error_already_set();
}

// ---------------------------------------------------------------- the calls

py::object fit(py::object x, py::object y, py::object model, py::object params, py::object start, py::object step,
               py::object tolerance, py::object max_evaluations, bool trace)
{
    const char* cmd = "numopt fit";
    numopt::fit_problem p;
    if (!model.is_none())
        p.model = text_of("model", model);
    if (!params.is_none()) {
        p.params.clear();
        if (py::isinstance<py::str>(params))
            throw py::type_error("params: a sequence of names");
        for (const py::object& o : items_of(params, "params"))
            p.params.push_back(text_of("params", o));
    }
    if (x.is_none() != y.is_none())
        throw py::type_error("x and y: both, or neither for fitab's points");
    if (!x.is_none()) {
        points(x, y, p);
        // Given and empty is no points, not fitab's.
        if (p.x.empty() && p.y.empty() && p.x_text.empty() && p.y_text.empty())
            refuse(cmd, "the points: no data points");
    }
    if (!start.is_none())
        p.start = singles(cmd, "--start", items_of(start, "start"), true);
    if (!step.is_none())
        p.step = single_of(cmd, "--step", step);
    if (!tolerance.is_none())
        p.tolerance = single_of(cmd, "--tolerance", tolerance);
    if (!max_evaluations.is_none())
        p.max_evaluations = count_of(cmd, "--max-evaluations", max_evaluations);

    std::vector<numopt::fit_event> events;
    numopt::fit_result r;
    try {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(one_run);
        signal_check signals;
        r = numopt::fit(
            p,
            [&events, &signals, trace](const numopt::fit_event& e) {
                if (kept(e, trace))
                    events.push_back(e);
                signals();
            },
            std::ref(signals));
    } catch (const interrupted&) {
        throw py::error_already_set();
    } catch (const numopt::bad_input& e) {
        throw py::value_error(e.what());
    } catch (const numopt::fault& f) {
        raise_fault(f, trace_of(f.fit_events, trace, p.params));
    }

    py::object out = result_class();
    py::list xs;
    for (float v : r.x)
        xs.append(static_cast<double>(v));
    out["x"] = xs;
    out["fun"] = r.W.value;
    out["fun_exact"] = fraction(r.W);
    out["fun_hex"] = r.W.hex;
    out["nfev"] = r.counts.evaluations;
    out["nit"] = r.counts.passes;
    out["passes"] = r.counts.passes;
    out["steps"] = r.counts.steps;
    out["halvings"] = r.counts.halvings;
    out["stop"] = r.stop;
    out["status"] = r.status;
    out["success"] = r.success;
    out["message"] = r.message;
    out["trace"] = trace_of(events, true, p.params);
    return out;
}

py::object chord(py::object function, py::object value, py::object interval, py::object tolerance, py::object cubic,
                 py::object fixed, py::object max_chords, bool trace)
{
    const char* cmd = "numopt chord";
    numopt::chord_problem p;
    if (!function.is_none())
        p.function = text_of("function", function);
    if (!value.is_none())
        p.value = text_of("value", value);
    if (!interval.is_none()) {
        std::vector<py::object> ends = items_of(interval, "interval");
        if (ends.size() != 2) {
            std::string whole;
            for (const py::object& o : ends)
                whole += (whole.empty() ? "" : ",") + given_of(o).text;
            refuse(cmd, "--interval: " + quoted(whole) + " is not 2 values L0,L1");
        }
        std::vector<float> L = singles(cmd, "--interval", ends, true);
        p.L0 = L[0];
        p.L1 = L[1];
    }
    if (!tolerance.is_none())
        p.tolerance = single_of(cmd, "--tolerance", tolerance);
    if (!cubic.is_none()) {
        std::vector<py::object> c = items_of(cubic, "cubic");
        if (c.size() != 3)
            throw py::type_error("cubic: three coefficients C3, C2, C1");
        for (int k = 0; k < 3; k++)
            p.cubic[k] = steal(PyNumber_Float(c[static_cast<std::size_t>(k)].ptr())).cast<double>();
    }
    if (!fixed.is_none()) {
        const std::string f = text_of("fixed", fixed);
        if (f != "left" && f != "right")
            refuse(cmd, "--fixed: " + quoted(f) + " is not one of left, right");
        p.fixed = f == "left" ? numopt::fixed_end::left : numopt::fixed_end::right;
    }
    if (!max_chords.is_none())
        p.max_chords = count_of(cmd, "--max-chords", max_chords);

    std::vector<numopt::chord_event> events;
    numopt::chord_result r;
    try {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(one_run);
        signal_check signals;
        r = numopt::chord(p, [&events, &signals, trace](const numopt::chord_event& e) {
            if (kept(e, trace) && e.kind != numopt::chord_event::evaluation)
                events.push_back(e);
            signals();
        });
    } catch (const interrupted&) {
        throw py::error_already_set();
    } catch (const numopt::bad_input& e) {
        throw py::value_error(e.what());
    } catch (const numopt::fault& f) {
        raise_fault(f, trace_of(f.chord_events, trace));
    }

    py::object out = result_class();
    out["x"] = static_cast<double>(r.L);
    out["fun"] = r.has_V ? py::object(py::float_(r.V.value)) : py::none();
    out["fun_exact"] = r.has_V ? fraction(r.V) : py::none();
    out["fun_hex"] = r.has_V ? py::object(py::str(r.V.hex)) : py::none();
    out["Pr_V"] = r.Pr_V.value;
    out["Pr_V_hex"] = r.Pr_V.hex;
    out["nfev"] = r.evaluations;
    out["nit"] = r.chords;
    out["chords"] = r.chords;
    out["stop"] = r.stop;
    out["status"] = r.status;
    out["success"] = r.success;
    out["message"] = r.message;
    out["trace"] = trace_of(events, true);
    return out;
}

const char* result_code = R"(
class Result(dict):
    """The result of a run: a dict whose keys are also attributes.

    x          the final parameters (fit) or point L (chord), the singles
    fun        W (fit) or V (chord, None without one) as the nearest float
    fun_exact  the same 80-bit value exactly, a fractions.Fraction
    fun_hex    its bits as the console's records write them
    nfev       the evaluations; nit the passes (fit) or the chords (chord)
    status     the console's exit status for this ending; success, message
    trace      the events as the console's json records
    """
    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name) from None

    def __dir__(self):
        return list(self.keys())

    def __repr__(self):
        if not self:
            return 'Result()'
        width = max(len(k) for k in self)
        rows = []
        for k, v in self.items():
            if k == 'trace':
                v = '[%d records]' % len(v)
            rows.append('%s: %r' % (k.rjust(width), v))
        return '\n'.join(rows)
)";

} // namespace

PYBIND11_MODULE(numopt, m)
{
    m.doc() = R"(numopt: a direct search and the method of chords in exact 80-bit arithmetic.

The console's methods with its option names as keywords and its defaults:
every value and every event is the console's, to the bit.

    >>> import numopt
    >>> r = numopt.fit()                # fitab's model, points and start
    >>> r.x, r.fun_hex, r.nfev
    ([3.146874189376831, -0.23125004768371582], '3ffd:acc2d0b8e4e53c45', 193)
    >>> numopt.chord().x                # chordroot's cubic on [0, 6]
    2.2014153003692627
)";
    if (!numopt::faults_throw())
        throw py::import_error("numopt: this library's faults end the process, and with it the interpreter");
    py::dict scope;
    scope["__name__"] = "numopt";
    py::exec(result_code, scope);
    result_class = py::object(scope["Result"]).release();
    m.attr("Result") = result_class;
    m.attr("__version__") = numopt::version();

    m.def("fit", &fit, py::arg("x") = py::none(), py::arg("y") = py::none(), py::kw_only(),
          py::arg("model") = py::none(), py::arg("params") = py::none(), py::arg("start") = py::none(),
          py::arg("step") = py::none(), py::arg("tolerance") = py::none(),
          py::arg("max_evaluations") = py::none(), py::arg("trace") = false,
          R"(Fits y = f(x; params) to the points (x, y) by the direct search on W.

x, y       the points: sequences or NumPy arrays of numbers, or decimal
           strings (str or Decimal) read exactly as the console reads a
           data file; none: fitab's four points
model      the model as an expression of x and the parameters
           (default: sin(a*x^2)/(1+b*x) with the square of x exact)
params     the parameters' names, in the order of start (a, b)
start      the start point, one value per parameter (2.1, -0.4)
step       the first step length d0 (0.1)
tolerance  the search ends when d is below it (0.001)
max_evaluations  stop once that many evaluations of W are made (1000000)
trace      every probe, trial, step and halving in the trace, not only
           the steps and the end

Each start value, step and tolerance is rounded once to single precision
from its exact value (a string's as written).  Returns a Result; bad input
raises ValueError with the console's message, a floating-point fault
FloatingPointError with .kind and the events up to it in .trace.

    >>> r = numopt.fit([0, 1, 2, 3], [1.0, 0.5, 0.26, 0.12],
    ...                model='a*exp(-b*x)', start=[1, 1])
    >>> r.success, r.message
    (True, 'the step length fell below the tolerance')
)");
    m.def("chord", &chord, py::kw_only(), py::arg("function") = py::none(), py::arg("value") = py::none(),
          py::arg("interval") = py::none(), py::arg("tolerance") = py::none(), py::arg("cubic") = py::none(),
          py::arg("fixed") = py::none(), py::arg("max_chords") = py::none(), py::arg("trace") = false,
          R"(Finds the zero of Pr_V on an interval by the method of chords.

function   Pr_V as an expression of L (default: the cubic's derivative)
value      with function, V as an expression of L, reported at the point
interval   (L0, L1), L0 < L1 ((0, 6))
tolerance  the run ends when |Pr_V| at the moving end is within it (0.001)
cubic      (C3, C2, C1) of V(L) = C3 L^3 + C2 L^2 + C1 L
           ((0.03125, -0.4125, 1.36125))
fixed      'left' or 'right', the end the chords hold fixed ('left')
max_chords stop once that many chords are made (1000000)
trace      the sign test in the trace as well

Returns a Result with x the point found and fun V there; errors as fit's.

    >>> numopt.chord(function='L^2-2', interval=(0, 2), fixed='right').x
    1.4141414165496826
)");
}
