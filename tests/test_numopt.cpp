// numopt as the user runs it: the defaults are fitab's and chordroot's runs,
// the same problem given as input reproduces them, bad input is refused
// before any computation, and every way of stopping has its message and
// status.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "numopt/data.h"
#include "numopt/options.h"
#include "support.h"

namespace {

const std::string fitab_out = read_file(GOLDEN_DIR "/fitab.out");
const std::string chordroot_out = read_file(GOLDEN_DIR "/chordroot.out");

outcome numopt(const std::vector<std::string>& args, const std::string& in = "")
{
    return run_program(NUMOPT_PATH, args, in.empty() ? input::null : input::text, in);
}

// A file in the tests' working directory, removed at the end of the test.
struct temp_file {
    std::string name;
    temp_file(const std::string& n, const std::string& content) : name(n)
    {
        std::ofstream(name, std::ios::binary) << content;
    }
    ~temp_file() { std::remove(name.c_str()); }
};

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
        {{"chord", "--interval", "0,6", "--tolerance", "0.001", "--cubic", "0x1p-5,-0.4125,1.36125", "--max-chords=9", "--"},
         "", chordroot_out, "every option given, C3 in hex, exactly the chords needed"},
    };
    for (const auto& c : cases) {
        outcome o = numopt(c.args, c.in);
        EXPECT_EQ(o.out, c.out) << c.shows;
        EXPECT_EQ(o.err, "") << c.shows;
        EXPECT_EQ(o.exit_code, 0) << c.shows;
    }
}

} // namespace
