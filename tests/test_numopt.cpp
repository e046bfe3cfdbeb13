// numopt as the user runs it: the defaults are fitab's and chordroot's runs,
// the same problem given as input reproduces them, bad input is refused
// before any computation, and every way of stopping has its message and
// status.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

#include "fitab/fitab.h"
#include "numopt/data.h"
#include "numopt/option_table.h"
#include "numopt/options.h"
#include "records_csv.h"
#include "support.h"

namespace {

const std::string fitab_out = read_file(GOLDEN_DIR "/fitab.out");
const std::string chordroot_out = read_file(GOLDEN_DIR "/chordroot.out");
const std::string empty_out;

outcome numopt(const std::vector<std::string>& args, const std::string& in = "")
{
    return run_program(NUMOPT_PATH, args, in.empty() ? input::null : input::text, in);
}

// csv and json end their lines in LF on every system: their bytes as they are.
outcome records(const std::vector<std::string>& args)
{
    return run_program_bytes(NUMOPT_PATH, args);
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

// A number longer than the digits the reader keeps is read exactly, its
// square and its multiples too: the run is that of a short spelling whose
// value and derived constants round to the same doubles.
TEST(Numopt, LongNumbersAndTheirDerivedConstantsAreExact)
{
    const std::string third = "0." + std::string(1101, '3') + "4";
    temp_file long_x("numopt-long-x.txt", "0.2 0.4\n" + third + " 1\n");
    temp_file short_x("numopt-short-x.txt", "0.2 0.4\n0.3333333333333333333333333333334 1\n");
    const struct {
        std::vector<std::string> args, same_as;
    } cases[] = {
        {{"fit", "--data=" + long_x.name}, {"fit", "--data=" + short_x.name}},
        // Pr_V = L^2 + 2/3 L - 1: decreasing and convex on the interval,
        // positive at the fixed left end: the chords converge.
        {{"chord", "--interval=-3,-0.5", "--cubic=" + third + "," + third + ",-1"},
         {"chord", "--interval=-3,-0.5", "--cubic=0.3333333333333333333333333333334,0.3333333333333333333333333333334,-1"}},
    };
    for (const auto& c : cases) {
        outcome o = numopt(c.args), same = numopt(c.same_as);
        EXPECT_EQ(same.exit_code, 0) << c.same_as[1];
        EXPECT_EQ(o.out, same.out) << c.args[1];
        EXPECT_EQ(o.err, same.err) << c.args[1];
        EXPECT_EQ(o.exit_code, same.exit_code) << c.args[1];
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
    std::string in = "";  // standard input
};

TEST(Numopt, BadInputIsRefusedBeforeAnyComputation)
{
    temp_file three("numopt-three.txt", "0.2 0.4\n0.4 1 7\n");
    temp_file one("numopt-one.txt", "x y\n0.2\n");
    temp_file word("numopt-word.txt", "0.2 0.4\n\n0.4 one\n");
    temp_file empty("numopt-empty.txt", "# nothing\n\nx y\n");
    temp_file big("numopt-big.txt", "1e200 1\n");
    temp_file nul("numopt-nul.txt", std::string("0.2 0.4\n0.4 1\0\n", 15));
    temp_file both("numopt-semicolon-comma.txt", "x;y\n0,2;0,4\n");
    temp_file semicolon("numopt-semicolon.txt", "x y\n0.2;0.4\n");
    temp_file decimal_comma("numopt-decimal-comma.txt", "0,2 0,4\n");
    temp_file comment("numopt-comment.txt", "0.2 zero # 0,4; a note\n");
    const std::string advice = "x and y are separated by blanks or one comma, and a number has a decimal point)\n";
    // 1e154 squared is 1e308: a x^2 overflows double precision at the
    // start a = 2.1 whatever b is.
    temp_file wide("numopt-wide.txt", "# x y\n0.5 1\n1e154 2\n");
    // More significant digits than are kept, and a derived constant too near
    // a rounding boundary for them to tell.
    temp_file long_x("numopt-long.txt", root_of_midpoint + " 1\n");
    const std::string shown = root_of_midpoint.substr(0, 60) + "...";  // a message shows 60 bytes of a value
    const std::string third = third_of_midpoint.substr(0, 60) + "...";
    std::string sixty_five = "p0";
    for (int k = 1; k < 65; k++)
        sixty_five += ",p" + std::to_string(k);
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
        {{"fit", "--params=k", "--model=sin(k*x)", "--start=1,2"},
         "numopt fit: --start: '1,2' is not 1 value (one per parameter: k)\n"},
        {{"fit", "--params=a,b,c", "--model=a+b*x+c*x^2"},
         "numopt fit: --start is needed with --params: 3 values A,B,..., one per parameter a,b,c\n"},
        {{"fit", "--params=a,b,c"},
         "numopt fit: --params: 'a,b,c': the built-in model's parameters are a and b (--model gives a model of "
         "others)\n"},
        {{"fit", "--params=b,a", "--start=1,2"},
         "numopt fit: --params: 'b,a': the built-in model's parameters are a and b (--model gives a model of "
         "others)\n"},
        {{"fit", "--params=a,a", "--model=a*x"}, "numopt fit: --params: 'a,a': 'a' is named twice\n"},
        {{"fit", "--params=x", "--model=x"}, "numopt fit: --params: 'x': x is the data's abscissa, not a parameter\n"},
        {{"fit", "--params=a,1b"},
         "numopt fit: --params: 'a,1b': '1b' is not a name (a letter or _, then letters, digits or _)\n"},
        {{"fit", "--params=a,d", "--model=a*x+d"},
         "numopt fit: --params: 'a,d': 'd' is a column of the records, not a parameter\n"},
        {{"fit", "--params=a,napr_a", "--model=a*x+napr_a"},
         "numopt fit: --params: 'a,napr_a': 'napr_a' is a column of the records, not a parameter\n"},
        {{"fit", "--params="}, "numopt fit: --params: '': '' is not a name (a letter or _, then letters, digits or _)\n"},
        {{"fit", "--params=" + sixty_five},
         "numopt fit: --params: '" + sixty_five.substr(0, 60) + "...' names 65 parameters, more than 64\n"},
        {{"fit", "--params=k", "--model=sin(k*x)", "--start=1", "--grid=3"},
         "numopt fit: --grid: W is drawn over two parameters, and --params names one\n"},
        {{"fit", "--model=sin(a*x^2)/(1+b*x"}, "numopt fit: --model: 'sin(a*x^2)/(1+b*x' at 17: ')' expected\n"},
        {{"fit", "--model=a*x"}, "numopt fit: --model: 'a*x' at 3: the parameter 'b' is not used\n"},
        {{"fit", "--model="}, "numopt fit: --model: the expression is empty\n"},
        // The model is compiled before the data are read.
        {{"fit", "--model=a*y+b", "--data=-"}, "numopt fit: --model: 'a*y+b' at 2: unknown name 'y' (the names "
         "allowed: x, a, b)\n", "0.2 0.4\n"},
        {{"fit", "--model=a+b*(1/(x-0.4))", "--data=-"}, "numopt fit: -:2: x '0.4': (1/(x-0.4)) divides by zero\n",
         "0.2 0.4\n0.4 1\n"},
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
        {{"fit", "--grid=1001"}, "numopt fit: --grid: '1001' is not a whole number from 2 to 1000\n"},
        {{"fit", "--threads=0"}, "numopt fit: --threads: '0' is not a whole number from 1 to 1024\n"},
        {{"fit", "--threads=1025"}, "numopt fit: --threads: '1025' is not a whole number from 1 to 1024\n"},
        {{"fit", "--threads="}, "numopt fit: --threads: '' is not a whole number from 1 to 1024\n"},
        {{"chord", "--threads=2"}, "numopt chord: unknown option '--threads' (the options are in numopt chord --help)\n"},
        {{"fit", "--data=numopt-missing.txt"}, "numopt fit: numopt-missing.txt: cannot open: No such file or directory\n"},
        {{"fit", "--data=."}, "numopt fit: .: is a directory\n"},
        {{"fit", "--data=" + three.name}, "numopt fit: numopt-three.txt:2: 3 fields, not 2 (x and y)\n"},
        {{"fit", "--data=" + one.name}, "numopt fit: numopt-one.txt:2: 1 field, not 2 (x and y)\n"},
        {{"fit", "--data=" + word.name}, "numopt fit: numopt-word.txt:3: y 'one' is not a number\n"},
        {{"fit", "--data=" + empty.name}, "numopt fit: numopt-empty.txt: no data points\n"},
        {{"fit", "--data=" + big.name}, "numopt fit: numopt-big.txt:1: the square of x '1e200' is out of range for double precision\n"},
        {{"fit", "--data=" + nul.name}, "numopt fit: numopt-nul.txt:2: holds a NUL byte: not a text line\n"},
        {{"fit", "--data=" + both.name}, "numopt fit: numopt-semicolon-comma.txt:1: 1 field, not 2 (x and y) (a semicolon: " + advice},
        {{"fit", "--data=" + semicolon.name}, "numopt fit: numopt-semicolon.txt:2: 1 field, not 2 (x and y) (a semicolon: " + advice},
        {{"fit", "--data=" + decimal_comma.name}, "numopt fit: numopt-decimal-comma.txt:1: 4 fields, not 2 (x and y) (a decimal comma, as in 0,5: " + advice},
        {{"fit", "--data=-"}, "numopt fit: -:1: 3 fields, not 2 (x and y) (semicolons and decimal commas, as in 0,5;1,5: " + advice,
         "0,2;0,4\n"},
        {{"fit", "--data=" + comment.name}, "numopt fit: numopt-comment.txt:1: y 'zero' is not a number\n"},
        {{"fit", "--data=" + wide.name}, "numopt fit: numopt-wide.txt:3: x 1e+154: a*x^2 at the start a = 2.1 is out "
                                         "of range for double precision: W faults there for every b\n"},
        {{"fit", "--data=" + long_x.name}, "numopt fit: numopt-long.txt:1: x '" + shown + "' has too many digits for its exact square\n"},
        {{"chord", "--cubic=" + third_of_midpoint + ",1,1"}, "numopt chord: --cubic: '" + third + "': '" + third + "' has too many digits for the exact 3*C3\n"},
        {{"chord", "--interval=6,0"}, "numopt chord: --interval: '6,0': L0 is not below L1 in single precision\n"},
        {{"chord", "--interval=1,1.00000001"}, "numopt chord: --interval: '1,1.00000001': L0 is not below L1 in single precision\n"},
        {{"chord", "--cubic=1,2"}, "numopt chord: --cubic: '1,2' is not 3 values C3,C2,C1\n"},
        {{"chord", "--cubic=1,2,1e309"}, "numopt chord: --cubic: '1,2,1e309': '1e309' is out of range for double precision\n"},
        {{"chord", "--cubic=1e308,1,1"}, "numopt chord: --cubic: '1e308,1,1': 3*C3 is out of range for double precision\n"},
        {{"chord", "--cubic=1,1e308,1"}, "numopt chord: --cubic: '1,1e308,1': 2*C2 is out of range for double precision\n"},
        {{"chord", "--step=1"}, "numopt chord: unknown option '--step' (the options are in numopt chord --help)\n"},
        {{"chord", "--max-chords=-1"}, "numopt chord: --max-chords: '-1' is not a whole number from 1 to 9223372036854775807\n"},
        // Just past the upper bounds, and past 2^64 and 2^32, where a count
        // that wrapped would read as a small one.
        {{"fit", "--max-evaluations=9223372036854775808"},
         "numopt fit: --max-evaluations: '9223372036854775808' is not a whole number from 1 to 9223372036854775807\n"},
        {{"fit", "--max-evaluations=18446744073709551617"},
         "numopt fit: --max-evaluations: '18446744073709551617' is not a whole number from 1 to 9223372036854775807\n"},
        {{"chord", "--max-chords=9223372036854775808"},
         "numopt chord: --max-chords: '9223372036854775808' is not a whole number from 1 to 9223372036854775807\n"},
        {{"chord", "--max-chords=18446744073709551616"},
         "numopt chord: --max-chords: '18446744073709551616' is not a whole number from 1 to 9223372036854775807\n"},
        {{"fit", "--grid=1001"}, "numopt fit: --grid: '1001' is not a whole number from 2 to 1000\n"},
        {{"fit", "--grid=4294967298"}, "numopt fit: --grid: '4294967298' is not a whole number from 2 to 1000\n"},
        {{"fit", "--curve=0"}, "numopt fit: --curve: '0' is not a whole number from 2 to 10000\n"},
        {{"fit", "--curve=1"}, "numopt fit: --curve: '1' is not a whole number from 2 to 10000\n"},
        {{"fit", "--curve=10001"}, "numopt fit: --curve: '10001' is not a whole number from 2 to 10000\n"},
        {{"chord", "--curve=1"}, "numopt chord: --curve: '1' is not a whole number from 2 to 10000\n"},
        {{"chord", "--curve=10001"}, "numopt chord: --curve: '10001' is not a whole number from 2 to 10000\n"},
        {{"chord", "--curve=many"}, "numopt chord: --curve: 'many' is not a whole number from 2 to 10000\n"},
        {{"chord", "--curve"}, "numopt chord: --curve needs a value\n"},
        // After "--" no argument is an option, --help and --version included.
        {{"fit", "--", "--help"}, "numopt fit: unexpected argument '--help' (the options are in numopt fit --help)\n"},
        {{"chord", "--trace", "--", "-h"}, "numopt chord: unexpected argument '-h' (the options are in numopt chord --help)\n"},
        {{"chord", "--", "--version"}, "numopt chord: unexpected argument '--version' (the options are in numopt chord --help)\n"},
        {{"chord", "--fixed=middle"}, "numopt chord: --fixed: 'middle' is not one of left, right\n"},
        {{"chord", "--fixed"}, "numopt chord: --fixed needs a value\n"},
        {{"fit", "--fixed=left"}, "numopt fit: unknown option '--fixed' (the options are in numopt fit --help)\n"},
        {{"chord", "--fixed="}, "numopt chord: --fixed: '' is not one of left, right\n"},
        // The sign test would divide 0 by 0: a fault the input alone makes certain.
        {{"chord", "--cubic=0,0,0"}, "numopt chord: --cubic: '0,0,0': Pr_V is zero everywhere: there is no sign change to find\n"},
        {{"chord", "--cubic=-0,0x0p0,0e99"}, "numopt chord: --cubic: '-0,0x0p0,0e99': Pr_V is zero everywhere: there is no sign change to find\n"},
        {{}, "numopt: no command given: fit or chord (numopt --help lists them)\n"},
        {{"solve"}, "numopt: unknown command 'solve': fit or chord (numopt --help lists them)\n"},
        {{"fit", std::string("--step=\x01\xff'", 10)}, "numopt fit: --step: '\\x01\\xff\\x27' is not a number\n"},
    };
    for (const bad_case& c : cases) {
        outcome o = numopt(c.args, c.in);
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
         "numopt fit: stalled: the step 5.9604646e-09 no longer moves a = 3.1474152 or b = -0.2320877 in single "
         "precision; the smallest tolerance it resolves there is 7.4505815e-09\n", 5,
         "a tolerance below what single precision can resolve: b's last bit is even, so the step must exceed "
         "half of b's spacing 2^-26"},
        {{"fit", "--tolerance=7.4505815e-09"}, " a = 3.147415e+00\n b = -2.320877e-01\n W = 3.374229e-01\n", false,
         "", 0, "the tolerance the stall names ends the same run at the same point"},
        {{"fit", "--step=0.001", "--tolerance=0.01"}, " a = 2.100000e+00\n b = -4.000000e-01\n W = 1.061899e+00\n", true,
         "", 0, "a first step below the tolerance: no pass, the start point"},
        {{"chord", "--max-chords=8"}, " L11 = 2.204243e+00\n L1 = 2.204243e+00\n V(L1) = 1.330996e+00\n", false,
         "numopt chord: stopped at the limit on chords (--max-chords)\n", 4, "one chord short of the tolerance"},
        {{"chord", "--tolerance=1e-12"}, " L11 = 2.200000e+00\n L11 = 2.200000e+00\n L1 = 2.200000e+00\n V(L1) = 1.331000e+00\n", false,
         "numopt chord: stalled: chord 19 gave L12 = 2.2, a point visited before, while |Pr_V| is above the tolerance; "
         "the smallest tolerance it resolves there is 1.9669534e-08\n", 5,
         "a tolerance below what single precision can reach: the point no longer moves"},
        // Pr_V = 3 L^2 - 6 is -6 at 0 and 21 at 3: the chord from 0 falls at
        // 2/3, where Pr_V is still negative, and the next one back at 3.
        {{"chord", "--cubic=1,0,-6", "--interval=0,3", "--tolerance=1e-6"},
         " L11 = 6.666667e-01\n L11 = 3.000000e+00\n L1 = 3.000000e+00\n V(L1) = 9.000000e+00\n", true,
         "numopt chord: stalled: chord 2 gave L12 = 3, a point visited before, while |Pr_V| is above the tolerance; "
         "the smallest tolerance it resolves there is 21\n", 5,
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
         "numopt chord: the sign test at L10 = 0, L11 = 1: Pr_V(L11) is 0, the divisor of Pr_V(L10)/Pr_V(L11)\n"
         "Floating point error: Divide by 0.\nAbnormal program termination\n", 3,
         "Pr_V(L) = L - 1 is 0 at the right end: the sign test divides by it"},
        {{"fit", "--start=1,-2", "--step=0.5", "--data=-"}, "", true,
         "numopt fit: W at a = 1.5, b = -2, data point 1 (line 1: x = 0.5, y = 1): 1 + b*x is 0, the divisor of "
         "sin(a*x^2)\nFloating point error: Divide by 0.\nAbnormal program termination\n", 3,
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

// A fault's line before the fault's own two names the operation, the data
// point (its number, line, x and y) or the chord, and the values.
TEST(Numopt, AFaultNamesItsOperationAndValues)
{
    const std::string tail[3] = {"Floating point error: Domain.\nAbnormal program termination\n",
                                 "Floating point error: Divide by 0.\nAbnormal program termination\n",
                                 "Floating point error: Overflow.\nAbnormal program termination\n"};
    enum { domain, divide, overflow };
    const struct {
        std::vector<std::string> args;
        std::string data;  // for --data=-
        std::string out;
        std::string note;
        int kind;
        const char* shows;
    } cases[] = {
        {{"fit", "--start=1,-2", "--step=0.5", "--data=-"}, "# two\n0.2 0.4\n0.5 1\n", "",
         "numopt fit: W at a = 1.5, b = -2, data point 2 (line 3: x = 0.5, y = 1): 1 + b*x is 0, the divisor of "
         "sin(a*x^2)\n",
         divide, "the pole of the second point at the first probe, a + d"},
        {{"fit", "--start=1,-2", "--step=0.5", "--data=-"},
         [] {
             // The pole at point 4000 of 5000, after a comment and a blank line.
             std::string d = "# many\n\n";
             for (int i = 1; i <= 5000; i++)
                 d += i == 4000 ? "0.5 1\n" : "0.2 " + std::to_string(i % 7) + "\n";
             return d;
         }(),
         "",
         "numopt fit: W at a = 1.5, b = -2, data point 4000 (line 4002: x = 0.5, y = 1): 1 + b*x is 0, the divisor "
         "of sin(a*x^2)\n",
         divide, "a pole deep in a long file: the point's number, line and values"},
        {{"fit", "--start=0,-2", "--step=0.001", "--tolerance=0.01", "--data=-"}, "0.5 1\n", "",
         "numopt fit: W at a = 0, b = -2, data point 1 (line 1: x = 0.5, y = 1): sin(a*x^2) and 1 + b*x are both 0, "
         "and 0/0 has no value\n",
         domain, "no pass: the end's W at the start, a = 0 at the pole"},
        {{"fit", "--start=1,0", "--step=1", "--data=-"}, "1e154 2\n", "",
         "numopt fit: W at a = 2, b = 0, data point 1 (line 1: x = 1e+154, y = 2): a*x^2 is out of range for double "
         "precision, the sine's argument\n",
         overflow, "a x^2 fits at the start a = 1 (so not refused) but not at the probe a + d = 2"},
        {{"fit", "--start=3.4e38,0", "--step=1e38"}, "", "",
         "numopt fit: at the start a = 3.4e+38, b = 0, d = 1e+38: the first probe point a + d, rounded to single "
         "precision, is out of range\n",
         overflow, "a fault before any W"},
        {{"fit", "--start=-3e38,0", "--step=2e38", "--data=-"}, "1e-20 1\n", "",
         "numopt fit: W at a = -3e+38, b = 0: then the next point (of a probe, a trial or the grid), rounded to "
         "single precision, was out of range\n",
         overflow, "a - d overflows after the first probe's two W"},
        {{"fit", "--data=-"}, "0.5 1e300\n", " a = 2.100000e+00\n b = -4.000000e-01\n",
         "numopt fit: W = 1.00000000000000010506e+600 at a = 2.1, b = -0.4: out of range for double precision, to "
         "which its report line narrows it\n",
         overflow, "W narrowed for the last report line"},
        {{"fit", "--model=a/(x-0.4)+b", "--data=-"}, "0.2 0.4\n0.4 1\n", "",
         "numopt fit: W at a = 2.1999998, b = -0.4, data point 2 (line 2: x = 0.4, y = 1): the division '/' at 1 of "
         "'a/(x-0.4)+b': a division by zero\n",
         divide, "a model's division, its data constant x - 0.4 exactly 0"},
        {{"fit", "--model=sqrt(a-3)*x+b"}, "", "",
         "numopt fit: W at a = 2.1999998, b = -0.4, data point 1 (x = 0.2, y = 0.4): the function 'sqrt' at 0 of "
         "'sqrt(a-3)*x+b': 0/0, a value that is not a number, or an argument outside the function's domain\n",
         domain, "a model's function outside its domain, on the built-in points"},
        {{"fit", "--params=amp,rate,c", "--model=amp*x+rate+c", "--start=1,2,3", "--data=-"}, "1e308 -1e308\n", "",
         "numopt fit: W at amp = 1.1, rate = 2, c = 3, data point 1 (line 1: x = 1e+308, y = -1e+308): the residual "
         "y - f at the point, or its square, or the sum of the squares: out of range (for extended precision, or for "
         "double precision where a value is narrowed)\n",
         overflow, "the residual past the model, every parameter named"},
        {{"chord", "--cubic=0,1e300,1", "--interval=-1,1e10"}, "", "",
         "numopt chord: chord 1 from L10 = -1, L11 = 1e+10: |Pr_V(L11)| is out of range for double precision in the "
         "stop test, or the chord point for single\n",
         overflow, "Pr_V(1e10) = 2e310 narrowed for the stop test"},
        {{"chord", "--interval=0,1", "--cubic=0,0.5,-1"}, "", "",
         "numopt chord: the sign test at L10 = 0, L11 = 1: Pr_V(L11) is 0, the divisor of Pr_V(L10)/Pr_V(L11)\n",
         divide, "Pr_V(1) = 0 divides the sign test's quotient"},
        {{"chord", "--interval=1,1732", "--function=exp(L)"}, "", "",
         "numopt chord: the sign test at L10 = 1, L11 = 1732: |Pr_V(L10)/Pr_V(L11)| is below the range of double "
         "precision, where its sign is taken, so the divisor of the sign is 0\n",
         divide, "e/e^1732 is 0 in double precision: the sign's divisor, not Pr_V(L11), is the 0"},
    };
    for (const auto& c : cases) {
        outcome o = numopt(c.args, c.data);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, c.note + tail[c.kind]) << c.shows;
        EXPECT_EQ(o.exit_code, 3) << c.shows;
    }
}

// Where the text output faults on narrowing W for its report line, the
// records end with that fault too, whatever the format.
TEST(Numopt, ARunEndsTheSameWayInEveryFormat)
{
    temp_file wo("numopt-wo.txt", "0.5 1e300\n");
    const std::string note = "W = 1.00000000000000010506e+600 at a = 2.1, b = -0.4: out of range for double "
                             "precision, to which its report line narrows it";
    const std::string err = "numopt fit: " + note + "\nFloating point error: Overflow.\nAbnormal program termination\n";
    for (const char* format : {"--format=text", "--format=csv", "--format=json"}) {
        outcome o = format[9] == 't' ? numopt({"fit", "--data=" + wo.name, format})
                                     : records({"fit", "--data=" + wo.name, format});
        EXPECT_EQ(o.exit_code, 3) << format;
        EXPECT_EQ(o.err, err) << format;
        std::string last = last_lines(o.out, 1);
        if (format[9] == 't')
            EXPECT_EQ(o.out, " a = 2.100000e+00\n b = -4.000000e-01\n");
        else if (format[9] == 'c')
            EXPECT_EQ(last, "summary,7,0,7,70,,,,,,,,,,,,,,,,,,fault,overflow,false,\"" + note + "\"\n");
        else
            EXPECT_EQ(last, "{\"event\":\"summary\",\"passes\":7,\"steps\":0,\"halvings\":7,\"evaluations\":70,"
                            "\"stop\":\"fault\",\"fault\":\"overflow\",\"success\":false,\"message\":\"" +
                                note + "\"}\n");
    }
}

// The stall is decided from the probes' own points, after them, so a run
// faults where the method does.  Here a +- d rounds back to a (ties to
// a's even significand) and b + d overflows: the probes of a come first,
// then the rounding of b + d faults, after their two records.
TEST(Numopt, TheStallTestKeepsTheMethodsOrder)
{
    temp_file one("numopt-order.txt", "1 1\n");
    outcome o = records({"fit", "--data=" + one.name, "--start=0x1.8p127,0x1.fffffep127", "--step=0x1p103", "--trace",
                        "--format=csv"});
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_EQ(o.err, "numopt fit: W at a = 2.5521178e+38, b = 3.4028235e+38: then the next point (of a probe, a "
                     "trial or the grid), rounded to single precision, was out of range\n"
                     "Floating point error: Overflow.\nAbnormal program termination\n");
    std::vector<std::string> events;
    for (std::size_t at = o.out.find('\n'); at != std::string::npos && at + 1 < o.out.size();
         at = o.out.find('\n', at + 1))
        events.push_back(o.out.substr(at + 1, o.out.find(',', at + 1) - at - 1));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "data", "probe", "probe", "summary"}));
    EXPECT_EQ(last_lines(o.out, 1).rfind("summary,1,0,0,4,", 0), 0u) << "the pass and its four W";
}

// A stalled pass makes its four probes before it stops: the summary counts
// them, and the W of the final point.
TEST(Numopt, TheSummaryCountsAStalledPass)
{
    // At 1e30 a step of 1 moves neither a nor b.
    outcome o = records({"fit", "--start=1e30,1e30", "--step=1", "--format=json"});
    EXPECT_EQ(o.exit_code, 5);
    std::string last = last_lines(o.out, 1);
    EXPECT_EQ(last.rfind("{\"event\":\"summary\",\"passes\":1,\"steps\":0,\"halvings\":0,\"evaluations\":9,", 0), 0u)
        << last;
    outcome traced = records({"fit", "--start=1e30,1e30", "--step=1", "--format=json", "--trace"});
    EXPECT_EQ(std::count(traced.out.begin(), traced.out.end(), '\n'), 1 + 4 + 4 + 1 + 1)
        << "start, data, four probes, end, summary:\n" << traced.out;
    EXPECT_EQ(last_lines(traced.out, 1), last);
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

// The arguments as main gets them, after the program's name.
bool parse(const std::vector<std::string>& args, settings& s, std::string& error)
{
    std::vector<const char*> argv = {"numopt"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return parse_arguments(static_cast<int>(argv.size()), argv.data(), s, error);
}

// Every value the settings hold, with the bits of the reals.
std::string values_of(const settings& s)
{
    std::string v = std::to_string(static_cast<int>(s.cmd)) + " " + s.data;
    for (std::size_t k = 0; k < s.params.size(); k++)
        v += " " + s.params[k];
    for (single x : s.start)
        v += " " + std::to_string(bits_of(x.f));
    for (single x : {s.d0, s.L10, s.L11, s.e})
        v += " " + std::to_string(bits_of(x.f));
    for (double x : {s.coefficients.C3, s.coefficients.C2, s.coefficients.C1, s.coefficients.P2, s.coefficients.P1})
        v += " " + std::to_string(bits_of(x));
    v += " " + std::to_string(s.max_evaluations) + " " + std::to_string(s.max_chords) + " " + std::to_string(s.grid);
    v += " " + std::to_string(static_cast<int>(s.fixed)) + " " + std::to_string(s.trace) + " " +
         std::to_string(static_cast<int>(s.format));
    return v;
}

// The limits are taken up to their upper bounds, which do not wrap.
TEST(Options, WholeNumbersAreTakenUpToTheirBounds)
{
    const struct {
        std::vector<std::string> args;
        std::uint64_t settings::*field;
        std::uint64_t value;
    } counts[] = {
        {{"fit", "--max-evaluations=9223372036854775807"}, &settings::max_evaluations, 9223372036854775807u},
        {{"fit", "--max-evaluations", "1"}, &settings::max_evaluations, 1},
        {{"chord", "--max-chords=9223372036854775807"}, &settings::max_chords, 9223372036854775807u},
        {{"chord", "--max-chords=0001"}, &settings::max_chords, 1},
    };
    for (const auto& c : counts) {
        settings s;
        std::string error;
        ASSERT_TRUE(parse(c.args, s, error)) << c.args.back() << ": " << error;
        EXPECT_EQ(s.*c.field, c.value) << c.args.back();
    }
    for (unsigned n : {2u, 1000u}) {
        settings s;
        std::string error;
        ASSERT_TRUE(parse({"fit", "--grid=" + std::to_string(n)}, s, error)) << n << ": " << error;
        EXPECT_EQ(s.grid, n);
    }
    // The largest limits run as no limit does.
    EXPECT_EQ(numopt({"fit", "--max-evaluations=9223372036854775807"}).out, fitab_out);
    EXPECT_EQ(numopt({"chord", "--max-chords=9223372036854775807"}).out, chordroot_out);
}

TEST(Options, FixedChoosesTheEnd)
{
    const struct {
        std::vector<std::string> args;
        fixed_end fixed;
    } cases[] = {
        {{"chord"}, fixed_end::left},
        {{"chord", "--fixed=left"}, fixed_end::left},
        {{"chord", "--fixed", "right"}, fixed_end::right},
    };
    for (const auto& c : cases) {
        settings s;
        std::string error;
        ASSERT_TRUE(parse(c.args, s, error)) << c.args.back() << ": " << error;
        EXPECT_EQ(s.fixed, c.fixed) << c.args.back();
    }
}

// One option's entry in --help: its line `at` and the lines that go on
// from the text's column, joined with single blanks.
std::string entry(const std::vector<std::string>& lines, std::size_t at)
{
    std::string text = lines[at];
    for (std::size_t i = at + 1; i < lines.size() && lines[i].rfind("                           ", 0) == 0; i++)
        text += " " + lines[i].substr(lines[i].find_first_not_of(' '));
    return text;
}

// numopt(1) as text: the font changes dropped, "\-" read as "-".
std::string plain_roff(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[i + 1];
            if (c == 'f' && i + 2 < text.size()) {
                i += 2;
                continue;
            }
            if (c == '-' || c == 'e') {
                out += c == '-' ? '-' : '\\';
                i++;
                continue;
            }
            if (c == '&') {
                i++;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

const char* subsection_of(unsigned commands)
{
    return commands == for_fit ? "numopt fit" : commands == for_chord ? "numopt chord" : "Both commands";
}

// --help, numopt(1)'s list of options and the page's module all name the
// options the parser takes, no other, each with the default the parser
// uses when the option is not given, and its limits.
TEST(Options, HelpManualAndPageAgreeWithTheParser)
{
    // The manual's entries: the subsection, the option as written, its text.
    struct man_entry {
        std::string subsection, option, text;
    };
    std::vector<man_entry> manual;
    {
        std::vector<std::string> lines = lines_of(plain_roff(read_file(NUMOPT_MAN_PAGE)));
        std::string subsection;
        bool in_options = false;
        for (std::size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind(".SH", 0) == 0)
                in_options = lines[i] == ".SH OPTIONS";
            else if (in_options && lines[i].rfind(".SS ", 0) == 0)
                subsection = lines[i].substr(5, lines[i].size() - 6);
            else if (in_options && lines[i] == ".TP" && i + 1 < lines.size()) {
                man_entry e{subsection, lines[i + 1], ""};
                for (std::size_t k = i + 2; k < lines.size() && lines[k][0] != '.'; k++)
                    e.text += (e.text.empty() ? "" : " ") + lines[k];
                manual.push_back(e);
            }
        }
    }
    ASSERT_FALSE(manual.empty()) << NUMOPT_MAN_PAGE;
    const std::string module = read_file(NUMOPT_OPTIONS_JS);
    const std::string page = read_file(NUMOPT_INDEX_HTML);
    const std::string defaults = module.substr(module.find("export const DEFAULTS"));

    for (command cmd : {command::fit, command::chord}) {
        const std::string name = cmd == command::fit ? "fit" : "chord";
        const unsigned mine = cmd == command::fit ? for_fit : for_chord;
        outcome help = numopt({name, "--help"});
        ASSERT_EQ(help.exit_code, 0);
        const std::vector<std::string> lines = lines_of(help.out);
        for (const std::string& l : lines)
            EXPECT_LE(l.size(), 80u) << name << " --help: " << l;
        settings by_default;
        std::string error;
        ASSERT_TRUE(parse({name}, by_default, error)) << error;
        std::string page_line = defaults.substr(defaults.find("  " + name + ": {"));
        page_line = page_line.substr(0, page_line.find('\n'));

        std::size_t listed = 0;
        for (const option_row& o : option_table) {
            if (!(o.commands & mine))
                continue;
            listed++;
            const std::string spelled = std::string(o.name) + (*o.form ? "=" : "") + o.form;
            const std::string what = name + " " + spelled;
            const std::string dflt = shown_default(o), limits = shown_limits(o);
            // The parser takes it, and given its default it changes nothing.
            if (*o.value) {
                settings given;
                ASSERT_TRUE(parse({name, std::string(o.name) + "=" + o.value}, given, error)) << what << ": " << error;
                EXPECT_EQ(values_of(given), values_of(by_default)) << what << ": the default is not the table's";
            }
            // --help
            std::size_t at = 0;
            while (at < lines.size() && lines[at].rfind("  " + spelled + (*o.alias ? "," : " "), 0) != 0)
                at++;
            ASSERT_LT(at, lines.size()) << what << " is not in --help:\n" << help.out;
            const std::string text = entry(lines, at);
            EXPECT_TRUE(dflt.empty() || text.find("(" + dflt + ")") != std::string::npos) << what << ": " << text;
            EXPECT_TRUE(limits.empty() || text.find(limits) != std::string::npos) << what << ": " << text;
            // numopt(1)
            auto m = std::find_if(manual.begin(), manual.end(), [&](const man_entry& e) {
                return e.subsection == subsection_of(o.commands) && e.option.rfind(spelled, 0) == 0;
            });
            ASSERT_NE(m, manual.end()) << what << " is not in numopt(1) under " << subsection_of(o.commands);
            EXPECT_TRUE(dflt.empty() || m->text.find("(default " + dflt + ")") != std::string::npos)
                << what << ": " << m->text;
            EXPECT_TRUE(limits.empty() || m->text.find(limits) != std::string::npos) << what << ": " << m->text;
            // The page: its field, with the default.
            if (*o.field) {
                std::string value = o.kind == option_kind::data ? "0.2 0.4\\n0.4 1\\n0.7 1\\n0.9 0.8\\n" : o.value;
                EXPECT_NE(page_line.find("\"" + std::string(o.name + 2) + "\": \"" + value + "\""), std::string::npos)
                    << what << ": " << page_line;
                EXPECT_NE(page.find(std::string("id=\"") + o.field + "\""), std::string::npos)
                    << what << ": no field " << o.field << " in index.html";
            }
        }
        // Nothing else: every option --help lists is one the parser takes.
        for (std::size_t i = 0; i < lines.size(); i++) {
            if (lines[i].rfind("  --", 0) != 0)
                continue;
            std::string option = lines[i].substr(2, lines[i].find_first_of("=, ", 2) - 2);
            settings s;
            bool known = parse({name, option, "x"}, s, error) || error.find("unknown option") == std::string::npos;
            EXPECT_TRUE(known) << name << " --help lists " << option << ", which the parser refuses: " << error;
            listed--;
        }
        EXPECT_EQ(listed, 0u) << name << " --help lists other options than the table's";
    }
    // ... and every one numopt(1) lists, under the command's subsection.
    for (const man_entry& e : manual) {
        std::string option = e.option.substr(0, e.option.find_first_of("=, "));
        for (const char* cmd : {"fit", "chord"}) {
            if (e.subsection != "Both commands" && e.subsection != std::string("numopt ") + cmd)
                continue;
            settings s;
            std::string error;
            bool known = parse({cmd, option, "x"}, s, error) || error.find("unknown option") == std::string::npos;
            EXPECT_TRUE(known) << "numopt(1) lists " << option << " for " << cmd << ": " << error;
        }
    }
    // The page's default data is fitab's four points, read as a file is.
    generated g{[](std::size_t i) { return builtin_points[i]; }, std::strlen(builtin_points)};
    data_table t;
    std::string error;
    ASSERT_TRUE(parse_data("page", std::ref(g), t, error)) << error;
    ASSERT_EQ(t.x.size(), builtin_data.n);
    for (std::size_t i = 0; i < builtin_data.n; i++) {
        EXPECT_EQ(bits_of(t.x[i]), bits_of(builtin_data.x[i])) << i;
        EXPECT_EQ(bits_of(t.X[i]), bits_of(builtin_data.X[i])) << i;
        EXPECT_EQ(bits_of(t.y[i]), bits_of(builtin_data.y[i])) << i;
    }
}

struct torture_case {
    const char* what;
    std::function<char(std::size_t)> byte;
    std::size_t size;
    std::size_t points;  // if the read succeeds
    const char* error;   // otherwise
};

#ifndef _WIN32
// A file's name comes back in every message about the file; a name may hold
// any byte but NUL and '/', and one with a line end or a terminal's escape
// must not break the message into lines or reach the terminal as a command.
TEST(DataFile, ANameIsShownWithoutItsControls)
{
    temp_file bad(std::string("numopt-\x1b]0;owned\x07\n\xc2\x9b" "2J-\xc3\xa9t\xc3\xa9-\xff.txt"), "0 1\n0.5 one\n");
    const struct {
        std::string data, err;
    } cases[] = {
        {bad.name, "numopt fit: numopt-\\x1b]0;owned\\x07\\x0a\\xc2\\x9b2J-\xc3\xa9t\xc3\xa9-\\xff.txt:2: y 'one' is not a number\n"},
        {"numopt-missing-\x1b[2J\x7f.txt", "numopt fit: numopt-missing-\\x1b[2J\\x7f.txt: cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        for (const char* threads : {"--threads=1", "--threads=8"}) {
            const outcome o = numopt({"fit", "--data=" + c.data, threads});
            EXPECT_EQ(o.err, c.err) << threads;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.exit_code, 2);
        }
    }
}
#endif

// Every byte of a name that is not part of a whole, shortest, printable
// UTF-8 character is written as \xNN, and the rest is kept as it is: a
// terminal that takes an overlong or a surrogate form as a character would
// otherwise see a control or an escape the test above never shows it.
TEST(DataFile, ANameKeepsOnlyWholePrintableCharacters)
{
    const struct {
        const char* what;
        std::string name, shown;
    } cases[] = {
        {"ASCII kept", "a b~", "a b~"},
        {"C0 controls and DEL", std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
        {"C1 controls, U+0080 and U+009F", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        {"U+00A0, the first after them", "\xc2\xa0", "\xc2\xa0"},
        {"an overlong ESC (C0 9B) and overlong '/' (C1 AF)", "\xc0\x9b\xc1\xaf", "\\xc0\\x9b\\xc1\\xaf"},
        {"an overlong three-byte form", "\xe0\x80\x9b", "\\xe0\\x80\\x9b"},
        {"the least three-byte character", "\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"a surrogate, U+D800", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"U+D7FF, below the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"an overlong four-byte form", "\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
        {"U+10FFFF kept, U+110000 not", "\xf4\x8f\xbf\xbf\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80"},
        {"no lead byte past F4", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"a character cut short at the end", "e\xe2\x82", "e\\xe2\\x82"},
        {"a character cut short by a control", "\xe2\x82\n", "\\xe2\\x82\\x0a"},
        {"a whole euro sign", "\xe2\x82\xac", "\xe2\x82\xac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown_name(c.name), c.shown) << c.what;
}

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

// Each kind of byte that ends a field, at every place in a long one (the
// splitter takes eight bytes at a time): x is the field up to it, and
// what follows is y, the rest of a comment, an empty field or the NUL
// that refuses the line.
TEST(DataFile, EveryFieldEndAtEveryPlaceInALongField)
{
    const std::string digits = "12345678.9012345678901234e-3";
    const struct {
        std::string end;  // between x and y
        std::size_t fields;  // 0: the NUL refusal
    } ends[] = {{" ", 2}, {"\t", 2}, {"\r", 2}, {"\v", 2}, {"\f", 2}, {",", 2}, {" , ", 2},
                {",,", 3}, {"#", 1}, {std::string(1, '\0'), 0}};
    for (const auto& e : ends)
        for (std::size_t k = 1; k <= digits.size(); k++) {
            const std::string x = digits.substr(0, k);
            const std::string text = x + e.end + "2.5e+1\n";
            generated g{[&text](std::size_t i) { return text[i]; }, text.size()};
            data_table t;
            std::string error;
            const bool ok = parse_data("in", std::ref(g), t, error);
            const std::string what = "x " + x + " then " + std::to_string(e.end.size()) + " bytes " +
                                     std::to_string(static_cast<unsigned char>(e.end[0]));
            // A field that ends in the exponent's marker or sign is no number.
            const bool number = x.back() != 'e' && x.back() != '-';
            if (e.fields == 2 && number) {
                ASSERT_TRUE(ok) << what << ": " << error;
                double v = std::strtod(x.c_str(), nullptr);
                EXPECT_EQ(bits_of(t.x[0]), bits_of(v)) << what;
                EXPECT_EQ(bits_of(t.y[0]), bits_of(25.0)) << what;
            } else if (e.fields == 0) {
                EXPECT_EQ(error, "in:1: holds a NUL byte: not a text line") << what;
            } else if (e.fields != 2) {
                EXPECT_EQ(error, "in:1: " + std::to_string(e.fields) + " field" + (e.fields == 1 ? "" : "s") +
                                     ", not 2 (x and y)") << what;
            } else {
                EXPECT_EQ(error, "in:1: x '" + x + "' has characters after the number") << what;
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

// A table read on threads is the one read on one thread, bit for bit, and
// a refusal is the one thread's too: the first bad line in file order, its
// number counted over the chunks before it.
struct threaded_case {
    const char* what;
    std::function<void(std::vector<std::string>& lines, const std::vector<std::size_t>& first)> edit;
    bool crlf;
};

bool same_table(const data_table& a, const data_table& b)
{
    auto same = [](const column<double>& u, const column<double>& v) {
        if (u.size() != v.size())
            return false;
        for (std::size_t i = 0; i < u.size(); i++)
            if (bits_of(u[i]) != bits_of(v[i]))
                return false;
        return true;
    };
    return same(a.x, b.x) && same(a.X, b.X) && same(a.y, b.y) && same(a.constants, b.constants) &&
           a.line == b.line && a.per_point == b.per_point;
}

// Lines of both shapes, short and of 19 digits, about 400 KB: several chunks.
std::vector<std::string> threaded_lines()
{
    std::vector<std::string> lines;
    char b[80];
    for (int i = 0; i < 16000; i++) {
        if (i % 2)
            std::snprintf(b, sizeof b, "%.18e %.18e", 1.0 / (i + 3), -i / 7.0);
        else
            std::snprintf(b, sizeof b, "%d.%03d, %d", i % 97, i % 1000, i % 13);
        lines.push_back(b);
    }
    return lines;
}

// The text through the one-thread reader, in the pieces it asks for.
bool read_as_one_stream(const std::string& text, data_table& table, std::string& error,
                        const expr::program* model = nullptr)
{
    std::size_t at = 0;
    return parse_data("in", [&text, &at](char* b, std::size_t n) -> long {
        const std::size_t k = std::min(n, text.size() - at);
        text.copy(b, k, at);
        at += k;
        return static_cast<long>(k);
    }, table, error, model);
}

// A model with two constants a point, so that each point's pair must
// follow it wherever the point goes; 1/(x - 3) refuses x = 3.
const expr::program& two_constants()
{
    static expr::program p;
    static const bool ok = [] {
        expr::names n;
        n.data = "x";
        n.parameters = {"a", "b"};
        expr::error err;
        return expr::compile("a/(x-3) + b*x^3", n, p, err);
    }();
    EXPECT_TRUE(ok);
    EXPECT_EQ(expr::constant_count(p), 2u);
    return p;
}

std::string joined(const std::vector<std::string>& lines, bool crlf, bool last_end = true)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); i++) {
        text += lines[i];
        if (i + 1 < lines.size() || last_end)
            text += crlf ? "\r\n" : "\n";
    }
    return text;
}

TEST(DataFile, ThreadsReadWhatOneThreadReads)
{
    const std::vector<std::string> base = threaded_lines();
    // The first line (counted from 0) of each chunk at 8 threads, where
    // the bad lines are put.
    const std::string plain = joined(base, false);
    std::vector<std::size_t> first{0};
    for (std::size_t e : chunk_ends(plain.data(), plain.data() + plain.size(), 8))
        first.push_back(static_cast<std::size_t>(std::count(plain.begin(), plain.begin() + e, '\n')));
    ASSERT_GE(first.size(), 5u) << "the fixture is cut into several chunks";
    ASSERT_EQ(chunk_ends(plain.data(), plain.data() + plain.size(), 2).size(), first.size() - 1)
        << "the same chunks at 2 threads";
    const std::vector<threaded_case> cases = {
        {"every line good", [](auto&, auto&) {}, false},
        {"CR LF lines", [](auto&, auto&) {}, true},
        {"the first line bad", [](auto& l, auto&) { l[0] = "0.5 1 2"; }, false},
        {"a line inside a chunk", [](auto& l, auto& f) { l[f[2] + 40] = "0.5 one"; }, false},
        {"a chunk's first line", [](auto& l, auto& f) { l[f[3]] = "0,5;1"; }, false},
        {"a chunk's last line", [](auto& l, auto& f) { l[f[3] - 1] = "1e999 1"; }, false},
        {"bad lines in two chunks: the first told", [](auto& l, auto& f) {
             l[f[3] + 1] = "1 2 3";
             l[f[1] + 5] = "x 1";
         }, false},
        {"a bad line in CR LF lines", [](auto& l, auto& f) { l[f[2]] = "0.5"; }, true},
        {"a NUL at a chunk's first line", [](auto& l, auto& f) { l[f[2]] = std::string("1 2\0", 4); }, false},
        {"a too long line at a chunk's first line",
         [](auto& l, auto& f) { l[f[2]] = "1 " + std::string(70000, '1'); }, false},
        {"the last line bad", [](auto& l, auto&) { l.back() = "2 two"; }, false},
        {"a header after a first chunk of comments and blank lines", [](auto& l, auto& f) {
             for (std::size_t i = 0; i < f[1]; i++)
                 l[i] = i % 3 ? "# a comment" : "";
             l[f[1]] = "x y";
         }, false},
        {"a header's words after the first point", [](auto& l, auto& f) { l[f[2]] = "x y"; }, false},
        {"comments and blank lines only", [](auto& l, auto&) {
             for (std::string& s : l)
                 s = "# nothing here";
         }, false},
        {"only one line, bad", [](auto& l, auto&) { l = {"1 2 3"}; }, false},
    };
    for (const threaded_case& c : cases) {
        std::vector<std::string> lines = base;
        c.edit(lines, first);
        // A line changed keeps its length, blanks after it, so that the
        // chunks are cut where they were.
        if (lines.size() == base.size())
            for (std::size_t i = 0; i < lines.size(); i++)
                if (lines[i].size() < base[i].size())
                    lines[i].resize(base[i].size(), ' ');
        for (bool last_end : {true, false}) {
            const std::string text = joined(lines, c.crlf, last_end);
            data_table one;
            std::string one_error;
            const bool one_ok = read_as_one_stream(text, one, one_error);
            for (unsigned threads : {1u, 2u, 8u}) {
                data_table t;
                std::string error;
                const bool ok = parse_bytes("in", text.data(), text.data() + text.size(), threads, t, error);
                const std::string where = std::string(c.what) + (last_end ? "" : ", no last line end") +
                                          ", threads " + std::to_string(threads);
                EXPECT_EQ(ok, one_ok) << where;
                EXPECT_EQ(error, one_error) << where;
                EXPECT_TRUE(same_table(t, one) || !ok) << where;
            }
        }
    }
}

// Small inputs cut at their own line ends, where real chunks never fall:
// chunks that are a lone line end, a lone CR, a header after chunks with
// no content, a refusal's line counted over many chunks; lines without a
// point among them, so that the points are moved together, with a model's
// constants as well as without.
TEST(DataFile, SmallChunksJoinAsOneStream)
{
    const std::vector<std::string> texts = {
        "\n1 2\n3 4\n",
        "\r\n\r\nx y\r\n1 2\r\n",
        "1 2\n\r",
        "1 2\n\r\n\r",
        "\n\n# a\nx y\n1 2\nx y\n",
        "\n\n1 one\n",
        "\n1 2\n\n3 4 5\n1 x\n",
        "# only\n\n",
        "\n",
        "1 2\n4 5\n# c\n6 7\n\n8 9\n10 11\n12 13",
        "x y\n1 2\n4 5\n6 7\n3 1\n",
    };
    for (const expr::program* model : {static_cast<const expr::program*>(nullptr), &two_constants()}) {
        for (const std::string& text : texts) {
            data_table one;
            std::string one_error;
            const bool one_ok = read_as_one_stream(text, one, one_error, model);
            // Cut at every line end, then at every second.
            for (std::size_t step : {1u, 2u}) {
                std::vector<std::size_t> ends;
                std::size_t count = 0;
                for (std::size_t i = 0; i + 1 < text.size(); i++)
                    if (text[i] == '\n' && count++ % step == 0)
                        ends.push_back(i + 1);
                ends.push_back(text.size());
                for (unsigned threads : {1u, 3u}) {
                    data_table t;
                    std::string error;
                    const bool ok = parse_chunks("in", text.data(), ends, threads, t, error, model);
                    const std::string where = testing::PrintToString(text) + ", " + std::to_string(ends.size()) +
                                              " chunks, threads " + std::to_string(threads) +
                                              (model ? ", a model" : "");
                    EXPECT_EQ(ok, one_ok) << where;
                    EXPECT_EQ(error, one_error) << where;
                    EXPECT_TRUE(same_table(t, one) || !ok) << where;
                }
            }
        }
    }
}

// The same through the program: a file large enough for the threads, its
// output and refusal at 2 and 8 threads those of one (their bytes as they
// are, for csv's line ends).
TEST(DataFile, TheProgramReadsOnThreadsAsOnOne)
{
    std::vector<std::string> lines = threaded_lines();
    const std::string good = joined(lines, false);
    lines[lines.size() / 2 + 3] = "0.5 1 2";
    lines[lines.size() - 10] = "0.5 two";
    const std::string bad = joined(lines, true, false);
    ASSERT_GT(bad.size(), 256u * 1024) << "the files are read on the threads";
    temp_file g("numopt-threads-good.txt", good), b("numopt-threads-bad.txt", bad);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"fit", "--data=" + g.name, "--max-evaluations=3", "--format=csv"},
             {"fit", "--data=" + g.name, "--params=a,b", "--model=a*x+b*x^2", "--max-evaluations=3"},
             {"fit", "--data=" + b.name}}) {
        std::vector<std::string> one_args = args;
        one_args.push_back("--threads=1");
        const outcome one = records(one_args);
        for (const char* t : {"--threads=2", "--threads=8"}) {
            std::vector<std::string> many = args;
            many.push_back(t);
            const outcome o = records(many);
            EXPECT_EQ(o.out, one.out) << args[1] << " " << t;
            EXPECT_EQ(o.err, one.err) << args[1] << " " << t;
            EXPECT_EQ(o.exit_code, one.exit_code) << args[1] << " " << t;
        }
    }
    EXPECT_EQ(numopt({"fit", "--data=" + b.name, "--threads=8"}).err,
              "numopt fit: numopt-threads-bad.txt:8004: 3 fields, not 2 (x and y)\n");
}

TEST(DataFile, EachLineReadsAsItWouldAlone)
{
    // The reader keeps its numbers' storage from line to line: a short
    // number after a long one, decimal after hexadecimal, a tie after a
    // number cut short must come out as if read alone, whichever way the
    // input's reads cut the lines.
    const std::string long_x = "0." + std::string(1200, '3') + "1";
    const std::vector<std::string> lines = {
        long_x + " 1", "9007199254740993 1", "0.5 2", "0x1.8p3 -0", "7 1e-3", "-123456789012345678901234567890e-20 5",
        "2.5e-320 1", "1.5 2.5", "0x.1 0x1p-2", "1e100 1e-100", "3, 4", "0 0",
    };
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
        std::size_t at = 0;
        byte_source in = [&](char* b, std::size_t n) -> long {
            std::size_t k = std::min({n, piece, all.size() - at});
            std::memcpy(b, all.data() + at, k);
            at += k;
            return static_cast<long>(k);
        };
        data_table t;
        std::string error;
        ASSERT_TRUE(parse_data("in", in, t, error)) << error;
        ASSERT_EQ(t.x.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); i++) {
            generated g{[&](std::size_t j) { return lines[i][j]; }, lines[i].size()};
            data_table one;
            ASSERT_TRUE(parse_data("one", std::ref(g), one, error)) << error;
            EXPECT_EQ(bits_of(t.x[i]), bits_of(one.x[0])) << lines[i] << " in pieces of " << piece;
            EXPECT_EQ(bits_of(t.X[i]), bits_of(one.X[0])) << lines[i] << " in pieces of " << piece;
            EXPECT_EQ(bits_of(t.y[i]), bits_of(one.y[0])) << lines[i] << " in pieces of " << piece;
            EXPECT_EQ(t.line[i], i + 1);
        }
    }
}

// The box of the grid, an eighth wider than the points visited, reaches
// past the largest single when the steps are that long: it is cut back to
// the largest single, the run ends as its search did.
TEST(Numopt, TheGridStaysInSingleRange)
{
    outcome o = run_program_bytes(NUMOPT_PATH, {"fit", "--step=3e38", "--grid=3", "--format=csv"});
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exit_code, 0);
    std::vector<std::string> as, bs;
    std::size_t at = 0;
    while ((at = o.out.find("\ngrid,", at)) != std::string::npos) {
        at++;
        std::string line = o.out.substr(at, o.out.find('\n', at) - at);
        std::vector<std::string> f;
        for (std::size_t i = 0;; i++) {
            std::size_t comma = line.find(',', i);
            f.push_back(line.substr(i, comma - i));
            if (comma == std::string::npos)
                break;
            i = comma;
        }
        ASSERT_GT(f.size(), 8u) << line;
        as.push_back(f[7]);
        bs.push_back(f[8]);
    }
    ASSERT_EQ(as.size(), 9u) << o.out;
    const std::vector<std::string> edges = {"-3.4028235e+38", "3.4028235e+38"};
    for (const auto& column : {as, bs}) {
        EXPECT_EQ(std::count(column.begin(), column.end(), edges[0]), 3) << "the low edge, at the largest single";
        EXPECT_EQ(std::count(column.begin(), column.end(), edges[1]), 3) << "the high edge, at the largest single";
    }
    EXPECT_NE(o.out.find("\nsummary,"), std::string::npos);
    EXPECT_NE(o.out.find(",tolerance,,true,"), std::string::npos) << last_lines(o.out, 1);
}

#ifndef _WIN32
// numopt started with its standard streams on the descriptors given;
// `before` runs in the child just before the exec.
pid_t start_numopt(const std::vector<std::string>& args, int in, int out, int err,
                   const std::function<void()>& before = {})
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (before)
            before();
        exec_program(NUMOPT_PATH, args);
        _exit(127);
    }
    return pid;
}

// The child's wait status once it has ended, or -1 after `seconds` (the
// child killed).
int finish(pid_t pid, int seconds)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int exit_code(int status)
{
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct descriptor {
    int fd;
    explicit descriptor(int f) : fd(f) {}
    descriptor(const std::string& path, int flags) : fd(open(path.c_str(), flags, 0600)) {}
    ~descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
};

// Standard output a non-blocking pipe whose reader is slow: the pipe fills,
// each write meets EAGAIN, and every line must still arrive, once, in order.
TEST(Streams, ANonBlockingPipeGetsEveryLine)
{
    const std::vector<std::string> args = {"fit", "--trace", "--format=csv", "--grid=60"};
    outcome blocking = numopt(args);
    ASSERT_EQ(blocking.exit_code, 0);
    ASSERT_GT(blocking.out.size(), std::size_t(4) << 16) << "more than a pipe holds";

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    descriptor reader(p[0]);
    ASSERT_EQ(fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK), 0);
    temp_file err("numopt-nonblocking.err", "");
    descriptor null("/dev/null", O_RDONLY), e(err.name, O_WRONLY);
    pid_t pid = start_numopt(args, null.fd, p[1], e.fd, [&] { close(reader.fd); });
    close(p[1]);
    std::string got;
    char buffer[1000];
    for (int reads = 0;; reads++) {
        if (reads % 64 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pipe fills meanwhile
        ssize_t k = read(reader.fd, buffer, sizeof buffer);
        if (k > 0)
            got.append(buffer, static_cast<std::size_t>(k));
        else if (!(k < 0 && errno == EINTR))
            break;
    }
    int status = finish(pid, 60);
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_EQ(read_file(err.name), "");
    EXPECT_EQ(got.size(), blocking.out.size());
    EXPECT_TRUE(got == blocking.out) << "the same bytes as the blocking run";
}

// Standard input a non-blocking pipe whose data come later, in pieces: the
// read waits for them instead of failing.
TEST(Streams, ANonBlockingStandardInputIsWaitedFor)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    descriptor writer(p[1]);
    ASSERT_EQ(fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK), 0);
    temp_file out("numopt-nbin.out", ""), err("numopt-nbin.err", "");
    descriptor o(out.name, O_WRONLY), e(err.name, O_WRONLY);
    pid_t pid = start_numopt({"fit", "--data=-"}, p[0], o.fd, e.fd, [&] { close(writer.fd); });
    close(p[0]);
    const std::string points = builtin_points;
    // A reader that gave up early makes a write fail here, not end the test.
    void (*was)(int) = signal(SIGPIPE, SIG_IGN);
    for (std::size_t at = 0; at < points.size(); at += 9) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string piece = points.substr(at, 9);
        EXPECT_EQ(write(writer.fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    signal(SIGPIPE, was);
    close(writer.fd);
    writer.fd = -1;
    int status = finish(pid, 30);
    EXPECT_EQ(read_file(err.name), "");
    EXPECT_EQ(exit_code(status), 0);
    EXPECT_EQ(read_file(out.name), fitab_out);
}

// A read that fails gives its cause.
TEST(Streams, ReadErrorsNameTheirCause)
{
    const struct {
        std::string data;
        const char* in;  // standard input
        const char* err;
    } cases[] = {
        {"-", "/tmp", "numopt fit: -: read error: Is a directory\n"},
        // Opened, but address 0 of the process, where the read begins, is not mapped.
        {"/proc/self/mem", "/dev/null", "numopt fit: /proc/self/mem: read error: Input/output error\n"},
    };
    for (const auto& c : cases) {
        temp_file out("numopt-readerror.out", ""), err("numopt-readerror.err", "");
        descriptor i(c.in, O_RDONLY), o(out.name, O_WRONLY), e(err.name, O_WRONLY);
        ASSERT_GE(i.fd, 0) << c.in;
        int status = finish(start_numopt({"fit", "--data=" + c.data}, i.fd, o.fd, e.fd), 30);
        EXPECT_EQ(read_file(err.name), c.err) << c.data;
        EXPECT_EQ(read_file(out.name), "") << c.data;
        EXPECT_EQ(exit_code(status), 2) << c.data;
    }
}

// Typed at a terminal, the points end at the first Ctrl-D of a line of its
// own: the reader stops at the first end of input, without a second read.
TEST(Streams, ATerminalsInputEndsAtTheFirstCtrlD)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    descriptor m(master), s(slave);
    temp_file out("numopt-ctrl-d.out", ""), err("numopt-ctrl-d.err", "");
    descriptor o(out.name, O_WRONLY), e(err.name, O_WRONLY);
    pid_t pid = start_numopt({"fit", "--data=-"}, slave, o.fd, e.fd, [master] { close(master); });
    close(s.fd);
    s.fd = -1;
    const std::string typed = std::string(builtin_points) + "\x04";
    for (char c : typed) {
        ASSERT_EQ(write(m.fd, &c, 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The echo is read as it comes, so that the terminal never holds it up.
    int status = -1;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(emulated() ? 20 : 5);
    for (;;) {
        char echo[256];
        pollfd p{m.fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(m.fd, echo, sizeof echo) <= 0)
            p.revents = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "still reading after the first Ctrl-D";
            status = finish(pid, 0);
            break;
        }
    }
    EXPECT_EQ(exit_code(status), 0) << read_file(err.name);
    EXPECT_EQ(read_file(out.name), fitab_out);
}

// A long run: 20,000 points and a tolerance far below the default (650
// evaluations of W, half a second where the build is fast).
// Long enough a run to be interrupted on one thread, W's values at the
// search's points remembered.
std::string long_run_points()
{
    std::string text;
    for (int i = 0; i < 60000; i++)
        text += std::to_string(i % 1000) + "e-3 " + std::to_string(i % 7) + "\n";
    return text;
}

// The value of `name` in a record of the format: a json member, a csv
// column (by the header), or a text trace's name=value.
std::string value_of(const std::string& line, const std::string& name, const std::vector<std::string>& header)
{
    if (line.rfind("{", 0) == 0) {
        std::size_t at = line.find("\"" + name + "\":");
        if (at == std::string::npos)
            return "";
        at += name.size() + 3;
        std::string v = line.substr(at, line.find_first_of(",}", at) - at);
        return v.size() >= 2 && v[0] == '"' ? v.substr(1, v.size() - 2) : v;
    }
    if (line.rfind("# ", 0) == 0) {
        if (name == "event")
            return line.substr(2, line.find(' ', 2) - 2);
        std::size_t at = line.find(" " + name + "=");
        if (at == std::string::npos)
            return "";
        at += name.size() + 2;
        return line.substr(at, line.find(' ', at) - at);
    }
    std::vector<std::string> f;
    for (std::size_t i = 0;; i++) {
        std::size_t comma = line.find(',', i);
        f.push_back(line.substr(i, comma - i));
        if (comma == std::string::npos)
            break;
        i = comma;
    }
    for (std::size_t c = 0; c < header.size() && c < f.size(); c++)
        if (header[c] == name)
            return f[c];
    return "";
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

// SIGINT, SIGTERM or SIGHUP at a random moment of a run: the records so far,
// each whole, then the summary with the counts of the last event and stop
// interrupted; status 128 + the signal.  The text format's lines are whole.
TEST(Streams, AnInterruptedRunEndsWithItsRecordsWholeAndASummary)
{
    temp_file data("numopt-long-run.txt", long_run_points());
    const std::vector<std::string> formats[] = {{"--format=csv", "--trace"}, {"--format=json", "--trace"},
                                                {"--trace"}, {}};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto& format : formats) {
        for (int sig : signals) {
            std::vector<std::string> args = {"fit", "--data=" + data.name, "--tolerance=1e-7", "--threads=1"};
            args.insert(args.end(), format.begin(), format.end());
            const std::string shows = (format.empty() ? std::string("text") : format[0]) + " " + strsignal(sig);
            temp_file out("numopt-interrupted.out", ""), err("numopt-interrupted.err", "");
            descriptor null("/dev/null", O_RDONLY), o(out.name, O_WRONLY), e(err.name, O_WRONLY);
            pid_t pid = start_numopt(args, null.fd, o.fd, e.fd);
            // Once the first line is out the run has begun, and the signal
            // is the program's to take.
            struct stat st {};
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (stat(out.name.c_str(), &st) == 0 && st.st_size == 0 && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int delay = std::uniform_int_distribution<int>(0, 150)(random);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            kill(pid, sig);
            int status = finish(pid, 30);
            SCOPED_TRACE(shows + ", signalled " + std::to_string(delay) + " ms after its first line");
            EXPECT_EQ(exit_code(status), 128 + sig);
            EXPECT_EQ(read_file(err.name), std::string("numopt fit: interrupted by ") +
                                               (sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP") +
                                               "\n");
            const std::string text = read_file(out.name);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\n') << "the last line whole";
            std::vector<std::string> lines = lines_of(text);
            std::vector<std::string> header;
            const std::regex report(" (W|a|b) = -?[0-9][.][0-9]{6}e[+-][0-9]{2,3}");
            if (format.empty()) {
                for (const std::string& l : lines)
                    EXPECT_TRUE(std::regex_match(l, report)) << "a whole report line: " << l;
                continue;
            }
            if (format[0] == "--format=csv") {
                for (std::size_t i = 0;; i++) {
                    std::size_t comma = lines[0].find(',', i);
                    header.push_back(lines[0].substr(i, comma - i));
                    if (comma == std::string::npos)
                        break;
                    i = comma;
                }
                for (const std::string& l : lines)
                    EXPECT_EQ(std::count(l.begin(), l.end(), ','), long(header.size()) - 1) << "a whole record: " << l;
            } else if (format[0] == "--format=json") {
                for (const std::string& l : lines)
                    EXPECT_TRUE(l.rfind("{\"event\":\"", 0) == 0 && l.back() == '}' &&
                                std::count(l.begin(), l.end(), '"') % 2 == 0)
                        << "a whole record: " << l;
            } else {
                for (const std::string& l : lines)
                    EXPECT_TRUE(l.rfind("# ", 0) == 0 || std::regex_match(l, report)) << "a whole line: " << l;
            }
            ASSERT_GE(lines.size(), 3u);
            const std::string& summary = lines.back();
            EXPECT_EQ(value_of(summary, "event", header), "summary") << summary;
            EXPECT_EQ(value_of(summary, "stop", header), "interrupted") << summary;
            // The last event's record before it, the counts the same; 0
            // when the signal came before the first event, while the data
            // records were written.
            std::size_t last = lines.size() - 2;
            while (last > 0 && lines[last].rfind(" W = ", 0) == 0)
                last--;
            const std::string event = value_of(lines[last], "event", header);
            const bool none = event == "data" || event == "start";
            for (const char* count : {"passes", "steps", "halvings", "evaluations"})
                EXPECT_EQ(value_of(summary, count, header), none ? "0" : value_of(lines[last], count, header))
                    << count << " of " << lines[last];
        }
    }
}

// A SIGFPE that another process sends is that process's signal: the
// program ends by it, not as a fault of its computation.
TEST(Streams, SIGFPEFromOutsideIsNoFault)
{
    temp_file data("numopt-long-run-fpe.txt", long_run_points());
    temp_file out("numopt-sigfpe.out", ""), err("numopt-sigfpe.err", "");
    descriptor null("/dev/null", O_RDONLY), o(out.name, O_WRONLY), e(err.name, O_WRONLY);
    pid_t pid = start_numopt({"fit", "--data=" + data.name, "--tolerance=1e-7", "--format=csv", "--trace"}, null.fd,
                             o.fd, e.fd);
    struct stat st {};
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (stat(out.name.c_str(), &st) == 0 && st.st_size == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGFPE);
    int status = finish(pid, 30);
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGFPE) << "wait status " << status;
    // An emulator says on standard error that its program died by a signal.
    const std::string said = read_file(err.name);
    if (emulated())
        EXPECT_EQ(said.find("Floating point error"), std::string::npos) << said;
    else
        EXPECT_EQ(said, "");
    EXPECT_EQ(read_file(out.name).find("\nsummary,"), std::string::npos) << "no summary: the fault's or any other";
}

// Memory runs out while the points are read: one line naming the input,
// the line reached and the points kept, status 2.  On several threads it
// may run out in a chunk's table or in the joined one (900,000 points
// under 96 MiB did here, and were told "line 1: after 0 points"); the
// line must then be one thread's, or, where the points were read and the
// threads' stacks or W's terms found no room, the run's own "out of
// memory", status 1; or, where they all found room when read again as one
// stream, the run without a limit.
TEST(Streams, OutOfMemoryWhileReadingIsOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
    if (emulated())
        GTEST_SKIP() << "an emulator reserves the target's address space beyond the limit";
    struct oom_case {
        unsigned long long n;
        std::vector<const char*> threads;
        std::vector<rlim_t> mib;
    };
    const oom_case cases[] = {{3000000, {"--threads=1", "--threads=8"}, {48, 64, 80}},
                              {900000, {"--threads=8"}, {64, 96}}};
    for (const oom_case& c : cases) {
        std::string text;
        for (unsigned long long i = 0; i < c.n; i++)
            text += "0 0\n";
        temp_file data("numopt-oom.txt", text);
        for (const char* threads : c.threads)
            for (rlim_t mib : c.mib) {
                const std::string where =
                    std::to_string(c.n) + " points, " + threads + ", " + std::to_string(mib) + " MiB";
                temp_file out("numopt-oom.out", ""), err("numopt-oom.err", "");
                descriptor null("/dev/null", O_RDONLY), o(out.name, O_WRONLY), e(err.name, O_WRONLY);
                int status = finish(start_numopt({"fit", "--data=" + data.name, threads}, null.fd, o.fd, e.fd, [mib] {
                                        rlimit r{mib << 20, mib << 20};
                                        setrlimit(RLIMIT_AS, &r);
                                    }), 60);
                const std::string message = read_file(err.name);
                if (exit_code(status) == 0) {
                    // Every point found room after all, on the threads or
                    // read again as one stream: the run is the one without
                    // a limit.
                    EXPECT_EQ(message, "") << where;
                    EXPECT_EQ(read_file(out.name), numopt({"fit", "--data=" + data.name, threads}).out) << where;
                    continue;
                }
                EXPECT_EQ(read_file(out.name), "") << where;
                if (message == "numopt fit: out of memory\n") {
                    EXPECT_EQ(exit_code(status), 1) << where;
                    continue;
                }
                EXPECT_EQ(exit_code(status), 2) << where << ": " << message;
                unsigned long long line = 0, points = 0;
                char rest = 0;
                ASSERT_EQ(std::sscanf(message.c_str(),
                                      "numopt fit: numopt-oom.txt:%llu: out of memory after %llu points%c", &line,
                                      &points, &rest), 3) << where << ": " << message;
                EXPECT_EQ(rest, '\n') << where;
                EXPECT_EQ(message.find('\n'), message.size() - 1) << where << ": one line";
                EXPECT_EQ(line, points + 1) << where << ": the line of the next point";
                EXPECT_GT(points, 0u) << where;
                EXPECT_LT(points, c.n) << where;
            }
    }
}

#ifdef NUMOPT_READ_ERROR_SHIM
// A read error part way through a data file: read on the threads, the file
// is read whole first and then told as one thread tells it, so stdout,
// stderr and the status are those of --threads=1 wherever the error comes
// (read ahead of the point by a shim in the child: see read_error_shim.c),
// and a bad line before it is told first.
TEST(DataFile, AReadErrorIsToldAsOneThreadTellsIt)
{
    if (emulated())
        GTEST_SKIP() << "the shim is loaded by the system's own loader";
    std::string text, bad;
    std::vector<std::size_t> line_ends;
    for (int i = 0; i < 30000; i++) {
        text += "0." + std::to_string(100000 + i) + " " + std::to_string(i % 7) + ".25\n";
        line_ends.push_back(text.size());
    }
    ASSERT_GT(text.size(), 256u * 1024) << "the file is read on the threads";
    bad = text;
    bad.replace(line_ends[19999], 1, "x");  // line 20001 starts "x."
    temp_file good_file("numopt-read-error.txt", text), bad_file("numopt-read-error-bad.txt", bad);
    struct at_case {
        const temp_file* file;
        std::size_t at;
        bool read_error;  // else the bad line, before the error
        const char* where;
    };
    const at_case cases[] = {
        {&good_file, 0, true, "at the first byte"},
        {&good_file, 7, true, "inside the first line"},
        {&good_file, line_ends[99], true, "at a line end"},
        {&good_file, 100003, true, "inside a line of the first chunk"},
        {&good_file, 300001, true, "in a later chunk"},
        {&good_file, text.size() - 1, true, "before the last line end"},
        {&bad_file, line_ends[25000], false, "after a bad line"},
        {&bad_file, line_ends[10000], true, "before a bad line"},
    };
    for (const at_case& c : cases) {
        char full[4096];
        ASSERT_NE(realpath(c.file->name.c_str(), full), nullptr);
        const std::string path = full, at = std::to_string(c.at);
        auto run = [&](const char* threads) {
            temp_file out("numopt-read-error.out", ""), err("numopt-read-error.err", "");
            descriptor null("/dev/null", O_RDONLY), o(out.name, O_WRONLY), e(err.name, O_WRONLY);
            const int status = finish(start_numopt({"fit", "--data=" + c.file->name, threads, "--max-evaluations=2"},
                                                   null.fd, o.fd, e.fd, [&] {
                                                       setenv("LD_PRELOAD", NUMOPT_READ_ERROR_SHIM, 1);
                                                       setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
                                                       setenv("NUMOPT_FAIL_FILE", path.c_str(), 1);
                                                       setenv("NUMOPT_FAIL_AT", at.c_str(), 1);
                                                   }), 60);
            outcome r;
            r.out = read_file(out.name);
            r.err = read_file(err.name);
            r.exit_code = exit_code(status);
            return r;
        };
        const outcome one = run("--threads=1");
        const std::string name = c.file->name;
        if (c.read_error)
            EXPECT_EQ(one.err, "numopt fit: " + name + ": read error: Is a directory\n") << c.where;
        else
            EXPECT_EQ(one.err.rfind("numopt fit: " + name + ":20001: x ", 0), 0u) << c.where << ": " << one.err;
        EXPECT_EQ(one.out, "") << c.where;
        for (const char* threads : {"--threads=2", "--threads=8"}) {
            const outcome many = run(threads);
            EXPECT_EQ(many.out, one.out) << c.where << ", " << threads;
            EXPECT_EQ(many.err, one.err) << c.where << ", " << threads;
            EXPECT_EQ(many.exit_code, one.exit_code) << c.where << ", " << threads;
        }
    }
}
#endif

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

// A run of numopt with standard error on a pseudo-terminal, and standard
// output there too or in the file `out`; what the terminal was sent, and
// the exit status.
std::string on_terminal(const std::vector<std::string>& args, const temp_file* out, int& status)
{
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return "";
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return "";
    }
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
        int o = out ? open(out->name.c_str(), O_WRONLY | O_TRUNC) : slave;
        check(o >= 0 && dup2(o, STDOUT_FILENO) >= 0, "stdout");
        int n = open("/dev/null", O_RDONLY);
        check(n >= 0 && dup2(n, STDIN_FILENO) >= 0, "stdin");
        exec_program(NUMOPT_PATH, args);
        check(false, "exec");
    }
    close(slave);
    std::string shown;
    char buffer[4096];
    for (;;) {
        ssize_t k = read(master, buffer, sizeof buffer);
        if (k > 0)
            shown.append(buffer, static_cast<std::size_t>(k));
        else if (!(k < 0 && errno == EINTR))
            break;
    }
    close(master);
    status = -1;
    int wait_status = 0;
    if (waitpid(pid, &wait_status, 0) != pid)
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
    else if (WIFEXITED(wait_status))
        status = WEXITSTATUS(wait_status);
    return shown;
}

// 200,000 points: W takes some milliseconds, so that the run lasts long
// enough for the progress line to be shown.
std::string long_data()
{
    std::string text;
    for (int i = 0; i < 600000; i++)
        text += std::to_string(i % 1000) + "e-3 " + std::to_string(i % 7) + "\n";
    return text;
}

TEST(Numopt, ProgressOnATerminalIsErased)
{
    temp_file f("numopt-progress.txt", long_data());
    const std::vector<std::string> args = {"fit", "--data=" + f.name, "--max-evaluations=100"};
    outcome plain = numopt(args);
    ASSERT_EQ(plain.exit_code, 4);

    temp_file out("numopt-progress.out", "");
    int status = 0;
    std::string err = on_terminal(args, &out, status);
    EXPECT_EQ(status, 4) << err;
    EXPECT_EQ(read_file(out.name), plain.out) << "standard output is the same";
    EXPECT_EQ(screen(err), std::vector<std::string>{
        "numopt fit: stopped at the limit on evaluations of W (--max-evaluations)"}) << err;
    // Whether a line was shown at all depends on how long the run took.
    RecordProperty("progress_shown", err.find("evaluations, W = ") != std::string::npos ? "yes" : "no");
}

// Both streams on the terminal, with a trace line after every progress
// line: each record finds the line erased, so the screen holds the records
// as they are, and nothing of the progress.
TEST(Numopt, ProgressIsErasedBeforeEveryRecordOnTheSameTerminal)
{
    temp_file f("numopt-progress-trace.txt", long_data());
    const std::vector<std::string> args = {"fit", "--data=" + f.name, "--trace", "--threads=1"};
    outcome plain = numopt(args);
    ASSERT_EQ(plain.exit_code, 0);

    int status = 0;
    std::string shown = on_terminal(args, nullptr, status);
    EXPECT_EQ(status, 0);
    // Without a line shown the test shows nothing: the run must be long.
    ASSERT_NE(shown.find("evaluations, W = "), std::string::npos)
        << "the run ended before a progress line was due (half a second)";
    EXPECT_EQ(screen(shown), lines_of(plain.out));
}
#endif

} // namespace
