// numopt's records: the trace beside the report lines, the csv and json of
// the default runs byte for byte the same on every system, their counts,
// and a fault's summary as the last record.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records_csv.h"
#include "support.h"

namespace {

outcome numopt(const std::vector<std::string>& args)
{
    return run_program_bytes(NUMOPT_PATH, args);
}

// With --trace the text holds the report lines of the run without it, in
// their order and byte for byte, and every other line is a trace line that
// starts with '#', which no report line does.
TEST(Records, TheTextTraceKeepsTheReportLines)
{
    const std::vector<std::vector<std::string>> runs = {
        {"fit"},
        {"fit", "--start=3,-0.2", "--step=0.05", "--max-evaluations=60"},
        {"chord"},
        {"chord", "--interval=3,6"},  // no sign change: the message is a report line
    };
    for (const auto& args : runs) {
        std::string name = args[0] + (args.size() > 1 ? " " + args[1] : "");
        outcome plain = run_program(NUMOPT_PATH, args);
        std::vector<std::string> traced_args = args;
        traced_args.push_back("--trace");
        outcome traced = run_program(NUMOPT_PATH, traced_args);
        std::string report;
        int trace_lines = 0;
        for (const std::string& line : lines_of(traced.out)) {
            ASSERT_FALSE(line.empty()) << name;
            if (line[0] == '#')
                trace_lines++;
            else
                report += line + "\n";
        }
        EXPECT_EQ(report, plain.out) << name;
        EXPECT_GT(trace_lines, 2) << name;
        for (const std::string& line : lines_of(plain.out))
            EXPECT_NE(line[0], '#') << name;
        EXPECT_EQ(traced.err, plain.err) << name;
        EXPECT_EQ(traced.exit_code, plain.exit_code) << name;
    }
}

// The same bytes on every system: line ends LF, values exact.
struct golden_case {
    std::vector<std::string> args;
    const char* file;
};

class RecordsGolden : public testing::TestWithParam<golden_case> {};

TEST_P(RecordsGolden, AreTheSameBytesEverywhere)
{
    const golden_case& c = GetParam();
    outcome o = numopt(c.args);
    EXPECT_EQ(o.out, read_file(std::string(GOLDEN_DIR "/") + c.file));
    EXPECT_EQ(o.out.find('\r'), std::string::npos);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(DefaultRuns, RecordsGolden,
                         testing::Values(golden_case{{"fit", "--trace", "--format=csv"}, "numopt_fit_trace.csv"},
                                         golden_case{{"fit", "--trace", "--format=json"}, "numopt_fit_trace.jsonl"},
                                         golden_case{{"fit", "--format=json"}, "numopt_fit.jsonl"},
                                         golden_case{{"fit", "--format=csv", "--grid=5"}, "numopt_fit_grid5.csv"},
                                         golden_case{{"chord", "--trace", "--format=csv"}, "numopt_chord_trace.csv"},
                                         golden_case{{"chord", "--trace", "--format", "json"},
                                                     "numopt_chord_trace.jsonl"},
                                         golden_case{{"chord", "--format=csv"}, "numopt_chord.csv"}));

// fitab's model given as an expression is the built-in one to the bit:
// every record, trace line and report line of the default runs.
const char* const fitab_model = "--model=sin(a*x^2)/(1+b*x)";

INSTANTIATE_TEST_SUITE_P(
    TheBuiltInModelAsAnExpression, RecordsGolden,
    testing::Values(golden_case{{"fit", fitab_model, "--trace", "--format=csv"}, "numopt_fit_trace.csv"},
                    golden_case{{"fit", "--trace", "--format=json", fitab_model}, "numopt_fit_trace.jsonl"},
                    golden_case{{"fit", "--format=json", "--params=a,b", fitab_model}, "numopt_fit.jsonl"},
                    golden_case{{"fit", "--format=csv", fitab_model, "--grid=5"}, "numopt_fit_grid5.csv"}));

// The text trace whole: every trace line's columns, names and values in
// their order between the report lines, as the system's text (CR LF on
// Windows, read back as LF here).
TEST(Records, TheTextTracesOfTheDefaultRuns)
{
    const golden_case cases[] = {{{"fit", "--trace"}, "numopt_fit_trace.txt"},
                                 {{"fit", "--trace", fitab_model}, "numopt_fit_trace.txt"},
                                 {{"fit", fitab_model}, "fitab.out"},
                                 {{"chord", "--trace"}, "numopt_chord_trace.txt"}};
    for (const golden_case& c : cases) {
        outcome o = run_program(NUMOPT_PATH, c.args);
        EXPECT_EQ(o.out, read_file(std::string(GOLDEN_DIR "/") + c.file)) << c.file;
        EXPECT_EQ(o.err, "") << c.file;
        EXPECT_EQ(o.exit_code, 0) << c.file;
    }
}

std::map<std::string, int> kinds_of(const std::vector<csv_record>& records)
{
    std::map<std::string, int> kinds;
    for (const csv_record& r : records)
        kinds[r.at("event")]++;
    return kinds;
}

// The default fit: 15 passes of four probes and a direction each, 14
// accepted steps, 7 halvings, and a trial for each step plus the one that
// ends each pass; the summary's counts are those of the records.
TEST(Records, TheDefaultFitCountsItsEvents)
{
    std::vector<csv_record> records = csv_records(numopt({"fit", "--trace", "--format=csv"}).out);
    ASSERT_FALSE(records.empty());
    std::map<std::string, int> kinds = kinds_of(records);
    EXPECT_EQ(kinds["start"], 1);
    EXPECT_EQ(kinds["data"], 4);
    EXPECT_EQ(kinds["probe"], 4 * 15);
    EXPECT_EQ(kinds["directions"], 15);
    EXPECT_EQ(kinds["trial"], 14 + 15);
    EXPECT_EQ(kinds["step"], 14);
    EXPECT_EQ(kinds["halving"], 7);
    EXPECT_EQ(kinds["end"], 1);
    EXPECT_EQ(kinds["summary"], 1);
    const csv_record& summary = records.back();
    EXPECT_EQ(summary.at("event"), "summary");
    EXPECT_EQ(summary.at("stop"), "tolerance");
    EXPECT_EQ(summary.at("passes"), "15");
    EXPECT_EQ(summary.at("steps"), "14");
    EXPECT_EQ(summary.at("halvings"), "7");
    // W twice per probe and per trial, once per step and at the end.
    EXPECT_EQ(summary.at("evaluations"), std::to_string(2 * 60 + 2 * 29 + 14 + 1));
    const csv_record& end = records[records.size() - 2];
    for (const char* column : {"a", "b", "W", "W_hex", "evaluations"})
        EXPECT_EQ(summary.at(column), end.at(column)) << column;

    // Without --trace: the report events only, with the same values.
    std::vector<csv_record> plain = csv_records(numopt({"fit", "--format=csv"}).out);
    std::vector<csv_record> reported;
    for (const csv_record& r : records)
        if (r.at("event") != "probe" && r.at("event") != "directions" && r.at("event") != "trial" &&
            r.at("event") != "halving")
            reported.push_back(r);
    EXPECT_EQ(plain, reported);
}

// Every parameter by its name: a column each in --params order where the
// point is, a direction each, the probes of each in turn (up, then down)
// moving that column alone, and the final values in the summary as the
// report lines give them.
TEST(Records, EachParameterHasItsName)
{
    const std::vector<std::string> run = {"fit", "--params=amp,rate,c", "--model=amp*exp(-rate*x)+c",
                                          "--start=1,1,0", "--step=0.25", "--tolerance=0.01"};
    std::vector<std::string> traced = run;
    traced.insert(traced.end(), {"--trace", "--format=csv", "--grid=3"});
    outcome o = numopt(traced);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    const std::vector<std::string> header = fields_of(lines_of(o.out)[0]);
    auto column = [&](const std::string& name) {
        return std::find(header.begin(), header.end(), name) - header.begin();
    };
    const std::vector<std::string> names = {"amp", "rate", "c"};
    for (std::size_t k = 0; k < names.size(); k++) {
        EXPECT_EQ(column(names[k]), column("direction") + 1 + static_cast<long>(k)) << names[k];
        EXPECT_EQ(column("napr_" + names[k]), column("accepted") + 1 + static_cast<long>(k)) << names[k];
    }
    for (const char* gone : {"a", "b", "napr_a", "napr_b"})
        EXPECT_EQ(column(gone), static_cast<long>(header.size())) << gone;

    std::vector<csv_record> records = csv_records(o.out);
    csv_record current = records[0];  // the start
    std::size_t probes = 0;
    for (const csv_record& r : records) {
        const std::string& event = r.at("event");
        if (event == "step")
            current = r;
        if (event == "directions") {
            for (const std::string& n : names)
                EXPECT_NE(r.at("napr_" + n), "") << n;
        }
        if (event != "probe")
            continue;
        const std::string& probed = names[probes / 2 % 3];
        EXPECT_EQ(r.at("parameter"), probed) << "probe " << probes;
        EXPECT_EQ(r.at("direction"), probes % 2 ? "-1" : "1") << "probe " << probes;
        for (const std::string& n : names) {
            if (n == probed) {
                EXPECT_NE(r.at(n), current.at(n)) << "probe " << probes << " of " << n;
            } else {
                EXPECT_EQ(r.at(n), current.at(n)) << "probe " << probes << " of " << probed << ", " << n;
            }
        }
        probes++;
    }
    EXPECT_GT(probes, 6u * 3);

    const csv_record& summary = records.back();
    // The grid over the first two, the third held at its final value.
    std::set<std::string> amps, rates;
    int grid = 0;
    for (const csv_record& r : records) {
        if (r.at("event") != "grid")
            continue;
        grid++;
        amps.insert(r.at("amp"));
        rates.insert(r.at("rate"));
        EXPECT_EQ(r.at("c"), summary.at("c")) << "grid point " << grid;
    }
    EXPECT_EQ(grid, 9);
    EXPECT_EQ(amps.size(), 3u);
    EXPECT_EQ(rates.size(), 3u);

    const std::vector<std::string> report = lines_of(run_program(NUMOPT_PATH, run).out);
    ASSERT_GE(report.size(), 4u);
    for (std::size_t k = 0; k < names.size(); k++) {
        char line[64];
        std::snprintf(line, sizeof line, " %s = %e", names[k].c_str(), std::stod(summary.at(names[k])));
        EXPECT_EQ(report[report.size() - 4 + k], line);
    }
}

TEST(Records, TheDefaultChordRunCountsItsEvents)
{
    std::vector<csv_record> records = csv_records(numopt({"chord", "--trace", "--format=csv"}).out);
    ASSERT_FALSE(records.empty());
    std::map<std::string, int> kinds = kinds_of(records);
    EXPECT_EQ(kinds["sign_test"], 1);
    EXPECT_EQ(kinds["chord"], 9);
    const csv_record& summary = records.back();
    EXPECT_EQ(summary.at("stop"), "tolerance");
    EXPECT_EQ(summary.at("chords"), "9");
    // Pr_V at both ends, once per chord and once more for the stop; V once.
    EXPECT_EQ(summary.at("evaluations"), "13");
    // Each chord's moving end is the point of the one before.
    std::string previous = "6";
    for (const csv_record& r : records)
        if (r.at("event") == "chord") {
            EXPECT_EQ(r.at("L11"), previous) << r.at("chords");
            previous = r.at("L12");
        }
}

// Every way a run stops is named in the summary, the last record, with
// whether it succeeded and its message: for a run that did not, the line
// on standard error after the program's name.
TEST(Records, TheSummaryNamesTheStop)
{
    const struct {
        std::vector<std::string> args;
        const char* stop;
        int status;
        const char* message;  // for a success; otherwise that of standard error
    } cases[] = {
        {{"fit"}, "tolerance", 0, "the step length fell below the tolerance"},
        {{"fit", "--max-evaluations=50"}, "limit", 4, nullptr},
        {{"fit", "--start=1e30,1e30", "--step=1"}, "stall", 5, nullptr},
        {{"chord"}, "tolerance", 0, "|Pr_V| at the point found is within the tolerance"},
        {{"chord", "--max-chords=3"}, "limit", 4, nullptr},
        {{"chord", "--interval=3,6"}, "no_sign_change", 6, nullptr},
        {{"chord", "--tolerance=1e-30"}, "stall", 5, nullptr},
        {{"chord", "--fixed=right"}, "left_interval", 7, nullptr},
    };
    for (const auto& c : cases)
        for (const char* format : {"--format=csv", "--format=json", "--trace"}) {
            std::vector<std::string> args = c.args;
            args.push_back(format);
            outcome o = numopt(args);
            std::vector<std::string> lines = lines_of(o.out);
            ASSERT_FALSE(lines.empty()) << c.args[1 % c.args.size()];
            std::string last = lines.back();
            std::string what = (c.args.size() > 1 ? c.args[1] : c.args[0]) + " " + format;
            const bool success = c.status == 0;
            std::string message;
            if (success) {
                message = c.message;
                EXPECT_EQ(o.err, "") << what;
            } else {
                std::string name = "numopt " + c.args[0] + ": ";
                ASSERT_EQ(o.err.rfind(name, 0), 0u) << what << ": " << o.err;
                ASSERT_EQ(o.err.back(), '\n') << what;
                message = o.err.substr(name.size(), o.err.size() - name.size() - 1);
            }
            std::string flag = success ? "true" : "false";
            const std::string f = format;
            if (f == "--format=csv") {
                csv_record summary = csv_records(o.out).back();
                EXPECT_EQ(summary.at("event"), "summary") << what;
                EXPECT_EQ(summary.at("stop"), c.stop) << what;
                EXPECT_EQ(summary.at("success"), flag) << what;
                EXPECT_EQ(summary.at("message"), message) << what;
            } else if (f == "--format=json") {
                EXPECT_EQ(last.rfind("{\"event\":\"summary\"", 0), 0u) << what;
                EXPECT_NE(last.find(std::string("\"stop\":\"") + c.stop + "\""), std::string::npos) << what;
                std::string end = "\"success\":" + flag + ",\"message\":\"" + message + "\"}";
                EXPECT_EQ(last.substr(last.size() - std::min(last.size(), end.size())), end) << what;
            } else {
                EXPECT_EQ(last.rfind("# summary ", 0), 0u) << what;
                if (!last.empty() && last.back() == '\r')
                    last.pop_back();  // the text keeps the system's line end
                std::string end = std::string(" stop=") + c.stop + " success=" + flag + " message=" + message;
                EXPECT_EQ(last.substr(last.size() - std::min(last.size(), end.size())), end) << what;
            }
            EXPECT_EQ(o.exit_code, c.status) << what;
        }
}

// The limit on evaluations is tested before each pass and before each
// stepping test, and a limit met exactly there stops the run at once.  The
// default fit's fifth step ends at 23 evaluations; the trial after it, the
// first pass, at 25; the second pass's probes at 33.  The end adds one.
TEST(Records, TheLimitOnEvaluationsAtItsBoundaries)
{
    const struct {
        const char* limit;
        const char* passes;
        const char* evaluations;
        const char* shows;
    } cases[] = {
        {"23", "1", "24", "met after a step: no trial"},
        {"24", "1", "26", "passed inside the trial: the pass ends, no second pass"},
        {"25", "1", "26", "met at the end of the pass: no second pass"},
        {"26", "2", "34", "one more: the second pass's probes, then no trial"},
    };
    for (const auto& c : cases) {
        outcome o = numopt({"fit", "--format=csv", std::string("--max-evaluations=") + c.limit});
        std::vector<csv_record> records = csv_records(o.out);
        ASSERT_FALSE(records.empty()) << c.limit;
        const csv_record& summary = records.back();
        EXPECT_EQ(summary.at("stop"), "limit") << c.shows;
        EXPECT_EQ(summary.at("passes"), c.passes) << c.shows;
        EXPECT_EQ(summary.at("steps"), "5") << c.shows;
        EXPECT_EQ(summary.at("evaluations"), c.evaluations) << c.shows;
        EXPECT_EQ(o.exit_code, 4) << c.shows;
    }
}

// The summary's counts are those of what the run evaluated: Pr_V at both
// ends for the sign test, at the moving end for each stop test, at a stall
// point that is not the moving end, and V at the point reached.  Through a
// fault they are those of the evaluations made before it.
TEST(Records, TheSummaryCountsWhatTheRunEvaluated)
{
    const struct {
        std::vector<std::string> args;
        const char* stop;
        const char* chords;
        const char* evaluations;
        const char* shows;
    } cases[] = {
        {{"chord"}, "tolerance", "9", "13", "2 + 10 stop tests + V"},
        {{"chord", "--max-chords=3"}, "limit", "3", "7", "2 + 4 stop tests, the last meeting the limit, + V"},
        {{"chord", "--interval=3,6"}, "no_sign_change", "0", "2", "the sign test alone"},
        {{"chord", "--tolerance=1e-12"}, "stall", "19", "22", "2 + 19 stop tests + V: the point did not move"},
        {{"chord", "--cubic=1,0,-6", "--interval=0,3", "--tolerance=1e-6"}, "stall", "2", "6",
         "2 + 2 stop tests + Pr_V at the repeated point + V"},
        {{"chord", "--interval=0,4", "--cubic=-1.107,0.51,1.791", "--tolerance=1e-4"}, "left_interval", "2", "4",
         "2 + 2 stop tests, nothing at the point outside"},
        {{"chord", "--interval=0,4", "--cubic=1,-3,-12"}, "fault", "1", "4",
         "2 + 2 stop tests, the second before the chord that divides by 0"},
        {{"chord", "--interval=0,1", "--cubic=0,-0.5,1"}, "fault", "0", "2", "the sign test's two, then 1 / 0"},
        {{"chord", "--function=0.09375*L*L + (1.36125 - 0.825*L)"}, "tolerance", "9", "12",
         "a function without --value: 2 + 10 stop tests, no V"},
        {{"chord", "--function=L*L - 3", "--value=L*L*L", "--interval=0,3", "--tolerance=1e-6"}, "stall", "2", "6",
         "a function with --value: 2 + 2 stop tests + Pr_V at the repeated point + V"},
    };
    for (const auto& c : cases)
        for (const char* format : {"--format=csv", "--trace"}) {
            std::vector<std::string> args = c.args;
            args.push_back("--format=csv");
            if (format[2] == 't')
                args.push_back(format);
            std::vector<csv_record> records = csv_records(numopt(args).out);
            ASSERT_FALSE(records.empty()) << c.shows;
            const csv_record& summary = records.back();
            EXPECT_EQ(summary.at("event"), "summary") << c.shows;
            EXPECT_EQ(summary.at("stop"), c.stop) << c.shows;
            EXPECT_EQ(summary.at("chords"), c.chords) << c.shows << " " << format;
            EXPECT_EQ(summary.at("evaluations"), c.evaluations) << c.shows << " " << format;
        }
}

// A point outside the interval is no result: its record is its own, with
// the chord's ends and the point, and no Pr_V or V there.
TEST(Records, APointOutsideTheIntervalHasItsOwnRecord)
{
    std::vector<csv_record> records =
        csv_records(numopt({"chord", "--fixed=right", "--trace", "--format=csv"}).out);
    ASSERT_GE(records.size(), 3u);
    std::map<std::string, int> kinds = kinds_of(records);
    EXPECT_EQ(kinds["end"], 0);
    EXPECT_EQ(kinds["left_interval"], 1);
    EXPECT_EQ(kinds["chord"], 2);
    const csv_record& left = records[records.size() - 2];
    const csv_record& last_chord = records[records.size() - 3];
    EXPECT_EQ(left.at("event"), "left_interval");
    EXPECT_EQ(left.at("L10"), "6") << "the fixed end";
    EXPECT_EQ(left.at("L11"), last_chord.at("L11")) << "the moving end, the last point inside";
    EXPECT_EQ(left.at("L12"), "6.9556885");
    EXPECT_EQ(left.at("L12"), last_chord.at("L12"));
    for (const char* none : {"Pr_V_L11", "V"}) {
        EXPECT_EQ(left.at(none), "") << none;
        EXPECT_EQ(records.back().at(none), "") << none;
    }
    EXPECT_EQ(records.back().at("L12"), "6.9556885");
    EXPECT_EQ(records.back().at("stop"), "left_interval");
}

// A fault ends the run with its two lines and status 3, and in every format
// with records its summary is the last line on standard output, whole,
// after every record written before it.
TEST(Records, AFaultWritesItsSummaryLast)
{
    // b = -0.5 at x = 2 makes 1 + b x zero: the first probe divides by it.
    temp_file pole("records-pole.txt", "0.5 0.3\n2 1\n");
    temp_file one("records-one.txt", "1 0.5\n");
    const struct {
        std::vector<std::string> args;
        const char* kind;
        const char* line;
        const char* note;  // the line before the fault's own, and the summary's message
    } cases[] = {
        {{"fit", "--start=2,-0.5", "--data=" + pole.name}, "divide", "Divide by 0.",
         "W at a = 2.1, b = -0.5, data point 2 (line 2: x = 2, y = 1): 1 + b*x is 0, the divisor of sin(a*x^2)"},
        // No pass (d0 < E), so the box is the start with a margin of d0 each
        // way: the grid's last row has b = -1, the pole of x = 1.
        {{"fit", "--start=2,-1.5", "--step=0.5", "--tolerance=1", "--grid=3", "--data=" + one.name}, "divide",
         "Divide by 0.",
         "W at a = 1.5, b = -1, data point 1 (line 1: x = 1, y = 0.5): 1 + b*x is 0, the divisor of sin(a*x^2)"},
        // Pr_V = 1 - L is zero at the right end: the sign test divides by it.
        {{"chord", "--interval=0,1", "--cubic=0,-0.5,1"}, "divide", "Divide by 0.",
         "the sign test at L10 = 0, L11 = 1: Pr_V(L11) is 0, the divisor of Pr_V(L10)/Pr_V(L11)"},
        // Pr_V = L - 1 is zero at the left end: the sign test's 0 / |0|.
        {{"chord", "--interval=1,2", "--cubic=0,0.5,-1"}, "domain", "Domain.",
         "the sign test at L10 = 1, L11 = 2: Pr_V(L10)/Pr_V(L11) is 0/0, or Pr_V is 0 at L10 and the quotient's "
         "sign is 0/0, or a value is not a number"},
        // Pr_V = 3 (L^2 - 2 L - 4) is -12 at 0 and 12 at 4: the first chord
        // falls at 2, where Pr_V is -12 again, and the second divides by 0.
        {{"chord", "--interval=0,4", "--cubic=1,-3,-12"}, "divide", "Divide by 0.",
         "chord 2 from L10 = 0, L11 = 2: Pr_V(L11) - Pr_V(L10) is 0, the divisor of the chord's slope"},
    };
    for (const auto& c : cases)
        for (const char* format : {"--format=csv", "--format=json", "--trace"}) {
            std::vector<std::string> args = c.args;
            args.push_back(format);
            outcome o = numopt(args);
            std::string what = c.args[0] + " " + c.args[1] + " " + format;
            EXPECT_EQ(o.exit_code, 3) << what;
            std::vector<std::string> lines = lines_of(o.out);
            ASSERT_GE(lines.size(), 2u) << what;
            EXPECT_EQ(o.out.back(), '\n') << what;
            std::string last = lines.back();
            const std::string note = c.note;
            if (format[2] == 't') {
                EXPECT_EQ(last.rfind("# summary ", 0), 0u) << what << ": " << last;
                EXPECT_NE(last.find(" stop=fault fault="), std::string::npos) << what << ": " << last;
                EXPECT_NE(last.find(" success=false message=" + note), std::string::npos) << what << ": " << last;
            } else if (format[9] == 'c') {
                csv_record summary = csv_records(o.out).back();
                EXPECT_EQ(summary.at("event"), "summary") << what;
                EXPECT_EQ(summary.at("stop"), "fault") << what;
                EXPECT_EQ(summary.at("success"), "false") << what;
                EXPECT_EQ(summary.at("message"), note) << what;
            } else {
                EXPECT_EQ(last.rfind("{\"event\":\"summary\"", 0), 0u) << what << ": " << last;
                EXPECT_NE(last.find("\"stop\":\"fault\""), std::string::npos) << what << ": " << last;
                std::string end = "\"success\":false,\"message\":\"" + note + "\"}";
                EXPECT_EQ(last.substr(last.size() - std::min(last.size(), end.size())), end) << what;
            }
            EXPECT_NE(last.find(c.kind), std::string::npos) << what << ": " << last;
            EXPECT_EQ(o.out.find("summary"), o.out.rfind("summary")) << what;
            if (c.args.size() > 4 && c.args[4] == "--grid=3" && format[2] != 't') {
                EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n') - (format[9] == 'c'), 1 + 1 + 1 + 6 + 1)
                    << what << ": start, data, end, two rows of the grid, the fault's summary";
            }
            EXPECT_EQ(o.err, "numopt " + c.args[0] + ": " + note + "\nFloating point error: " + c.line +
                                 "\nAbnormal program termination\n")
                << what;
        }
}

// The grid's records: N x N points in rows of b, a running fastest, over
// a box that holds every point the search visited.
TEST(Records, TheGridCoversTheSearch)
{
    std::vector<csv_record> records = csv_records(numopt({"fit", "--trace", "--format=csv", "--grid=7"}).out);
    double a_low = 1e9, a_high = -1e9, b_low = 1e9, b_high = -1e9;
    double ga_low = 1e9, ga_high = -1e9, gb_low = 1e9, gb_high = -1e9;
    int grid = 0;
    for (const csv_record& r : records) {
        const std::string& e = r.at("event");
        if (e == "probe" || e == "trial" || e == "step") {
            double a = std::stod(r.at("a")), b = std::stod(r.at("b"));
            a_low = std::min(a_low, a), a_high = std::max(a_high, a);
            b_low = std::min(b_low, b), b_high = std::max(b_high, b);
        } else if (e == "grid") {
            EXPECT_EQ(r.at("i"), std::to_string(grid % 7));
            EXPECT_EQ(r.at("j"), std::to_string(grid / 7));
            double a = std::stod(r.at("a")), b = std::stod(r.at("b"));
            ga_low = std::min(ga_low, a), ga_high = std::max(ga_high, a);
            gb_low = std::min(gb_low, b), gb_high = std::max(gb_high, b);
            grid++;
        }
    }
    EXPECT_EQ(grid, 49);
    EXPECT_LT(ga_low, a_low);
    EXPECT_GT(ga_high, a_high);
    EXPECT_LT(gb_low, b_low);
    EXPECT_GT(gb_high, b_high);
    EXPECT_EQ(records.back().at("event"), "summary");
}

} // namespace
