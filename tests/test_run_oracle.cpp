// Whole runs of numopt fit on random models over the whole expression
// language, and of numopt chord on random functions of L, against the MPFR
// model: the search over 1 to 5 parameters with W from the model of the
// rounding rule, every printed line, the message, the exit status, and the
// kind of fault where the model predicts one; then each run traced in
// text, csv and json, every record and line the model's, value by value
// and bit by bit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"
#include "records_csv.h"
#include "support.h"

namespace {

using oracle_expr::fault;

struct RunOracle : testing::Test {
    static void SetUpTestSuite() { oracle_start(); }
};

struct fit_problem {
    expr::program p;
    std::vector<std::string> names, x;  // x as written in the data file
    std::vector<double> y;
};

// W on the model: each residual rounded to double and squared once, the
// terms summed in data order; the first fault ends it.
xr model_W(const fit_problem& pr, const std::vector<float>& q, fault& f)
{
    std::vector<single> s(q.begin(), q.end());
    xr S;
    for (std::size_t i = 0; i < pr.x.size(); i++) {
        oracle_expr::model_result m = oracle_expr::model(pr.p, pr.x[i], s.data());
        if (m.f != fault::none) {
            f = m.f;
            return S;
        }
        xr r0 = sub(widen(pr.y[i]), m.value);
        if (mpfr_inf_p(r0.v)) {
            f = fault::overflow;
            return S;
        }
        double r = narrow_double(r0);
        if (std::isinf(r)) {
            f = fault::overflow;
            return S;
        }
        xr t = mul(widen(r), widen(r));
        S = i == 0 ? t : add(S, t);
        if (mpfr_inf_p(S.v)) {
            f = fault::overflow;
            return S;
        }
    }
    return S;
}

// The kind of fault a record names, from the program's line for it.
std::string fault_word(const std::string& line)
{
    if (line.empty())
        return "";
    return line.find("Domain") != std::string::npos   ? "domain"
           : line.find("Divide") != std::string::npos ? "divide"
                                                      : "overflow";
}

// The search as numopt fit runs it: the probes of each parameter in
// order, up then down; the combined step while W falls; the halving; the
// limit on evaluations and the stall; a fault ends the run where it falls.
// Every event's record as the trace writes it, the summary last.
model_run model_fit(const fit_problem& pr, std::vector<float> p, float d, float e, std::uint64_t max)
{
    model_run run;
    const std::size_t n = p.size();
    std::uint64_t evaluations = 0, passes = 0, steps = 0, halvings = 0;
    model_record summary;
    summary.word("event", "summary");
    auto counted = [&](const char* event) {
        model_record r;
        r.word("event", event);
        r.count("passes", passes);
        r.count("steps", steps);
        r.count("halvings", halvings);
        r.count("evaluations", evaluations);
        return r;
    };
    auto point = [&](model_record& r, const std::vector<float>& q) {
        for (std::size_t k = 0; k < n; k++)
            r.real(pr.names[k], q[k]);
    };
    model_record before;  // the summary before the last event
    // An event's record; the summary keeps its counts.
    auto emit = [&](model_record r) {
        r.at = run.out.size();
        before = summary;
        for (const char* c : {"passes", "steps", "halvings", "evaluations"})
            summary.set(c, r.find(c)->text, 'n');
        run.records.push_back(r);
    };
    auto finish = [&]() {
        run.records.push_back(run.fault ? fault_summary(run, summary) : summary);
        run.records.back().at = run.out.size();
        return run;
    };
    // A report line's W beyond the doubles: in csv and json, the fault
    // before the event's record and before the summary takes it in.
    auto report_fault = [&]() {
        finish();
        run.records_narrowed_first = run.records;
        run.records_narrowed_first.pop_back();
        run.records_narrowed_first.back() = fault_summary(run, before);
        return run;
    };
    {
        model_record r;
        r.word("event", "start");
        point(r, p);
        r.real("d", d);
        r.real("e", e);
        run.records.push_back(r);
        for (std::size_t i = 0; i < pr.x.size(); i++) {
            model_record x;
            x.word("event", "data");
            x.real("x", decimal_to_double(pr.x[i]));
            x.real("y", pr.y[i]);
            run.records.push_back(x);
        }
        model_record none = counted("summary");
        for (const model_record::cell& c : none.cells)
            summary.set(c.name, c.text, c.kind);
    }
    auto W = [&](const std::vector<float>& q) {
        evaluations++;
        xr w;
        fault f = fault::none;
        if (!run.fault)
            w = model_W(pr, q, f);
        if (f != fault::none) {
            run.fault = true;
            run.fault_line = oracle_expr::fault_line(f);
        }
        return w;
    };
    auto single_of = [&](const xr& x) {
        float f = narrow_single(x);
        if (!run.fault && std::isinf(f) && mpfr_number_p(x.v)) {
            run.fault = true;
            run.fault_line = oracle_expr::fault_line(fault::overflow);
        }
        return f;
    };
    // A report line narrows W to double: beyond its range, a fault.
    auto line = [&](const xr& w) {
        double v = narrow_double(w);
        if (std::isinf(v)) {
            run.fault = true;
            run.fault_line = oracle_expr::fault_line(fault::overflow);
            return false;
        }
        run.out += fmt(" W = %e\n", v);
        return true;
    };
    bool stop = false;
    while (!stop && !less(widen(d), widen(e))) {
        if (evaluations >= max) {
            run.status = 4;
            break;
        }
        passes++;
        std::vector<int> napr(n);
        bool moved = false;
        for (std::size_t k = 0; k < n; k++) {
            for (int direction : {1, -1}) {
                std::vector<float> q = p;
                q[k] = single_of(direction > 0 ? add(widen(p[k]), widen(d)) : sub(widen(p[k]), widen(d)));
                moved = moved || std::memcmp(&q[k], &p[k], sizeof q[k]) != 0;
                if (run.fault)
                    return finish();
                xr w = W(q);
                if (run.fault)
                    return finish();
                xr w0 = W(p);
                if (run.fault)
                    return finish();
                if (direction > 0)
                    napr[k] = less(w, w0) ? 1 : 0;
                else if (less(w, w0))
                    napr[k] = -1;
                model_record r = counted("probe");
                r.word("parameter", pr.names[k]);
                r.number("direction", std::to_string(direction));
                point(r, q);
                r.real("d", d);
                r.extended("W", w);
                r.extended("W_current", w0);
                emit(r);
            }
        }
        if (!moved) {
            run.status = 5;
            break;
        }
        {
            model_record r = counted("directions");
            for (std::size_t k = 0; k < n; k++)
                r.number("napr_" + pr.names[k], std::to_string(napr[k]));
            r.real("d", d);
            emit(r);
        }
        std::vector<float> p_n(n);
        for (std::size_t k = 0; k < n; k++)
            p_n[k] = single_of(add(mul(widen(double(napr[k])), widen(d)), widen(p[k])));
        if (run.fault)
            return finish();
        int made = 0;
        for (;;) {
            if (evaluations >= max) {
                run.status = 4;
                stop = true;
                break;
            }
            xr wn = W(p_n);
            if (run.fault)
                return finish();
            xr w0 = W(p);
            if (run.fault)
                return finish();
            const bool accepted = less(wn, w0);
            {
                model_record r = counted("trial");
                point(r, p_n);
                r.real("d", d);
                r.extended("W", wn);
                r.extended("W_current", w0);
                r.flag("accepted", accepted);
                emit(r);
            }
            if (!accepted)
                break;
            std::vector<float> p_s = p;
            p = p_n;
            for (std::size_t k = 0; k < n; k++)
                p_n[k] = single_of(sub(mul(widen(2.0f), widen(p[k])), widen(p_s[k])));
            if (run.fault)
                return finish();
            xr w = W(p);
            if (run.fault)
                return finish();
            steps++;
            model_record r = counted("step");
            point(r, p);
            r.real("d", d);
            r.extended("W", w);
            emit(r);
            if (!line(w))
                return report_fault();
            made++;
        }
        if (!stop && made == 0) {
            d = narrow_single(div(widen(d), widen(2.0f)));
            halvings++;
            model_record r = counted("halving");
            r.real("d", d);
            emit(r);
        }
    }
    xr w = W(p);
    if (run.fault)
        return finish();
    std::string message = "the step length fell below the tolerance";
    if (run.status == 4)
        message = "stopped at the limit on evaluations of W (--max-evaluations)";
    if (run.status == 5) {
        std::string where;
        float t = model_least_step(p[0]);
        for (std::size_t k = 0; k < n; k++) {
            if (k)
                where += k + 1 == n ? " or " : ", ";
            where += pr.names[k] + " = " + shortest_text(p[k]);
            t = std::min(t, model_least_step(p[k]));
        }
        message = "stalled: the step " + shortest_text(d) + " no longer moves " + where +
                  " in single precision; the smallest tolerance it resolves there is " + shortest_text(t);
    }
    {
        model_record r = counted("end");
        point(r, p);
        r.real("d", d);
        r.extended("W", w);
        emit(r);
        point(summary, p);
        summary.extended("W", w);
        summary.word("stop", run.status == 4 ? "limit" : run.status == 5 ? "stall" : "tolerance");
        summary.flag("success", run.status == 0);
        summary.sentence("message", message);
    }
    for (std::size_t k = 0; k < n; k++)
        run.out += " " + pr.names[k] + fmt(" = %e\n", p[k]);
    if (!line(w))
        return report_fault();
    if (run.status)
        run.err = "numopt fit: " + message + "\n";
    return finish();
}

// Random models over the whole language: every operator, unary minus,
// integer powers, the functions of the table, decimal and hexadecimal
// literals, and subexpressions of x and numbers alone.
struct generator {
    std::mt19937_64 g;
    std::vector<std::string> names;
    std::vector<bool> used;
    std::string data = "x";  // "" for a function of L alone

    explicit generator(std::uint64_t seed) : g(seed) {}
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(g() % n); }

    std::string literal()
    {
        const char* some[] = {"2", "0.5", "3", "0.1", "1e-3", "0x1.8p-1", "0x10", "7.25", "0", "1", "1e300",
                              "0x1p-1000", "123456789.123456789", "1.5e-300", "0.25"};
        return some[pick(sizeof some / sizeof some[0])];
    }

    std::string leaf()
    {
        std::size_t r = pick(7);
        if (r < 3) {
            std::size_t k = pick(names.size());
            used[k] = true;
            return names[k];
        }
        if (r < 5 && !data.empty())
            return data;
        return literal();
    }

    // x and numbers alone: a constant of each data point.
    std::string data_only(int depth)
    {
        if (depth == 0 || pick(3) == 0)
            return pick(2) && !data.empty() ? data : literal();
        const char* o[] = {" + ", " - ", "*", "/"};
        switch (pick(4)) {
        case 0: return "-" + data_only(depth - 1);
        case 1: return "(" + data_only(depth - 1) + ")^" + std::to_string(static_cast<int>(pick(5)) - 1);
        default: return "(" + data_only(depth - 1) + o[pick(4)] + data_only(depth - 1) + ")";
        }
    }

    std::string any(int depth)
    {
        if (depth == 0 || pick(4) == 0)
            return leaf();
        switch (pick(12)) {
        case 0: return "-" + any(depth - 1);
        case 1: {
            int k = static_cast<int>(pick(8)) - 3;
            return "(" + any(depth - 1) + ")^" + (k < 0 && pick(2) ? "(" + std::to_string(k) + ")" : std::to_string(k));
        }
        case 2: {
            const char* f[] = {"sin", "cos", "tan", "atan", "exp", "log", "sqrt", "abs"};
            return std::string(f[pick(8)]) + "(" + any(depth - 1) + ")";
        }
        case 3: return "pow(" + any(depth - 1) + ", " + any(depth - 1) + ")";
        case 4: return "(" + data_only(2) + ")";
        case 5: return "(" + any(depth - 1) + ")/(" + data_only(1) + ")";  // now and then by a zero of the data
        default: {
            const char* o[] = {" + ", " - ", "*", "/"};
            std::string l = any(depth - 1), r = any(depth - 1);
            if (pick(2))
                l = "(" + l + ")";
            if (pick(2))
                r = "(" + r + ")";
            return l + o[pick(4)] + r;
        }
        }
    }

    // A model that uses every parameter.
    std::string model(std::size_t n)
    {
        names.clear();
        const char* all[] = {"a", "b", "c", "k", "w"};
        for (std::size_t k = 0; k < n; k++)
            names.push_back(all[k]);
        return with_every_name();
    }

    // A function of L.
    std::string function()
    {
        names = {"L"};
        data = "";
        return with_every_name();
    }

    std::string with_every_name()
    {
        const std::size_t n = names.size();
        used.assign(n, false);
        std::string s = any(1 + static_cast<int>(pick(4)));
        for (std::size_t k = 0; k < n; k++)
            if (!used[k])
                s = "(" + s + ")" + (pick(2) ? " + " : " - ") + names[k] + (pick(2) ? "*" + any(1) : "");
        return s;
    }

    std::string decimal(int lo, int hi, bool negative)
    {
        std::string s = negative && pick(2) ? "-" : "";
        s += std::to_string(1 + pick(9999)) + "e" + std::to_string(lo + static_cast<int>(pick(hi - lo + 1)));
        return s;
    }
};

// The name of a run's ending, for the tally.
std::string ending(const model_run& m)
{
    if (m.fault)
        return m.fault_line.empty() ? std::string("fault") : m.fault_line.substr(0, m.fault_line.size() - 2);
    switch (m.status) {
    case 0: return "tolerance";
    case 4: return "limit";
    case 5: return "stall";
    case 6: return "no_sign_change";
    case 7: return "left_interval";
    }
    return "status " + std::to_string(m.status);
}

// numopt with `args` against the model's run: on both streams, every line,
// and the status; a fault with its status and line, and stdout no more than
// the model printed before it (stdio's buffer dies with the process).
void expect_run(const std::vector<std::string>& args, const model_run& m, const std::string& context,
                std::map<std::string, int>& tally)
{
    outcome o = run_program(NUMOPT_PATH, args);
    std::string shown;
    for (const std::string& s : args)
        shown += " '" + s + "'";
    shown += "\n" + context;
    tally[ending(m)]++;
    if (m.fault) {
        EXPECT_EQ(o.exit_code, 3) << shown;
        EXPECT_EQ(m.out.substr(0, o.out.size()), o.out) << shown;
        EXPECT_NE(o.err.find(m.fault_line.empty() ? "Floating point error: " : m.fault_line), std::string::npos)
            << shown << o.err;
        return;
    }
    EXPECT_EQ(o.out, m.out) << shown;
    EXPECT_EQ(o.err, m.err) << shown;
    EXPECT_EQ(o.exit_code, m.status) << shown;
}

// The columns of the records, in the order of the csv header and of a
// json object's members.
std::vector<std::string> fit_columns(const std::vector<std::string>& names)
{
    std::vector<std::string> c = {"event", "passes", "steps", "halvings", "evaluations", "parameter", "direction"};
    c.insert(c.end(), names.begin(), names.end());
    for (const char* k : {"d", "W", "W_hex", "W_current", "W_current_hex", "accepted"})
        c.push_back(k);
    for (const std::string& k : names)
        c.push_back("napr_" + k);
    for (const char* k : {"x", "y", "e", "i", "j", "stop", "fault", "success", "message"})
        c.push_back(k);
    return c;
}

const std::vector<std::string> chord_columns = {
    "event",    "chords",       "evaluations", "L10", "L11", "L12", "Pr_V_L10", "Pr_V_L10_hex", "Pr_V_L11",
    "Pr_V_L11_hex", "quotient", "quotient_hex", "changes_sign", "V", "V_hex", "e", "C3", "C2", "C1", "P2", "P1",
    "stop",     "fault",        "success",     "message"};

// One record as a line of the format: csv every column, json and text the
// ones with a value; text without the bits.
std::string record_line(const model_record& r, const std::vector<std::string>& columns, const std::string& format)
{
    for (const model_record::cell& c : r.cells)
        if (std::find(columns.begin(), columns.end(), c.name) == columns.end())
            ADD_FAILURE() << "the model's record has no column " << c.name;
    std::string s;
    if (format == "csv") {
        for (std::size_t k = 0; k < columns.size(); k++) {
            const model_record::cell* c = r.find(columns[k]);
            if (k)
                s += ',';
            if (c)
                s += c->kind == 's' ? '"' + c->text + '"' : c->text;
        }
    } else if (format == "json") {
        for (const std::string& name : columns) {
            const model_record::cell* c = r.find(name);
            if (!c || c->text.empty())
                continue;
            s += (s.empty() ? "{\"" : ",\"") + name + "\":" + (c->kind == 'n' ? c->text : '"' + c->text + '"');
        }
        s += '}';
    } else {
        s = "# " + r.find("event")->text;
        for (const std::string& name : columns) {
            const model_record::cell* c = r.find(name);
            if (name == "event" || !c || c->text.empty() ||
                (name.size() > 4 && name.compare(name.size() - 4, 4, "_hex") == 0))
                continue;
            s += " " + name + "=" + c->text;
        }
    }
    return s + "\n";
}

// The traced run's stdout in the format: the csv header, every record,
// and in text the report lines between them where they come.
std::string traced_output(const model_run& m, const std::vector<std::string>& columns, const std::string& format)
{
    std::string s;
    std::size_t printed = 0;
    if (format == "csv") {
        for (std::size_t k = 0; k < columns.size(); k++)
            s += (k ? "," : "") + columns[k];
        s += "\n";
    }
    for (const model_record& r : m.records) {
        if (format == "text") {
            s += m.out.substr(printed, r.at - printed);
            printed = r.at;
        }
        s += record_line(r, columns, format);
    }
    if (format == "text")
        s += m.out.substr(printed);
    return s;
}

// The cell `name` of the output's last record, as the format writes it.
std::string last_cell(const std::string& out, const std::vector<std::string>& columns, const std::string& format,
                      const std::string& name)
{
    std::vector<std::string> lines = lines_of(out);
    if (lines.empty())
        return "";
    const std::string& l = lines.back();
    if (format == "csv") {
        std::vector<std::string> f = fields_of(l);
        std::size_t k = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
        return k < f.size() ? f[k] : "";
    }
    const std::string key = format == "json" ? "\"" + name + "\":\"" : " " + name + "=";
    std::size_t at = l.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    std::size_t end = format == "json" ? l.find('"', at) : name == "message" ? l.size() : l.find(' ', at);
    return l.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The same run traced, in each format: every record and every line the
// model's, the message and the status.  After a fault the model cannot
// know the fault's note: the summary's message is taken from the output
// (and the kind, where the model has none), and stderr must hold it.
void expect_traced_run(std::vector<std::string> args, const model_run& m, const std::vector<std::string>& columns,
                       const std::string& program, const std::string& context)
{
    args.push_back("--trace");
    for (const char* format : {"text", "csv", "json"}) {
        std::vector<std::string> a = args;
        a.push_back(std::string("--format=") + format);
        outcome o = run_program(NUMOPT_PATH, a);
        model_run t = m;
        if (std::string(format) != "text" && !m.records_narrowed_first.empty())
            t.records = m.records_narrowed_first;
        if (m.fault && !t.records.empty()) {
            model_record& summary = t.records.back();
            const std::string note = last_cell(o.out, columns, format, "message");
            summary.sentence("message", note);
            if (summary.find("fault")->text.empty())
                summary.word("fault", last_cell(o.out, columns, format, "fault"));
            EXPECT_NE(o.err.find("numopt " + program + ": " + note + "\n"), std::string::npos)
                << format << "\n" << context << o.err;
            EXPECT_EQ(o.exit_code, 3) << format << "\n" << context;
        } else {
            EXPECT_EQ(o.err, m.err) << format << "\n" << context;
            EXPECT_EQ(o.exit_code, m.status) << format << "\n" << context;
        }
        EXPECT_EQ(o.out, traced_output(t, columns, format)) << format << "\n" << context;
        if (testing::Test::HasFailure())
            return;
    }
}

std::string tally_text(const std::map<std::string, int>& tally)
{
    std::string s;
    for (const auto& t : tally)
        s += (s.empty() ? "" : ", ") + std::to_string(t.second) + " " + t.first;
    return s;
}

// Fewer runs where each start of a process is emulated, or where the
// sanitizers slow every run tenfold; NUMOPT_ORACLE_RUNS sets the number.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(RUNS_SANITIZED)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
const int runs = [] {
    const char* n = std::getenv("NUMOPT_ORACLE_RUNS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : emulated() ? 80 : sanitized ? 120 : 300;
}();

TEST_F(RunOracle, WholeFitRunsOnRandomModels)
{
    generator gen(4242);
    const std::string file = "numopt-run-oracle-points.txt";
    int compared = 0, refused = 0;
    std::map<std::string, int> tally;
    for (int i = 0; i < runs; i++) {
        fit_problem pr;
        const std::size_t n = 1 + gen.pick(5);
        std::string text = gen.model(n);
        pr.names = gen.names;
        expr::names nm;
        nm.data = "x";
        nm.parameters = pr.names;
        expr::error err;
        if (!expr::compile(text, nm, pr.p, err)) {
            refused++;
            continue;
        }
        std::string file_text;
        const int points = 1 + static_cast<int>(gen.pick(6));
        for (int k = 0; k < points; k++) {
            std::string x = gen.decimal(-4, 0, true), y = gen.decimal(-4, 0, true);
            pr.x.push_back(x);
            pr.y.push_back(decimal_to_double(y));
            file_text += x + " " + y + "\n";
        }
        // A constant of a data point without a double value is refused
        // before the run: not a run of the search.
        bool constants = true;
        for (const std::string& x : pr.x)
            constants = constants && oracle_expr::model(pr.p, x, std::vector<single>(n).data()).constants_ok;
        if (!constants) {
            refused++;
            continue;
        }
        {
            std::ofstream(file, std::ios::binary) << file_text;
        }
        std::vector<float> p0;
        std::string start, params;
        for (std::size_t k = 0; k < n; k++) {
            std::string s = gen.decimal(-4, 0, true);
            p0.push_back(decimal_to_single(s));
            start += (k ? "," : "") + s;
            params += (k ? "," : "") + pr.names[k];
        }
        std::string d = gen.decimal(-3, -1, false);
        std::string e = i % 10 == 0 ? gen.decimal(-40, -12, false) : gen.decimal(-6, -3, false);
        std::uint64_t max = i % 6 == 0 ? 5 + gen.pick(200) : 20000;
        model_run m = model_fit(pr, p0, decimal_to_single(d), decimal_to_single(e), max);
        std::vector<std::string> args = {"fit",          "--data=" + file,         "--model=" + text,
                                         "--params=" + params, "--start=" + start, "--step=" + d,
                                         "--tolerance=" + e, "--max-evaluations=" + std::to_string(max)};
        compared++;
        expect_run(args, m, file_text, tally);
        expect_traced_run(args, m, fit_columns(pr.names), "fit", file_text);
        if (HasFailure())
            break;
    }
    std::remove(file.c_str());
    std::printf("%d fit runs compared (%d models refused before a run): %s\n", compared, refused,
                tally_text(tally).c_str());
    EXPECT_GT(compared, runs / 2);
    for (const char* e : {"tolerance", "limit", "stall", "Floating point error: Domain",
                          "Floating point error: Divide by 0", "Floating point error: Overflow"})
        if (runs >= 300) {  // the smaller samples need not reach every ending
            EXPECT_GT(tally[e], 0) << "no run ended by " << e;
        }
}

// The compiled function of L on the model; a fault, the first of a run,
// kept in `first` and the value then a NaN.
model_function on_model(const expr::program& p, std::string& first)
{
    return [&p, &first](float L) {
        oracle_expr::model_result m = oracle_expr::model(p, "", nullptr, L);
        if (m.f == fault::none)
            return m.value;
        if (first.empty())
            first = oracle_expr::fault_line(m.f);
        xr nan;
        mpfr_set_nan(nan.v);
        return nan;
    };
}

TEST_F(RunOracle, WholeChordRunsOnRandomFunctions)
{
    generator gen(5151);
    int compared = 0, refused = 0;
    std::map<std::string, int> tally;
    expr::names nm;
    nm.variable = "L";
    for (int i = 0; i < runs; i++) {
        std::string f = gen.function();
        const bool with_value = gen.pick(2);
        const std::string v = with_value ? gen.function() : "";
        expr::program pf, pv;
        expr::error err;
        std::string t0 = gen.decimal(-3, 0, true), t1 = gen.decimal(-3, 0, true);
        float l0 = decimal_to_single(t0), l1 = decimal_to_single(t1);
        if (l1 < l0) {
            std::swap(t0, t1);
            std::swap(l0, l1);
        }
        if (!(l0 < l1) || !expr::compile(f, nm, pf, err) || (with_value && !expr::compile(v, nm, pv, err))) {
            refused++;
            continue;
        }
        // Mostly a function less its value between the ends: a sign change
        // wherever it is monotonic there.
        if (i % 4 != 0) {
            oracle_expr::model_result mid = oracle_expr::model(pf, "", nullptr, 0.5f * (l0 + l1));
            if (mid.f == fault::none && mpfr_number_p(mid.value.v)) {
                f = "(" + f + ") - " + fmt("%.6g", narrow_double(mid.value));
                if (!expr::compile(f, nm, pf, err)) {
                    refused++;
                    continue;
                }
            }
        }
        const std::string e = i % 10 == 0 ? gen.decimal(-30, -10, false) : gen.decimal(-7, -2, false);
        const std::uint64_t max = i % 5 == 0 ? 1 + gen.pick(4) : 100000;
        const bool right = gen.pick(2);
        std::string first;
        model_run m = model_chord(on_model(pf, first), with_value ? on_model(pv, first) : nullptr, l0, l1,
                                  decimal_to_single(e), max, right);
        if (!first.empty()) {
            m.fault_line = first;  // the function's fault came first: the run ended there
            m.records.back().word("fault", fault_word(first));
            if (!m.records_narrowed_first.empty())
                m.records_narrowed_first.back().word("fault", fault_word(first));
        }
        std::vector<std::string> args = {"chord", "--function=" + f, "--interval=" + t0 + "," + t1,
                                         "--tolerance=" + e, "--max-chords=" + std::to_string(max)};
        if (with_value)
            args.push_back("--value=" + v);
        if (right || gen.pick(3) == 0)
            args.push_back(right ? "--fixed=right" : "--fixed=left");
        compared++;
        expect_run(args, m, "", tally);
        expect_traced_run(args, m, chord_columns, "chord", f);
        if (HasFailure())
            break;
    }
    std::printf("%d chord runs compared (%d refused before a run): %s\n", compared, refused,
                tally_text(tally).c_str());
    EXPECT_GT(compared, runs / 2);
    for (const char* e : {"tolerance", "limit", "stall", "no_sign_change", "left_interval",
                          "Floating point error: Domain", "Floating point error: Overflow"})
        if (runs >= 300) {  // the smaller samples need not reach every ending
            EXPECT_GT(tally[e], 0) << "no run ended by " << e;
        }
}

} // namespace
