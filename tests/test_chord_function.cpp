// numopt chord on a function of L given as an expression: chordroot's cubic
// written out in its order of operations is chordroot's run, bit for bit,
// in every format and on other intervals; a bad function is refused before
// any computation; a fault names the operation of the expression; a run
// without --value has no V.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "records_csv.h"
#include "support.h"

namespace {

const std::string Pr_V_text = "--function=0.09375*L*L + (1.36125 - 0.825*L)";
const std::string V_text = "--value=1.36125*L - 0.4125*L*L + 0.03125*L*L*L";

// csv and json as their bytes (LF on every system); the text format as a
// text stream, its line ends read as "\n" on every system.
outcome numopt(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a.rfind("--format=", 0) == 0 && a != "--format=text")
            return run_program_bytes(NUMOPT_PATH, args);
    return run_program(NUMOPT_PATH, args);
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A function is no cubic: the cubic run's output as a function run writes
// it, the coefficients left out of its start record (csv: the cells C3 to
// P1 empty; json: no members; the text trace: no C3=... to P1=...).
std::string without_coefficients(const std::string& out)
{
    std::string r;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(at, end - at);
        at = end;
        if (line.rfind("start,", 0) == 0) {
            // Columns 16 to 20 of the chord's csv.
            std::vector<std::string> cells;
            std::size_t from = 0;
            for (;;) {
                std::size_t comma = line.find(',', from);
                if (comma == std::string::npos) {
                    cells.push_back(line.substr(from));
                    break;
                }
                cells.push_back(line.substr(from, comma - from));
                from = comma + 1;
            }
            for (std::size_t k = 16; k <= 20 && k < cells.size(); k++)
                cells[k].clear();
            line.clear();
            for (std::size_t k = 0; k < cells.size(); k++)
                line += (k ? "," : "") + cells[k];
        } else if (line.rfind("{\"event\":\"start\"", 0) == 0) {
            std::size_t c3 = line.find(",\"C3\":");
            if (c3 != std::string::npos)
                line = line.substr(0, c3) + "}\n";
        } else if (line.rfind("# start ", 0) == 0) {
            std::size_t c3 = line.find(" C3=");
            if (c3 != std::string::npos)
                line = line.substr(0, c3) + (line.find('\r') != std::string::npos ? "\r\n" : "\n");
        }
        r += line;
    }
    return r;
}

// The formats, with and without the trace.
const std::vector<std::vector<std::string>> formats = {
    {}, {"--trace"}, {"--format=csv"}, {"--format=csv", "--trace"}, {"--format=json"}, {"--format=json", "--trace"},
};

TEST(ChordFunction, TheCubicWrittenOutIsChordroot)
{
    const struct {
        std::vector<std::string> args;
        const char* golden;
    } cases[] = {
        {{}, "chordroot.out"},
        {{"--trace"}, "numopt_chord_trace.txt"},
        {{"--format=csv"}, "numopt_chord.csv"},
        {{"--trace", "--format=csv"}, "numopt_chord_trace.csv"},
        {{"--trace", "--format=json"}, "numopt_chord_trace.jsonl"},
    };
    for (const auto& c : cases) {
        outcome o = numopt(with({"chord", Pr_V_text, V_text}, c.args));
        const std::string golden = read_file(std::string(GOLDEN_DIR "/") + c.golden);
        ASSERT_NE(golden, "") << c.golden;
        EXPECT_EQ(o.out, without_coefficients(golden)) << c.golden;
        EXPECT_EQ(o.err, "") << c.golden;
        EXPECT_EQ(o.exit_code, 0) << c.golden;
    }
}

// Other intervals, tolerances, ends and limits: every way the chords stop,
// in every format, the same bytes and status as the cubic's run.
TEST(ChordFunction, TheCubicWrittenOutRunsAsTheCubicEverywhere)
{
    std::mt19937_64 g(2607);
    std::uniform_real_distribution<float> left(-3.0f, 2.19f), right(2.21f, 9.0f), exponent(-12.0f, -1.0f);
    const int runs = 30;
    int differ = 0, stops[8] = {};
    for (int i = 0; i < runs && differ == 0; i++) {
        char interval[64], tolerance[32];
        float l0 = left(g), l1 = i % 9 == 8 ? l0 + 0.5f : right(g);  // now and then no sign change
        std::snprintf(interval, sizeof interval, "--interval=%.9g,%.9g", l0, l1);
        std::snprintf(tolerance, sizeof tolerance, "--tolerance=%.3g", std::pow(10.0f, exponent(g)));
        std::vector<std::string> args = {interval, tolerance};
        if (i % 2)
            args.push_back("--fixed=right");
        if (i % 5 == 0)
            args.push_back("--max-chords=" + std::to_string(1 + g() % 6));
        const auto& format = formats[i % formats.size()];
        args = with(args, format);
        outcome cubic = numopt(with({"chord"}, args));
        outcome function = numopt(with({"chord", Pr_V_text, V_text}, args));
        std::string shown;
        for (const std::string& a : args)
            shown += " " + a;
        EXPECT_EQ(function.out, without_coefficients(cubic.out)) << shown;
        EXPECT_EQ(function.err, cubic.err) << shown;
        EXPECT_EQ(function.exit_code, cubic.exit_code) << shown;
        differ += function.out != without_coefficients(cubic.out) || function.err != cubic.err;
        if (cubic.exit_code >= 0 && cubic.exit_code < 8)
            stops[cubic.exit_code]++;
    }
    // The draw reaches the main ways of stopping.
    EXPECT_GT(stops[0], 0);
    EXPECT_GT(stops[6], 0);
    EXPECT_GT(stops[4] + stops[5] + stops[7], 0);
}

TEST(ChordFunction, BadFunctionsAreRefusedBeforeAnyComputation)
{
    const struct {
        std::vector<std::string> args;
        std::string err;  // the whole message, or its beginning where it ends with "at N: "
    } cases[] = {
        {{"--function=L*"}, "numopt chord: --function: 'L*' at 2: "},
        {{"--function=(L - 1"}, "numopt chord: --function: '(L - 1' at 6: "},
        {{"--function=x + 1"}, "numopt chord: --function: 'x + 1' at 0: "},
        {{"--function=sinh(L)"}, "numopt chord: --function: 'sinh(L)' at 0: "},
        {{"--function="}, "numopt chord: --function: '' at 0: "},
        {{"--function=L", "--value=L +* 2"}, "numopt chord: --value: 'L +* 2' at 3: "},
        {{"--function=L", "--cubic=1,2,3"}, "numopt chord: --cubic and --function are two problems: give one of them\n"},
        {{"--cubic=1,2,3", "--function=L"}, "numopt chord: --cubic and --function are two problems: give one of them\n"},
        {{"--value=L"}, "numopt chord: --value needs --function: the cubic's V is its own\n"},
        {{"--function=L", "--function=L"}, "numopt chord: --function is given twice\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = with({"chord"}, c.args);
        args.push_back("--format=csv");  // nothing at all on stdout, not even the header
        outcome o = numopt(args);
        const std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        if (c.err.size() > 2 && c.err.compare(c.err.size() - 2, 2, ": ") == 0) {
            EXPECT_EQ(o.err.substr(0, c.err.size()), c.err) << shown;
            // One line, with a reason after the place.
            EXPECT_GT(o.err.size(), c.err.size() + 1) << shown;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << shown;
        } else {
            EXPECT_EQ(o.err, c.err) << shown;
        }
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(o.exit_code, 2) << shown;
    }
}

// The fault's line names the expression's operation where the fault is
// inside it, and the chords' own operation where it is not.
TEST(ChordFunction, AFaultNamesTheOperationOfTheExpression)
{
    const struct {
        std::vector<std::string> args;
        std::string lead;        // the note up to the operation
        std::string expression;  // the text the note quotes, "" where the fault is not in an expression
        std::string ending;      // the note's last words
        const char* kind;
    } cases[] = {
        // 1/(L - 1) at L11 = 1 divides by zero inside Pr_V in the sign test.
        {{"--function=1/(L - 1)", "--interval=0,1"}, "numopt chord: the sign test at L10 = 0, L11 = 1: in --function, ",
         "'1/(L - 1)'", ": a division by zero", "Divide by 0"},
        // log(L) - 1 at L = -1: the logarithm's argument outside its domain.
        {{"--function=log(L) - 1", "--interval=-1,3"}, "numopt chord: the sign test at L10 = -1, L11 = 3: in --function, ",
         "'log(L) - 1'", "", "Domain"},
        // L - 1 on [1, 2]: Pr_V(L10) = 0 and the sign test's 0/0 is the
        // chords' own, after the expression returned.
        {{"--function=L - 1", "--interval=1,2"}, "numopt chord: the sign test at L10 = 1, L11 = 2: Pr_V(L10)/Pr_V(L11) is 0/0", "",
         "", "Domain"},
        // The chord from 0 to 5 of L - 2 falls on 2 exactly, where --value
        // divides by zero.
        {{"--function=L - 2", "--value=3 + 1/(L - 2)", "--interval=0,5"}, "numopt chord: V at L1 = 2: in --value, ",
         "'3 + 1/(L - 2)'", ": a division by zero", "Divide by 0"},
    };
    for (const auto& c : cases) {
        outcome o = numopt(with({"chord"}, c.args));
        const std::string shown = c.args[0];
        const std::string tail = std::string("\nFloating point error: ") + c.kind + ".\nAbnormal program termination\n";
        EXPECT_EQ(o.exit_code, 3) << shown;
        ASSERT_GT(o.err.size(), tail.size()) << shown << ": " << o.err;
        EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail) << shown;
        const std::string note = o.err.substr(0, o.err.size() - tail.size());
        EXPECT_EQ(note.find('\n'), std::string::npos) << note;
        EXPECT_EQ(note.substr(0, c.lead.size()), c.lead) << note;
        if (!c.expression.empty()) {
            EXPECT_NE(note.find(" of " + c.expression), std::string::npos) << note;
        } else {
            EXPECT_EQ(note.find("in --"), std::string::npos) << note;
        }
        if (!c.ending.empty()) {
            EXPECT_EQ(note.substr(note.size() - c.ending.size()), c.ending) << note;
        }
    }
}

// Without --value there is no V: no V(L1) line, no V in any record, one
// evaluation fewer; with it, V is the value's at the point found.
TEST(ChordFunction, VIsTheValuesOrNone)
{
    const std::vector<std::string> run = {"chord", "--function=L*L - 2", "--interval=0,2", "--tolerance=1e-6",
                                          "--fixed=right"};
    outcome text = numopt(run);
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_NE(text.out.find(" L1 = 1.414214e+00\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("V(L1)"), std::string::npos) << text.out;
    const std::string last = " L1 = 1.414214e+00\n";
    ASSERT_GE(text.out.size(), last.size());
    EXPECT_EQ(text.out.substr(text.out.size() - last.size()), last) << "the last line";

    outcome valued = numopt(with(run, {"--value=L*L*L"}));
    EXPECT_EQ(valued.out, text.out + " V(L1) = 2.828427e+00\n");

    std::vector<csv_record> without = csv_records(numopt(with(run, {"--format=csv", "--trace"})).out);
    std::vector<csv_record> with_V = csv_records(numopt(with(run, {"--format=csv", "--trace", "--value=L*L*L"})).out);
    ASSERT_FALSE(without.empty());
    ASSERT_EQ(without.size(), with_V.size());
    for (std::size_t k = 0; k < without.size(); k++) {
        const std::string& event = without[k].at("event");
        EXPECT_EQ(without[k].at("V"), "") << event;
        EXPECT_EQ(without[k].at("V_hex"), "") << event;
        const bool has_V = event == "end" || event == "summary";
        EXPECT_EQ(with_V[k].at("V").empty(), !has_V) << event;
        if (has_V) {
            EXPECT_EQ(std::stoull(with_V[k].at("evaluations")), std::stoull(without[k].at("evaluations")) + 1)
                << event;
        } else {
            EXPECT_EQ(with_V[k].at("evaluations"), without[k].at("evaluations")) << event;
        }
    }
    const std::string json = numopt(with(run, {"--format=json"})).out;
    EXPECT_EQ(json.find("\"V\""), std::string::npos) << json;
}

} // namespace
