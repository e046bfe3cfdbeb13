// numopt as the user runs it: the defaults are fitab's and chordroot's runs,
// the same problem given as input reproduces them, bad input is refused
// before any computation, and every way of stopping has its message and
// status.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "numopt/data.h"
#include "numopt/options.h"
#include "support.h"

namespace {

const std::string fitab_out = read_file(GOLDEN_DIR "/fitab.out");
const std::string chordroot_out = read_file(GOLDEN_DIR "/chordroot.out");
const std::string empty_out;

outcome numopt(const std::vector<std::string>& args, const std::string& in = "")
{
    return run_program(NUMOPT_PATH, args, in.empty() ? input::null : input::text, in);
}

const char builtin_points[] = "0.2 0.4\n0.4 1\n0.7 1\n0.9 0.8\n";

TEST(Numopt, DefaultsAreTheBuiltInRuns)
{
    struct {
        std::vector<std::string> args;
        const std::string& out;
    } cases[] = {{{"fit"}, fitab_out}, {{"chord"}, chordroot_out}};
    for (const auto& c : cases) {
        outcome o = numopt(c.args);
        EXPECT_EQ(o.out, c.out) << c.args[0];
        EXPECT_EQ(o.err, "") << c.args[0];
        EXPECT_EQ(o.exit_code, 0) << c.args[0];
    }
}

TEST(Numopt, TheBuiltInProblemGivenAsInputReproducesTheRuns)
{
    temp_file plain("numopt-points.txt", builtin_points);
    temp_file dressed("numopt-dressed.txt",
                      "# fitab's points\r\nx, y\r\n\r\n 0.2 , 0.4 \r\n4e-1\t1.0 # the second\r\n"
                      "0.70\t1\r\n0.9,0.80");
    temp_file hex("numopt-hex.txt", "0.2 0x1.999999999999ap-2\n0.4 0x1p0\n0.7 1\n0.9 0.8\n");
    const struct {
        std::vector<std::string> args;
        std::string in;
        const std::string& out;
        const char* shows;
    } cases[] = {
        {{"fit", "--data", plain.name}, "", fitab_out, "the four points as a file"},
        {{"fit", "--data=" + dressed.name}, "", fitab_out, "header, comments, commas, CR LF, other spellings"},
        {{"fit", "--data=" + hex.name}, "", fitab_out, "y in hex, exactly the doubles nearest 0.4 and 1"},
        {{"fit", "--data=-"}, builtin_points, fitab_out, "the points on standard input"},
        {{"fit", "--start=2.1,-0.4", "--step", "0.1", "--tolerance=1e-3", "--max-evaluations=191"}, "", fitab_out,
         "the defaults given; the last stepping test begins after 190 evaluations"},
        {{"chord", "--cubic=0.03125,-0.4125,1.36125"}, "", chordroot_out, "the cubic given"},
        {{"chord", "--interval", "0,6", "--tolerance", "0.001", "--cubic", "0x1p-5,-0.4125,1.36125", "--max-chords=9",
          "--fixed=left", "--"},
         "", chordroot_out, "every option given, C3 in hex, exactly the chords needed"},
    };
    for (const auto& c : cases) {
        outcome o = numopt(c.args, c.in);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, "") << c.shows;
        EXPECT_EQ(o.exit_code, 0) << c.shows;
    }
}

// Standard input is read as the bytes it holds, as a data file is: CR LF
// line ends are the parser's to take, and a Ctrl-Z byte is a byte of its
// line, not the end of the input (which would drop the points after it).
TEST(Numopt, StandardInputIsReadAsItsBytes)
{
    const struct {
        std::string in;
        const std::string& out;
        const char* err;
        int status;
        const char* shows;
    } cases[] = {
        {"0.2 0.4\r\n0.4 1\r\n0.7 1\r\n0.9 0.8\r\n", fitab_out, "", 0, "CR LF line ends"},
        {"0.2 0.4\n\x1a" "0.4 1\n0.7 1\n0.9 0.8\n", empty_out, "numopt fit: -:2: x '\\x1a0.4' is not a number\n", 2,
         "a Ctrl-Z byte inside the data"},
    };
    for (const auto& c : cases) {
        outcome o = numopt({"fit", "--data=-"}, c.in);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, c.err) << c.shows;
        EXPECT_EQ(o.exit_code, c.status) << c.shows;
    }
}

struct bad_case {
    std::vector<std::string> args;
    std::string err;
};

TEST(Numopt, BadInputIsRefusedBeforeAnyComputation)
{
    temp_file three("numopt-three.txt", "0.2 0.4\n0.4 1 7\n");
    temp_file one("numopt-one.txt", "x y\n0.2\n");
    temp_file word("numopt-word.txt", "0.2 0.4\n\n0.4 one\n");
    temp_file empty("numopt-empty.txt", "# nothing\n\nx y\n");
    temp_file big("numopt-big.txt", "1e200 1\n");
    temp_file nul("numopt-nul.txt", std::string("0.2 0.4\n0.4 1\0\n", 15));
    // More significant digits than are kept: its square, or 3 C3 and 2 C2,
    // would be the product of the number cut short.
    const std::string long_digits = "0." + std::string(1101, '3');
    temp_file long_x("numopt-long.txt", long_digits + " 1\n");
    const std::string shown = "0." + std::string(58, '3') + "...";  // a message shows 60 bytes of a value
    const bad_case cases[] = {
        {{"fit", "--step=abc"}, "numopt fit: --step: 'abc' is not a number\n"},
        {{"fit", "--step", "1.5x"}, "numopt fit: --step: '1.5x' has characters after the number\n"},
        {{"fit", "--step="}, "numopt fit: --step: '' is empty\n"},
        {{"fit", "--step=nan"}, "numopt fit: --step: 'nan' is not finite\n"},
        {{"fit", "--tolerance=-inf"}, "numopt fit: --tolerance: '-inf' is not finite\n"},
        {{"fit", "--step=3.5e38"}, "numopt fit: --step: '3.5e38' is out of range for single precision\n"},
        {{"fit", "--step=0"}, "numopt fit: --step: '0' is not positive\n"},
        {{"fit", "--step=-0.1"}, "numopt fit: --step: '-0.1' is not positive\n"},
        {{"fit", "--tolerance=1e-50"}, "numopt fit: --tolerance: '1e-50' is not positive\n"},
        {{"fit", "--start=1"}, "numopt fit: --start: '1' is not 2 values A,B\n"},
        {{"fit", "--start=1,2,3"}, "numopt fit: --start: '1,2,3' is not 2 values A,B\n"},
        {{"fit", "--start=1,x"}, "numopt fit: --start: '1,x': 'x' is not a number\n"},
        {{"fit", "--start"}, "numopt fit: --start needs a value\n"},
        {{"fit", "--trace=yes"}, "numopt fit: --trace takes no value\n"},
        {{"fit", "--step=1", "--step=2"}, "numopt fit: --step is given twice\n"},
        {{"fit", "--interval=0,1"}, "numopt fit: unknown option '--interval' (the options are in numopt fit --help)\n"},
        {{"fit", "-x"}, "numopt fit: unknown option '-x' (the options are in numopt fit --help)\n"},
        {{"fit", "points.txt"}, "numopt fit: unexpected argument 'points.txt' (the options are in numopt fit --help)\n"},
        {{"fit", "--", "--step=1"}, "numopt fit: unexpected argument '--step=1' (the options are in numopt fit --help)\n"},
        {{"fit", "--max-evaluations=0"}, "numopt fit: --max-evaluations: '0' is not a whole number from 1 to 9223372036854775807\n"},
        {{"fit", "--max-evaluations=1e6"}, "numopt fit: --max-evaluations: '1e6' is not a whole number from 1 to 9223372036854775807\n"},
        {{"fit", "--format=xml"}, "numopt fit: --format: 'xml' is not one of text, csv, json\n"},
        {{"fit", "--grid=1"}, "numopt fit: --grid: '1' is not a whole number from 2 to 1000\n"},
        {{"fit", "--data=numopt-missing.txt"}, "numopt fit: numopt-missing.txt: cannot open: No such file or directory\n"},
        {{"fit", "--data=."}, "numopt fit: .: is a directory\n"},
        {{"fit", "--data=" + three.name}, "numopt fit: numopt-three.txt:2: 3 fields, not 2 (x and y)\n"},
        {{"fit", "--data=" + one.name}, "numopt fit: numopt-one.txt:2: 1 field, not 2 (x and y)\n"},
        {{"fit", "--data=" + word.name}, "numopt fit: numopt-word.txt:3: y 'one' is not a number\n"},
        {{"fit", "--data=" + empty.name}, "numopt fit: numopt-empty.txt: no data points\n"},
        {{"fit", "--data=" + big.name}, "numopt fit: numopt-big.txt:1: the square of x '1e200' is out of range for double precision\n"},
        {{"fit", "--data=" + nul.name}, "numopt fit: numopt-nul.txt:2: holds a NUL byte: not a text line\n"},
        {{"fit", "--data=" + long_x.name}, "numopt fit: numopt-long.txt:1: x '" + shown + "' has too many digits for its exact square\n"},
        {{"chord", "--cubic=" + long_digits + ",1,1"}, "numopt chord: --cubic: '" + shown + "': '" + shown + "' has too many digits for the exact 3*C3\n"},
        {{"chord", "--cubic=1," + long_digits + ",1"}, "numopt chord: --cubic: '1," + shown.substr(0, 58) + "...': '" + shown + "' has too many digits for the exact 2*C2\n"},
        {{"chord", "--interval=6,0"}, "numopt chord: --interval: '6,0': L0 is not below L1 in single precision\n"},
        {{"chord", "--interval=1,1.00000001"}, "numopt chord: --interval: '1,1.00000001': L0 is not below L1 in single precision\n"},
        {{"chord", "--cubic=1,2"}, "numopt chord: --cubic: '1,2' is not 3 values C3,C2,C1\n"},
        {{"chord", "--cubic=1,2,1e309"}, "numopt chord: --cubic: '1,2,1e309': '1e309' is out of range for double precision\n"},
        {{"chord", "--cubic=1e308,1,1"}, "numopt chord: --cubic: '1e308,1,1': 3*C3 is out of range for double precision\n"},
        {{"chord", "--cubic=1,1e308,1"}, "numopt chord: --cubic: '1,1e308,1': 2*C2 is out of range for double precision\n"},
        {{"chord", "--step=1"}, "numopt chord: unknown option '--step' (the options are in numopt chord --help)\n"},
        {{"chord", "--max-chords=-1"}, "numopt chord: --max-chords: '-1' is not a whole number from 1 to 9223372036854775807\n"},
        {{"chord", "--fixed=middle"}, "numopt chord: --fixed: 'middle' is not one of left, right\n"},
        {{"chord", "--fixed="}, "numopt chord: --fixed: '' is not one of left, right\n"},
        {{"fit", "--fixed=left"}, "numopt fit: unknown option '--fixed' (the options are in numopt fit --help)\n"},
        // The sign test would divide 0 by 0: a fault the input alone makes certain.
        {{"chord", "--cubic=0,0,0"}, "numopt chord: --cubic: '0,0,0': Pr_V is zero everywhere: there is no sign change to find\n"},
        {{"chord", "--cubic=-0,0x0p0,0e99"}, "numopt chord: --cubic: '-0,0x0p0,0e99': Pr_V is zero everywhere: there is no sign change to find\n"},
        {{}, "numopt: no command given: fit or chord (numopt --help lists them)\n"},
        {{"solve"}, "numopt: unknown command 'solve': fit or chord (numopt --help lists them)\n"},
        {{"fit", std::string("--step=\x01\xff'", 10)}, "numopt fit: --step: '\\x01\\xff\\x27' is not a number\n"},
    };
    for (const bad_case& c : cases) {
        outcome o = numopt(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(o.err, c.err) << shown;
        EXPECT_EQ(o.out, "") << shown;
        EXPECT_EQ(o.exit_code, 2) << shown;
    }
}

struct stop_case {
    std::vector<std::string> args;
    std::string out;  // the whole of standard output, or its end
    bool whole;
    const char* err;
    int status;
    const char* shows;
};

std::string last_lines(const std::string& text, int n)
{
    std::size_t at = text.size();
    for (int i = 0; i <= n && at != std::string::npos && at > 0; i++)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(Numopt, EveryWayOfStoppingHasItsMessageAndStatus)
{
    const stop_case cases[] = {
        {{"fit", "--max-evaluations=190"}, fitab_out, true,
         "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)\n", 4,
         "the limit meets the last stepping test, which would have moved nothing"},
        {{"fit", "--max-evaluations=50"}, " a = 2.899999e+00\n b = -2.000000e-01\n W = 3.689490e-01\n", false,
         "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)\n", 4,
         "the limit in the middle of the run: the final lines show where it stopped"},
        {{"fit", "--tolerance=1e-30"}, " a = 3.147415e+00\n b = -2.320877e-01\n W = 3.374229e-01\n", false,
         "numopt fit: stalled: the step no longer moves a or b in single precision\n", 5,
         "a tolerance below what single precision can resolve"},
        {{"fit", "--step=0.001", "--tolerance=0.01"}, " a = 2.100000e+00\n b = -4.000000e-01\n W = 1.061899e+00\n", true,
         "", 0, "a first step below the tolerance: no pass, the start point"},
        {{"chord", "--max-chords=8"}, " L11 = 2.204243e+00\n L1 = 2.204243e+00\n V(L1) = 1.330996e+00\n", false,
         "numopt chord: stopped at the limit on chords (--max-chords)\n", 4, "one chord short of the tolerance"},
        {{"chord", "--tolerance=1e-12"}, " L11 = 2.200000e+00\n L11 = 2.200000e+00\n L1 = 2.200000e+00\n V(L1) = 1.331000e+00\n", false,
         "numopt chord: stalled: chord 19 gave L12 = 2.2, a point visited before, while |Pr_V| is above the tolerance\n", 5,
         "a tolerance below what single precision can reach: the point no longer moves"},
        // Pr_V = 3 L^2 - 6 is -6 at 0 and 21 at 3: the chord from 0 falls at
        // 2/3, where Pr_V is still negative, and the next one back at 3.
        {{"chord", "--cubic=1,0,-6", "--interval=0,3", "--tolerance=1e-6"},
         " L11 = 6.666667e-01\n L11 = 3.000000e+00\n L1 = 3.000000e+00\n V(L1) = 9.000000e+00\n", true,
         "numopt chord: stalled: chord 2 gave L12 = 3, a point visited before, while |Pr_V| is above the tolerance\n", 5,
         "the chords cycle: the second point is the right end again"},
        // Pr_V = -3.321 L^2 + 1.02 L + 1.791 is concave, positive at 0: from
        // the left end the chords overshoot the zero near 0.904 and leave.
        {{"chord", "--interval=0,4", "--cubic=-1.107,0.51,1.791", "--tolerance=1e-4"},
         " L11 = 1.460372e-01\n L11 = -3.347598e+00\n", true,
         "numopt chord: the chord point left the interval: chord 2 gave L12 = -3.3475976, outside [0, 4]\n", 7,
         "a point left of the interval: no result lines, its own status"},
        {{"chord", "--interval=0,4", "--cubic=-1.107,0.51,1.791", "--tolerance=1e-4", "--fixed=right"},
         " L11 = 9.038044e-01\n L1 = 9.038044e-01\n V(L1) = 1.218033e+00\n", false, "", 0,
         "the same from the right end, where Pr_V and its second derivative are both negative: it converges"},
        // chordroot's problem from the right end: Pr_V is convex and negative
        // at 6, so the second chord overshoots to the right.
        {{"chord", "--fixed=right"}, " L11 = 5.185714e+00\n L11 = 6.955688e+00\n", true,
         "numopt chord: the chord point left the interval: chord 2 gave L12 = 6.9556885, outside [0, 6]\n", 7,
         "a point right of the interval"},
        {{"chord", "--interval=0,2"}, " Function no chenged sign!!!\n", true,
         "numopt chord: Pr_V does not change sign over the interval\n", 6, "Pr_V positive at both ends"},
        {{"chord", "--tolerance=0.5"}, " L1 = 6.000000e+00\n V(L1) = 6.750000e-02\n", true, "", 0,
         "the stop test holds at once: the right end"},
        {{"chord", "--interval=0,1", "--cubic=0,0.5,-1"}, "", true,
         "Floating point error: Divide by 0.\nAbnormal program termination\n", 3,
         "Pr_V(L) = L - 1 is 0 at the right end: the sign test divides by it"},
        {{"fit", "--start=1,-2", "--step=0.5", "--data=-"}, "", true,
         "Floating point error: Divide by 0.\nAbnormal program termination\n", 3,
         "b = -2 makes 1 + b x zero at x = 0.5"},
    };
    for (const stop_case& c : cases) {
        outcome o = numopt(c.args, c.args.back() == "--data=-" ? "0.5 1\n" : "");
        int lines = static_cast<int>(std::count(c.out.begin(), c.out.end(), '\n'));
        EXPECT_EQ(c.whole ? o.out : last_lines(o.out, lines), c.out) << c.shows;
        EXPECT_EQ(o.err, c.err) << c.shows;
        EXPECT_EQ(o.exit_code, c.status) << c.shows;
    }
}

TEST(Numopt, HelpAndVersion)
{
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> holds;
    } cases[] = {
        {{"--help"}, {"Usage: numopt COMMAND", "  fit ", "  chord "}},
        {{"fit", "--help"}, {"--start=A,B", "(2.1,-0.4)", "--step=D0", "(0.1)", "--tolerance=E", "(0.001)", "--data=FILE",
                             "--max-evaluations=N", "(1000000)", "--trace", "--format=", "--grid=N", "Exit status:",
                             "  4  ", "  5  ", "Example:"}},
        {{"chord", "--step=abc", "-h"}, {"Usage: numopt chord"}},  // help before the check of the rest
        {{"chord", "--help"}, {"--interval=L0,L1", "(0,6)", "--cubic=C3,C2,C1", "(0.03125,-0.4125,1.36125)",
                               "--max-chords=N", "(1000000)", "--fixed=left|right", "(left)",
                               "  6  Pr_V does not change sign", "  7  ", "Example:"}},
    };
    for (const auto& c : cases) {
        outcome o = numopt(c.args);
        EXPECT_EQ(o.exit_code, 0) << c.args.back();
        for (const char* h : c.holds)
            EXPECT_NE(o.out.find(h), std::string::npos) << c.args[0] << " lacks " << h << ":\n" << o.out;
    }
    for (const char* cmd : {"fit", "chord"}) {
        outcome o = numopt({cmd, "--version"});
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line";
        EXPECT_EQ(o.out.rfind("numopt ", 0), 0u);
        EXPECT_NE(o.out.find("MIT License"), std::string::npos);
        EXPECT_EQ(o.exit_code, 0);
    }
}

// The reader on input made in memory: huge, binary or long.
struct generated {
    std::function<char(std::size_t)> byte;
    std::size_t size;
    std::size_t at = 0;
    long operator()(char* b, std::size_t n)
    {
        std::size_t k = 0;
        for (; k < n && at < size; k++, at++)
            b[k] = byte(at);
        return static_cast<long>(k);
    }
};

struct torture_case {
    const char* what;
    std::function<char(std::size_t)> byte;
    std::size_t size;
    std::size_t points;  // if the read succeeds
    const char* error;   // otherwise
};

TEST(DataFile, MalformedAndHugeInput)
{
    const std::string million_line = "0.25 -1.5\n";
    const std::string binary = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0", 24);
    const torture_case cases[] = {
        {"a line of 100 MB", [](std::size_t) { return '7'; }, std::size_t(100) << 20, 0,
         "in:1: longer than 65536 bytes"},
        {"a long line of blanks and then a point", [](std::size_t i) { return i < 60000 ? ' ' : "1 2\n"[i - 60000]; },
         60004, 1, ""},
        {"NUL bytes", [](std::size_t) { return '\0'; }, 4096, 0, "in:1: holds a NUL byte: not a text line"},
        {"a NUL inside a line", [](std::size_t i) { return "1 2\n3\0004\n"[i]; }, 8, 0,
         "in:2: holds a NUL byte: not a text line"},
        {"the start of a binary", [&](std::size_t i) { return binary[i % binary.size()]; }, binary.size(), 0,
         "in:1: holds a NUL byte: not a text line"},
        {"bytes above 0x7f", [](std::size_t i) { return "\xc3\xa9 1\n"[i]; }, 5, 0,
         "in:1: x '\\xc3\\xa9' is not a number"},
        {"a million points", [&](std::size_t i) { return million_line[i % million_line.size()]; },
         1000000 * million_line.size(), 1000000, ""},
        {"only a header", [](std::size_t i) { return "x y"[i]; }, 3, 0, "in: no data points"},
        {"a second header", [](std::size_t i) { return "x y\nx y\n"[i]; }, 8, 0, "in:2: x 'x' is not a number"},
        {"a last line without its line end", [](std::size_t i) { return "1 2\n3 4"[i]; }, 7, 2, ""},
        {"an empty field between commas", [](std::size_t i) { return "1,,2\n"[i]; }, 5, 0,
         "in:1: 3 fields, not 2 (x and y)"},
    };
    for (const torture_case& c : cases) {
        generated g{c.byte, c.size};
        data_table t;
        std::string error;
        bool ok = parse_data("in", std::ref(g), t, error);
        EXPECT_EQ(ok, *c.error == 0) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        if (ok) {
            EXPECT_EQ(t.x.size(), c.points) << c.what;
        }
        if (ok && c.points == 1000000) {
            EXPECT_EQ(bits_of(t.x.back()), bits_of(0.25));
            EXPECT_EQ(bits_of(t.X.back()), bits_of(0.0625));
            EXPECT_EQ(bits_of(t.y.back()), bits_of(-1.5));
        }
    }
}

TEST(DataFile, AMillionPointsThroughTheProgram)
{
    std::string text;
    for (int i = 0; i < 1000000; i++)
        text += i % 2 ? "0.9 0.8\n" : "0.2 0.4\n";
    temp_file f("numopt-million.txt", text);
    // A first step below the tolerance: no pass, one evaluation over every point.
    outcome o = numopt({"fit", "--data=" + f.name, "--step=0.001", "--tolerance=0.01", "--start=0,0"});
    EXPECT_EQ(o.out, " a = 0.000000e+00\n b = 0.000000e+00\n W = 4.000000e+05\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
}

TEST(DataFile, SquaresAreRoundedOnceFromTheExactValue)
{
    // 0.2 squared exactly is 0.04: its double, not the square of 0.2's double.
    generated g{[](std::size_t i) { return "0.2 1\n0x1.8p1 1\n"[i]; }, 16};
    data_table t;
    std::string error;
    ASSERT_TRUE(parse_data("in", std::ref(g), t, error)) << error;
    EXPECT_EQ(bits_of(t.X[0]), bits_of(0.04));
    EXPECT_NE(bits_of(t.X[0]), bits_of(0.2 * 0.2));
    EXPECT_EQ(bits_of(t.X[1]), bits_of(9.0));
}


#ifndef _WIN32
// What a terminal shows of `text` at the end: a carriage return goes back
// to the start of the line, a line end to the next one; trailing blanks
// are not seen.
std::vector<std::string> screen(const std::string& text)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& l = lines.back();
            if (column < l.size())
                l[column] = c;
            else
                l += c;
            column++;
        }
    }
    for (std::string& l : lines)
        l.erase(l.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST(Numopt, ProgressOnATerminalIsErased)
{
    std::string text;
    for (int i = 0; i < 200000; i++)
        text += std::to_string(i % 1000) + "e-3 " + std::to_string(i % 7) + "\n";
    temp_file f("numopt-progress.txt", text);
    const std::vector<std::string> args = {"fit", "--data=" + f.name, "--max-evaluations=100"};
    outcome plain = numopt(args);
    ASSERT_EQ(plain.exit_code, 4);

    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    temp_file out("numopt-progress.out", "");
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork: " << std::strerror(errno);
    if (pid == 0) {
        // A failing call is named on the terminal and ends the child with 125.
        auto check = [](bool ok, const char* call) {
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", call, std::strerror(errno));
                _exit(125);
            }
        };
        close(master);
        check(dup2(slave, STDERR_FILENO) >= 0, "dup2 stderr");
        int o = open(out.name.c_str(), O_WRONLY | O_TRUNC);
        check(o >= 0 && dup2(o, STDOUT_FILENO) >= 0, "stdout");
        int n = open("/dev/null", O_RDONLY);
        check(n >= 0 && dup2(n, STDIN_FILENO) >= 0, "stdin");
        exec_program(NUMOPT_PATH, args);
        check(false, "exec");
    }
    close(slave);
    std::string err;
    char buffer[4096];
    for (;;) {
        ssize_t k = read(master, buffer, sizeof buffer);
        if (k > 0)
            err.append(buffer, static_cast<std::size_t>(k));
        else if (!(k < 0 && errno == EINTR))
            break;
    }
    close(master);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid) << "waitpid: " << std::strerror(errno);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << err;
    EXPECT_EQ(read_file(out.name), plain.out) << "standard output is the same";
    EXPECT_EQ(screen(err), std::vector<std::string>{
        "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)"}) << err;
    // Whether a line was shown at all depends on how long the run took.
    RecordProperty("progress_shown", err.find("evaluations, W = ") != std::string::npos ? "yes" : "no");
}
#endif

} // namespace
