// Whole runs of numopt fit on random models over the whole expression
// language against the MPFR model: the search over 1 to 5 parameters with
// W from the model of the rounding rule, every printed line, the message,
// the exit status, and the kind of fault where the model predicts one.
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

// The search as numopt fit runs it: the probes of each parameter in
// order, up then down; the combined step while W falls; the halving; the
// limit on evaluations and the stall; a fault ends the run where it falls.
model_run model_fit(const fit_problem& pr, std::vector<float> p, float d, float e, std::uint64_t max)
{
    model_run run;
    const std::size_t n = p.size();
    std::uint64_t evaluations = 0;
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
        std::vector<int> napr(n);
        bool moved = false;
        for (std::size_t k = 0; k < n && !run.fault; k++) {
            std::vector<float> q = p;
            q[k] = single_of(add(widen(p[k]), widen(d)));
            moved = moved || q[k] != p[k];
            xr w = W(q);
            if (run.fault)
                break;
            xr w0 = W(p);
            if (run.fault)
                break;
            napr[k] = less(w, w0) ? 1 : 0;
            q[k] = single_of(sub(widen(p[k]), widen(d)));
            moved = moved || q[k] != p[k];
            w = W(q);
            if (run.fault)
                break;
            w0 = W(p);
            if (!run.fault && less(w, w0))
                napr[k] = -1;
        }
        if (run.fault)
            return run;
        if (!moved) {
            run.status = 5;
            break;
        }
        std::vector<float> p_n(n);
        for (std::size_t k = 0; k < n; k++)
            p_n[k] = single_of(add(mul(widen(double(napr[k])), widen(d)), widen(p[k])));
        if (run.fault)
            return run;
        int steps = 0;
        for (;;) {
            if (evaluations >= max) {
                run.status = 4;
                stop = true;
                break;
            }
            xr wn = W(p_n);
            if (run.fault)
                return run;
            xr w0 = W(p);
            if (run.fault)
                return run;
            if (!less(wn, w0))
                break;
            std::vector<float> p_s = p;
            p = p_n;
            for (std::size_t k = 0; k < n; k++)
                p_n[k] = single_of(sub(mul(widen(2.0f), widen(p[k])), widen(p_s[k])));
            if (run.fault)
                return run;
            xr w = W(p);
            if (run.fault)
                return run;
            if (!line(w))
                return run;
            steps++;
        }
        if (!stop && steps == 0)
            d = narrow_single(div(widen(d), widen(2.0f)));
    }
    for (std::size_t k = 0; k < n; k++)
        run.out += " " + pr.names[k] + fmt(" = %e\n", p[k]);
    xr w = W(p);
    if (run.fault || !line(w))
        return run;
    if (run.status == 4)
        run.err = "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)\n";
    if (run.status == 5) {
        std::string where;
        float t = model_least_step(p[0]);
        for (std::size_t k = 0; k < n; k++) {
            if (k)
                where += k + 1 == n ? " or " : ", ";
            where += pr.names[k] + " = " + shortest_text(p[k]);
            t = std::min(t, model_least_step(p[k]));
        }
        run.err = "numopt fit: stalled: the step " + shortest_text(d) + " no longer moves " + where +
                  " in single precision; the smallest tolerance it resolves there is " + shortest_text(t) + "\n";
    }
    return run;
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

// The same run traced, in each format: the same ending; in text, the
// lines between the trace's '#' lines still the model's.
void expect_traced_run(std::vector<std::string> args, const model_run& m, const std::string& context)
{
    args.push_back("--trace");
    for (const char* format : {"--format=text", "--format=csv", "--format=json"}) {
        std::vector<std::string> a = args;
        a.push_back(format);
        outcome o = run_program(NUMOPT_PATH, a);
        EXPECT_EQ(o.exit_code, m.fault ? 3 : m.status) << format << "\n" << context;
        if (m.fault || std::string(format) != "--format=text")
            continue;
        std::string plain;
        for (std::size_t i = 0; i < o.out.size();) {
            std::size_t j = o.out.find('\n', i);
            j = j == std::string::npos ? o.out.size() : j + 1;
            if (o.out[i] != '#')
                plain += o.out.substr(i, j - i);
            i = j;
        }
        EXPECT_EQ(plain, m.out) << format << "\n" << context;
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
        if (i % 4 == 0)
            expect_traced_run(args, m, file_text);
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
        if (!first.empty())
            m.fault_line = first;  // the function's fault came first: the run ended there
        std::vector<std::string> args = {"chord", "--function=" + f, "--interval=" + t0 + "," + t1,
                                         "--tolerance=" + e, "--max-chords=" + std::to_string(max)};
        if (with_value)
            args.push_back("--value=" + v);
        if (right || gen.pick(3) == 0)
            args.push_back(right ? "--fixed=right" : "--fixed=left");
        compared++;
        expect_run(args, m, "", tally);
        if (i % 4 == 0)
            expect_traced_run(args, m, f);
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
