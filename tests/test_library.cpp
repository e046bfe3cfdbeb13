// The library interface against the console: the same problem run both
// ways gives the same values to the bit, the same events, the same
// refusals and the same faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "methods/numopt.h"
#include "support.h"

namespace {

// csv and json end their lines in LF on every system.
outcome console(const std::vector<std::string>& args)
{
    return run_program_bytes(NUMOPT_PATH, args);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// The member `name` of a json record as written (a string without its
// quotes); "" when it is absent.
std::string member(const std::string& record, const std::string& name)
{
    std::size_t at = record.find("\"" + name + "\":");
    if (at == std::string::npos)
        return "";
    at += name.size() + 3;
    if (record[at] == '"')
        return record.substr(at + 1, record.find('"', at + 1) - at - 1);
    return record.substr(at, record.find_first_of(",}", at) - at);
}

std::string text_of(double v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(v, t));
}

std::string shortest(float v)
{
    char t[number::shortest_max];
    return std::string(t, number::shortest(single(v), t));
}

// The console's records of a run, the start and data records left out.
std::vector<std::string> records(const std::vector<std::string>& args)
{
    outcome o = console(args);
    std::vector<std::string> out;
    for (const std::string& r : lines_of(o.out))
        if (member(r, "event") != "start" && member(r, "event") != "data")
            out.push_back(r);
    return out;
}

const char* const fit_kinds[] = {"probe", "directions", "trial", "step", "halving", "end"};
const char* const chord_kinds[] = {"sign_test", "evaluation", "chord", "end"};

// A fit event as the console's json record of it should read.
void expect_record(const numopt::fit_event& e, const std::string& r, const std::vector<std::string>& params)
{
    SCOPED_TRACE(r);
    EXPECT_EQ(member(r, "event"), fit_kinds[e.kind]);
    EXPECT_EQ(member(r, "evaluations"), std::to_string(e.counts.evaluations));
    EXPECT_EQ(member(r, "passes"), std::to_string(e.counts.passes));
    EXPECT_EQ(member(r, "steps"), std::to_string(e.counts.steps));
    EXPECT_EQ(member(r, "halvings"), std::to_string(e.counts.halvings));
    EXPECT_EQ(member(r, "d"), shortest(e.d));
    for (std::size_t k = 0; k < e.p.size(); k++) {
        EXPECT_EQ(member(r, params[k]), shortest(e.p[k])) << params[k];
    }
    for (std::size_t k = 0; k < e.napr.size(); k++) {
        EXPECT_EQ(member(r, "napr_" + params[k]), std::to_string(e.napr[k]));
    }
    if (e.kind == numopt::fit_event::probe) {
        EXPECT_EQ(member(r, "parameter"), params[e.parameter]);
        EXPECT_EQ(member(r, "direction"), std::to_string(e.direction));
    }
    if (e.kind == numopt::fit_event::probe || e.kind == numopt::fit_event::trial) {
        EXPECT_EQ(member(r, "W_current_hex"), e.W_current.hex);
    }
    if (e.kind == numopt::fit_event::trial) {
        EXPECT_EQ(member(r, "accepted"), e.accepted ? "true" : "false");
    }
    if (!member(r, "W_hex").empty()) {
        EXPECT_EQ(member(r, "W_hex"), e.W_at.hex);
        EXPECT_EQ(member(r, "W"), e.W_at.text);
    }
}

void expect_record(const numopt::chord_event& e, const std::string& r)
{
    SCOPED_TRACE(r);
    // A point outside the interval ends the run with a record of its own,
    // without Pr_V there.
    const bool left = e.kind == numopt::chord_event::end && e.why == numopt::chord_stop::left_interval;
    EXPECT_EQ(member(r, "event"), left ? "left_interval" : chord_kinds[e.kind]);
    EXPECT_EQ(member(r, "evaluations"), std::to_string(e.evaluations));
    if (e.kind == numopt::chord_event::end && e.why == numopt::chord_stop::no_sign_change) {
        // No point: the record holds the counts alone.
        EXPECT_EQ(member(r, "L12"), "");
        return;
    }
    EXPECT_EQ(member(r, "L10"), shortest(e.L10));
    EXPECT_EQ(member(r, "L11"), shortest(e.L11));
    if (e.kind != numopt::chord_event::sign_test) {
        EXPECT_EQ(member(r, "L12"), shortest(e.L12));
    }
    if (e.kind == numopt::chord_event::sign_test) {
        EXPECT_EQ(member(r, "quotient_hex"), e.quotient.hex);
        EXPECT_EQ(member(r, "changes_sign"), e.changes_sign ? "true" : "false");
    }
    if (e.kind != numopt::chord_event::end) {
        EXPECT_EQ(member(r, "Pr_V_L10_hex"), e.P10.hex);
    }
    EXPECT_EQ(member(r, "Pr_V_L11_hex"), left ? "" : e.P11.hex);
    if (e.kind == numopt::chord_event::end) {
        EXPECT_EQ(member(r, "V_hex"), e.has_V12 ? e.V12.hex : "");
    }
}

// The bits of an extended value put back as the console's hexadecimal.
std::string hex_of(const numopt::extended& v)
{
    char t[32];
    std::snprintf(t, sizeof t, "%04x:%016llx", (v.sign ? 0x8000u : 0u) | v.exponent,
                  static_cast<unsigned long long>(v.significand));
    return t;
}

} // namespace

// With every member left at its default, fitab's and chordroot's runs: the
// final values, W or V, the counts and the ending of the console's summary.
TEST(Library, DefaultsAreTheBuiltInRuns)
{
    const numopt::fit_result f = numopt::fit(numopt::fit_problem{});
    const std::string fs = records({"fit", "--format=json"}).back();
    ASSERT_EQ(f.x.size(), 2u);
    EXPECT_EQ(shortest(f.x[0]), member(fs, "a"));
    EXPECT_EQ(shortest(f.x[1]), member(fs, "b"));
    EXPECT_EQ(f.W.hex, member(fs, "W_hex"));
    EXPECT_EQ(hex_of(f.W), f.W.hex);
    EXPECT_EQ(f.W.text, member(fs, "W"));
    EXPECT_EQ(std::to_string(f.counts.evaluations), member(fs, "evaluations"));
    EXPECT_EQ(std::to_string(f.counts.passes), member(fs, "passes"));
    EXPECT_EQ(std::to_string(f.counts.steps), member(fs, "steps"));
    EXPECT_EQ(std::to_string(f.counts.halvings), member(fs, "halvings"));
    EXPECT_EQ(f.stop, member(fs, "stop"));
    EXPECT_EQ(f.message, member(fs, "message"));
    EXPECT_TRUE(f.success);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.why, numopt::fit_stop::tolerance);
    // fitab's own last lines, from the result's values.
    char line[160];
    std::snprintf(line, sizeof line, " a = %e\n b = %e\n W = %e\n", double(f.x[0]), double(f.x[1]), f.W.value);
    const std::string fitab_out = read_file(GOLDEN_DIR "/fitab.out");
    EXPECT_EQ(fitab_out.substr(fitab_out.size() - std::string(line).size()), line);

    const numopt::chord_result c = numopt::chord(numopt::chord_problem{});
    const std::string cs = records({"chord", "--format=json"}).back();
    EXPECT_EQ(shortest(c.L), member(cs, "L12"));
    ASSERT_TRUE(c.has_V);
    EXPECT_EQ(c.V.hex, member(cs, "V_hex"));
    EXPECT_EQ(hex_of(c.V), c.V.hex);
    EXPECT_EQ(std::to_string(c.chords), member(cs, "chords"));
    EXPECT_EQ(std::to_string(c.evaluations), member(cs, "evaluations"));
    EXPECT_EQ(c.stop, member(cs, "stop"));
    EXPECT_EQ(c.message, member(cs, "message"));
    EXPECT_TRUE(c.success);
    EXPECT_EQ(c.status, 0);
    std::snprintf(line, sizeof line, " L1 = %e\n V(L1) = %e", double(c.L), c.V.value);
    const std::string chordroot_out = read_file(GOLDEN_DIR "/chordroot.out");
    EXPECT_NE(chordroot_out.find(line), std::string::npos) << line;
}

// Every event the observer is told is the console's record of it, in the
// same order, the chords' evaluation events aside (the console keeps no
// record of them); the observer sees the same events the result is made
// of, the end last.
TEST(Library, ObserverEventsAreTheConsoleRecords)
{
    struct fit_case {
        std::vector<std::string> args;
        numopt::fit_problem p;
    };
    numopt::fit_problem own;
    own.model = "a*x + b*x^2";
    own.params = {"a", "b"};
    own.start = {1.0f, 0.5f};
    own.x_text = {"0", "1", "2.5", "4"};
    own.y_text = {"0.1", "0.9", "1e0", "-3"};
    temp_file points("library-points.txt", "0 0.1\n1 0.9\n2.5 1e0\n4 -3\n");
    numopt::fit_problem stall;
    stall.start = {1e30f, 1e30f};
    stall.step = 1.0f;
    const fit_case fits[] = {
        {{"fit", "--format=json", "--trace"}, numopt::fit_problem{}},
        {{"fit", "--format=json", "--trace", "--model=a*x + b*x^2", "--start=1,0.5", "--data=library-points.txt"}, own},
        {{"fit", "--format=json", "--trace", "--start=1e30,1e30", "--step=1"}, stall},
    };
    for (const fit_case& c : fits) {
        SCOPED_TRACE(c.args.back());
        std::vector<numopt::fit_event> seen;
        const numopt::fit_result r = numopt::fit(c.p, [&](const numopt::fit_event& e) { seen.push_back(e); });
        std::vector<std::string> recs = records(c.args);
        ASSERT_FALSE(recs.empty());
        const std::string summary = recs.back();
        recs.pop_back();
        ASSERT_EQ(seen.size(), recs.size());
        for (std::size_t i = 0; i < seen.size(); i++)
            expect_record(seen[i], recs[i], c.p.params);
        EXPECT_EQ(seen.back().kind, numopt::fit_event::end);
        EXPECT_EQ(r.x, seen.back().p);
        EXPECT_EQ(r.stop, member(summary, "stop"));
        EXPECT_EQ(r.message, member(summary, "message"));
    }

    struct chord_case {
        std::vector<std::string> args;
        numopt::chord_problem p;
    };
    numopt::chord_problem right;
    right.fixed = numopt::fixed_end::right;
    numopt::chord_problem function;
    function.function = "cos(L) - L/4";
    function.value = "sin(L)";
    function.L1 = 3.0f;
    numopt::chord_problem none;
    none.L0 = 3.0f;
    const chord_case chords[] = {
        {{"chord", "--format=json", "--trace"}, numopt::chord_problem{}},
        {{"chord", "--format=json", "--trace", "--fixed=right"}, right},
        {{"chord", "--format=json", "--trace", "--function=cos(L) - L/4", "--value=sin(L)", "--interval=0,3"},
         function},
        {{"chord", "--format=json", "--trace", "--interval=3,6"}, none},
    };
    for (const chord_case& c : chords) {
        SCOPED_TRACE(c.args.back());
        std::vector<numopt::chord_event> seen;
        const numopt::chord_result r = numopt::chord(c.p, [&](const numopt::chord_event& e) {
            if (e.kind != numopt::chord_event::evaluation)
                seen.push_back(e);
        });
        std::vector<std::string> recs = records(c.args);
        ASSERT_FALSE(recs.empty());
        const std::string summary = recs.back();
        recs.pop_back();
        ASSERT_EQ(seen.size(), recs.size());
        for (std::size_t i = 0; i < seen.size(); i++)
            expect_record(seen[i], recs[i]);
        EXPECT_EQ(r.stop, member(summary, "stop"));
        EXPECT_EQ(r.message, member(summary, "message"));
        EXPECT_EQ(r.success, member(summary, "success") == "true");
    }
}

// The points given as doubles, as decimal text or not at all give the
// same run where they are the same numbers; text is read exactly, as the
// console reads a file, where a double would have rounded.
TEST(Library, PointsAsNumbersOrTextAreReadAsTheConsoleReadsThem)
{
    numopt::fit_problem doubles;
    doubles.x = {0.2, 0.4, 0.7, 0.9};
    doubles.y = {0.4, 1, 1, 0.8};
    numopt::fit_problem texts;
    texts.x_text = {"0.2", "0.4", "0.7", "0.9"};
    texts.y_text = {"0.4", "1", "1", "0.8"};
    const numopt::fit_result builtin = numopt::fit(numopt::fit_problem{});
    for (const numopt::fit_problem& p : {doubles, texts}) {
        const numopt::fit_result r = numopt::fit(p);
        EXPECT_EQ(r.x, builtin.x);
        EXPECT_EQ(r.W.hex, builtin.W.hex);
        EXPECT_EQ(r.counts.evaluations, builtin.counts.evaluations);
    }

    // More digits than a double holds: the model's constant x^2 is made
    // from the digits as written, not from the double nearest them.
    const std::string x = "0.1000000000000000055511151231257827021181583404541015625000001";
    numopt::fit_problem exact;
    exact.model = "a*x^2 + b";
    exact.x_text = {x, "2"};
    exact.y_text = {"1", "3"};
    temp_file file("library-exact.txt", x + " 1\n2 3\n");
    const std::string summary =
        records({"fit", "--format=json", "--model=a*x^2 + b", "--data=library-exact.txt"}).back();
    const numopt::fit_result r = numopt::fit(exact);
    EXPECT_EQ(r.W.hex, member(summary, "W_hex"));
    EXPECT_EQ(shortest(r.x[0]), member(summary, "a"));
    EXPECT_EQ(shortest(r.x[1]), member(summary, "b"));
}

// Bad input throws before any event with the console's line for the same
// values (its standard error without the line end) and status 2.
TEST(Library, BadInputThrowsTheConsoleMessage)
{
    struct bad_fit {
        std::function<void(numopt::fit_problem&)> change;
        std::vector<std::string> args;  // the same problem on the command line
    } fits[] = {
        {[](numopt::fit_problem& p) { p.step = -1.0f; }, {"fit", "--step=-1"}},
        {[](numopt::fit_problem& p) { p.tolerance = 0.0f; }, {"fit", "--tolerance=0"}},
        {[](numopt::fit_problem& p) { p.max_evaluations = 0; }, {"fit", "--max-evaluations=0"}},
        {[](numopt::fit_problem& p) { p.start = {1.0f}; }, {"fit", "--start=1"}},
        {[](numopt::fit_problem& p) { p.params = {"a", "c"}; }, {"fit", "--params=a,c"}},
        {[](numopt::fit_problem& p) { p.model = "sin(a*x"; }, {"fit", "--model=sin(a*x"}},
        {[](numopt::fit_problem& p) { p.model = "a*x"; p.params = {"a", "b"}; }, {"fit", "--model=a*x"}},
        // The library names its points "the points", line N point N: a
        // file of that name gives the console's line.
        {[](numopt::fit_problem& p) {
             p.model = "a*(1/(x-1))";
             p.params = {"a"};
             p.start = {1.0f};
             p.x = {3.0, 1.0};
             p.y = {2.0, 2.0};
         },
         {"fit", "--model=a*(1/(x-1))", "--params=a", "--start=1", "--data=the points"}},
        {[](numopt::fit_problem& p) { p.x_text = {"1e200"}; p.y_text = {"1"}; }, {"fit", "--data=the points"}},
    };
    for (const bad_fit& c : fits) {
        numopt::fit_problem p;
        c.change(p);
        bool events = false;
        std::string what;
        try {
            numopt::fit(p, [&](const numopt::fit_event&) { events = true; });
        } catch (const numopt::bad_input& e) {
            what = e.what();
            EXPECT_EQ(e.status, 2);
        }
        EXPECT_FALSE(events);
        std::string points;
        for (std::size_t i = 0; i < p.x.size(); i++)
            points += text_of(p.x[i]) + " " + text_of(p.y[i]) + "\n";
        for (std::size_t i = 0; i < p.x_text.size(); i++)
            points += p.x_text[i] + " " + p.y_text[i] + "\n";
        temp_file file("the points", points);
        outcome o = console(c.args);
        EXPECT_EQ(o.exit_code, 2) << c.args.back();
        EXPECT_EQ(what + "\n", o.err) << c.args.back();
    }

    struct bad_chord {
        std::function<void(numopt::chord_problem&)> change;
        std::vector<std::string> args;
    } chords[] = {
        {[](numopt::chord_problem& p) { p.L0 = 6.0f; p.L1 = 0.0f; }, {"chord", "--interval=6,0"}},
        {[](numopt::chord_problem& p) { p.tolerance = -0.5f; }, {"chord", "--tolerance=-0.5"}},
        {[](numopt::chord_problem& p) { p.value = "L"; }, {"chord", "--value=L"}},
        {[](numopt::chord_problem& p) { p.function = "L +"; }, {"chord", "--function=L +"}},
        {[](numopt::chord_problem& p) { p.max_chords = 0; }, {"chord", "--max-chords=0"}},
    };
    for (const bad_chord& c : chords) {
        numopt::chord_problem p;
        c.change(p);
        std::string what;
        try {
            numopt::chord(p);
        } catch (const numopt::bad_input& e) {
            what = e.what();
        }
        outcome o = console(c.args);
        EXPECT_EQ(o.exit_code, 2) << c.args.back();
        EXPECT_EQ(what + "\n", o.err) << c.args.back();
    }

    // What only a program can give wrong: the points as text that is not a
    // number, both kinds of points, unequal counts.
    struct {
        std::function<void(numopt::fit_problem&)> change;
        const char* what;
    } own[] = {
        {[](numopt::fit_problem& p) { p.x_text = {"0.2", "0.4 1"}; p.y_text = {"1", "2"}; },
         "numopt fit: x of point 2: '0.4 1' has characters after the number"},
        {[](numopt::fit_problem& p) { p.x = {1}; p.y = {1}; p.x_text = {"1"}; p.y_text = {"1"}; },
         "numopt fit: the points are given both as numbers and as text: give one of them"},
        {[](numopt::fit_problem& p) { p.x = {1, 2}; p.y = {1}; },
         "numopt fit: the points have 2 x values and 1 y values"},
    };
    for (const auto& c : own) {
        numopt::fit_problem p;
        c.change(p);
        try {
            numopt::fit(p);
            ADD_FAILURE() << c.what;
        } catch (const numopt::bad_input& e) {
            EXPECT_EQ(std::string(e.what()), c.what);
        }
    }
}

// A fault throws numopt::fault with its kind and the events up to it,
// those the console recorded before its fault summary, and the process
// goes on to run again: a function's domain (a call in every build) and a
// division by zero of the arithmetic (a trap of the x87 unit in the
// console).
TEST(Library, AFaultThrowsWithItsKindAndTheEventsSoFar)
{
    numopt::fit_problem fit_fault;
    fit_fault.model = "log(a)*x";
    fit_fault.params = {"a"};
    fit_fault.start = {0.05f};
    numopt::chord_problem chord_fault;
    chord_fault.function = "L-3";
    chord_fault.value = "1/(L-3)";
    struct {
        std::function<void()> run;
        std::vector<std::string> args;
        numopt::fault::kind_t kind;
        const char* line;
    } cases[] = {
        {[&] { numopt::fit(fit_fault); },
         {"fit", "--model=log(a)*x", "--params=a", "--start=0.05", "--format=json", "--trace"},
         numopt::fault::domain, "Floating point error: Domain."},
        {[&] { numopt::chord(chord_fault); },
         {"chord", "--function=L-3", "--value=1/(L-3)", "--format=json", "--trace"}, numopt::fault::divide,
         "Floating point error: Divide by 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> recs = records(c.args);
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(member(recs.back(), "stop"), "fault");
        recs.pop_back();
        try {
            c.run();
            ADD_FAILURE() << "no fault";
        } catch (const numopt::fault& f) {
            EXPECT_EQ(f.kind, c.kind);
            EXPECT_EQ(std::string(f.what()), c.line);
            EXPECT_EQ(f.status, 3);
            if (c.kind == numopt::fault::domain) {
                ASSERT_EQ(f.fit_events.size(), recs.size());
                for (std::size_t i = 0; i < recs.size(); i++)
                    expect_record(f.fit_events[i], recs[i], fit_fault.params);
                EXPECT_TRUE(f.chord_events.empty());
            } else {
                std::vector<numopt::chord_event> kept;
                for (const numopt::chord_event& e : f.chord_events)
                    if (e.kind != numopt::chord_event::evaluation)
                        kept.push_back(e);
                ASSERT_EQ(kept.size(), recs.size());
                for (std::size_t i = 0; i < recs.size(); i++)
                    expect_record(kept[i], recs[i]);
                EXPECT_TRUE(f.fit_events.empty());
            }
        }
    }
    // The fault left nothing behind: the next runs are the built-in ones.
    EXPECT_EQ(numopt::fit(numopt::fit_problem{}).W.hex, member(records({"fit", "--format=json"}).back(), "W_hex"));
    EXPECT_TRUE(numopt::chord(numopt::chord_problem{}).success);
}

// An exception from the observer passes through the methods to the caller,
// and the next run starts afresh.
TEST(Library, AnObserverMayEndTheRunByThrowing)
{
    int seen = 0;
    EXPECT_THROW(numopt::fit(numopt::fit_problem{},
                             [&](const numopt::fit_event& e) {
                                 if (e.kind == numopt::fit_event::step && ++seen == 3)
                                     throw std::runtime_error("enough");
                             }),
                 std::runtime_error);
    EXPECT_EQ(seen, 3);
    const numopt::fit_result r = numopt::fit(numopt::fit_problem{});
    EXPECT_EQ(r.W.hex, member(records({"fit", "--format=json"}).back(), "W_hex"));
}

// The check while the points are read comes every few thousand points, in
// the conversion to text and in the reading; what it throws ends the run
// before any event, wherever it comes, and the next run is unchanged.
TEST(Library, TheReadingCheckMayEndTheRunBeforeAnyEvent)
{
    numopt::fit_problem numbers;
    numbers.model = "a*x+b";
    numbers.start = {1.0f, 1.0f};
    numbers.max_evaluations = 40;
    for (int i = 0; i < 100000; i++) {
        numbers.x.push_back(i * 1e-5);
        numbers.y.push_back(0.5 * i * 1e-5 + 1);
    }
    numopt::fit_problem texts = numbers;
    texts.x.clear();
    texts.y.clear();
    for (int i = 0; i < 100000; i++) {
        texts.x_text.push_back(std::to_string(i) + "e-5");
        texts.y_text.push_back(std::to_string(i) + ".5e-5");
    }
    for (const numopt::fit_problem* p : {&numbers, &texts}) {
        const numopt::fit_result plain = numopt::fit(*p);
        int all = 0;
        const numopt::fit_result checked = numopt::fit(*p, nullptr, [&] { all++; });
        EXPECT_EQ(checked.W.hex, plain.W.hex);
        EXPECT_EQ(checked.counts.evaluations, plain.counts.evaluations);
        // 100000 points, a few MB of text: some tens of calls, none per point.
        EXPECT_GE(all, 40);
        EXPECT_LE(all, 200);
        for (int stop_at : {1, all / 2, all}) {
            int calls = 0, events = 0;
            EXPECT_THROW(numopt::fit(
                             *p, [&](const numopt::fit_event&) { events++; },
                             [&] {
                                 if (++calls == stop_at)
                                     throw std::runtime_error("enough");
                             }),
                         std::runtime_error);
            EXPECT_EQ(calls, stop_at);
            EXPECT_EQ(events, 0);
            EXPECT_EQ(numopt::fit(*p).W.hex, plain.W.hex);
        }
    }
}
