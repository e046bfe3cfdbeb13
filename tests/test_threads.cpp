// W's terms on several threads: the same bits as on one, whatever the size
// of the data against the chunks, and through the whole program the same
// records and the same first fault at 1, 2 and 8 threads.
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "methods/expression.h"
#include "methods/terms.h"
#include "support.h"

namespace {

// Random points: x in [0, 1), y in [0, 1.2), as %.17g text.
std::string random_points(std::size_t n, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> ux(0.0, 1.0), uy(0.0, 1.2);
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < n; i++) {
        const double x = ux(g), y = uy(g);
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y);
        text += line;
    }
    return text;
}

// The same points with `line` put in before point `before` (counted from 1).
std::string with_line_at(const std::string& text, std::size_t before, const std::string& line)
{
    std::size_t at = 0;
    for (std::size_t k = 1; k < before; k++)
        at = text.find('\n', at) + 1;
    return text.substr(0, at) + line + text.substr(at);
}

// Where two outputs part: "" when they are the same, else the number of
// the first line that differs and that line in each.
std::string parting(const std::string& u, const std::string& v)
{
    if (u == v)
        return "";
    std::size_t at = 0, line = 1;
    while (at < u.size() && at < v.size() && u[at] == v[at]) {
        if (u[at] == '\n')
            line++;
        at++;
    }
    const std::size_t from = u.rfind('\n', at ? at - 1 : 0);
    const std::size_t start = from == std::string::npos || at == 0 ? 0 : from + 1;
    auto rest = [&](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return "line " + std::to_string(line) + ": '" + rest(u) + "' against '" + rest(v) + "'";
}

std::string threads(int n)
{
    return "--threads=" + std::to_string(n);
}

// A model of x and (a, b) through an expression, with its data constants.
struct expression_fixture {
    expr::program prog;
    std::vector<double> x, X, y, constants;
    fit_data data{};
    std::size_t per_point = 0;

    expression_fixture(const std::string& text, std::size_t n, unsigned seed)
    {
        expr::names names;
        names.data = "x";
        names.parameters = {"a", "b"};
        expr::error err;
        EXPECT_TRUE(expr::compile(text, names, prog, err)) << err.what;
        per_point = expr::constant_count(prog);
        std::mt19937_64 g(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (std::size_t i = 0; i < n; i++) {
            const double xi = u(g);
            const number::exact ex = number::exactly(xi);
            x.push_back(xi);
            X.push_back(0.0);  // unread: the expression has its own constants
            y.push_back(1.2 * u(g));
            std::vector<double> c(per_point);
            std::string what;
            EXPECT_TRUE(expr::constants_at(prog, ex, c.data(), what)) << what;
            constants.insert(constants.end(), c.begin(), c.end());
        }
        data = {n, x.data(), X.data(), y.data()};
    }
};

ext f_of(const void* context, std::size_t i, const single* p)
{
    const expression_fixture& e = *static_cast<const expression_fixture*>(context);
    return expr::evaluate(e.prog, p, e.per_point ? e.constants.data() + i * e.per_point : nullptr, single(0.0f),
                          nullptr);
}

bool same_bits(ext u, ext v)
{
    const ext_bits a = bits(u), b = bits(v);
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

} // namespace

// Below the points where W takes the threads, none is started, whatever
// the count asked for; from there, the count asked for.  First in this
// file: the threads, once started, stay for the process.
TEST(Threads, NoneStartedForFewerPointsThanWTakes)
{
    threads_start(8, 4);
    EXPECT_EQ(threads_in_use(), 1u);
    threads_start(8, threads_from_points - 1);
    EXPECT_EQ(threads_in_use(), 1u);
    threads_start(8, threads_from_points);
    EXPECT_EQ(threads_in_use(), 8u);
}

// Sizes below, at and past the point where the threads take over, and ones
// that leave a short last chunk: W with its terms on 8 threads has the
// bits of W on this one, at points spread over the parameters.
TEST(Threads, WHasTheBitsOfOneThreadAtEverySize)
{
    threads_start(8, threads_from_points);
    ASSERT_EQ(threads_in_use(), 8u);
    const std::size_t sizes[] = {1, threads_from_points - 1, threads_from_points, threads_from_points + 1, 10007,
                                 65536, 100003};
    for (std::size_t n : sizes) {
        expression_fixture e("a*exp(-b*x)+atan(a*x)/(1+b*x^2)", n, static_cast<unsigned>(n));
        const model threaded = {&e.data, f_of, &e, nullptr, threaded_W};
        const model alone = {&e.data, f_of, &e};
        std::mt19937 g(7);
        std::uniform_real_distribution<float> u(-3.0f, 3.0f);
        for (int k = 0; k < 20; k++) {
            const single p[2] = {u(g), u(g)};
            const ext w1 = model_W(alone, p), w8 = model_W(threaded, p);
            EXPECT_TRUE(same_bits(w1, w8)) << "n = " << n << " at a = " << p[0].f << ", b = " << p[1].f << ": "
                                           << to_double(w1) << " against " << to_double(w8);
        }
    }
}

// Whole runs on 10^5 random points, traced in csv (every W with its bits):
// the same records at 1, 2 and 8 threads, for fitab's model over the data
// and for an expression.
TEST(Threads, EveryRecordIsTheSameAtOneTwoAndEightThreads)
{
    temp_file f("numopt-threads-1e5.txt", random_points(100000, 1));
    const std::vector<std::vector<std::string>> runs = {
        {"fit", "--data=" + f.name, "--format=csv", "--trace", "--max-evaluations=60"},
        {"fit", "--data=" + f.name, "--format=csv", "--trace", "--max-evaluations=60", "--model=a*exp(-b*x)+atan(x)*b",
         "--start=0.5,1"},
    };
    for (const std::vector<std::string>& args : runs) {
        std::vector<std::string> a = args;
        a.push_back(threads(1));
        const outcome one = run_program_bytes(NUMOPT_PATH, a);
        ASSERT_EQ(one.exit_code, 4) << one.err;  // the limit on evaluations
        ASSERT_NE(one.out.find("\nprobe,"), std::string::npos);
        for (int n : {2, 8}) {
            a.back() = threads(n);
            const outcome o = run_program_bytes(NUMOPT_PATH, a);
            EXPECT_EQ(parting(one.out, o.out), "") << args.back() << " at " << n << " threads";
            EXPECT_EQ(o.err, one.err);
            EXPECT_EQ(o.exit_code, one.exit_code);
        }
    }
}

// A point deep in the data that faults: the same lines on both streams and
// the same status at 2 and 8 threads as at 1, the note naming that point,
// also where a later point would fault first on another thread.
TEST(Threads, TheFirstFaultInDataOrderEndsTheRun)
{
    const std::string points = random_points(100000, 2);
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::size_t, std::string>> lines;  // put in, the last first
        const char* note;  // in standard error
    } cases[] = {
        {{"--model=a/(x-0.5)+b"}, {{70001, "0.5 1\n"}}, "data point 70001 (line 70001: x = 0.5, y = 1): the division"},
        {{"--model=(a-a)/(x-0.5)+b"}, {{99999, "0.5 1\n"}}, "data point 99999 (line 99999: x = 0.5, y = 1)"},
        {{"--model=exp(a*x)*b"}, {{80001, "1e5 1\n"}}, "data point 80001 (line 80001: x = 1e+05, y = 1): the function 'exp'"},
        {{"--model=a*x+b"}, {{50001, "1e308 1\n"}}, "data point 50001 (line 50001: x = 1e+308, y = 1): the residual"},
        {{"--start=1,-2"}, {{60001, "0.5 1\n"}}, "data point 60001 (line 60001: x = 0.5, y = 1): 1 + b*x is 0"},
        // The divide at 90001 comes later in the data than the square root
        // of -0.5 at 30001: the Domain fault is the one.
        {{"--model=sqrt(x+0.5)*a+b/(x-0.5)"}, {{90001, "0.5 1\n"}, {30001, "-1 1\n"}},
         "data point 30001 (line 30001: x = -1, y = 1): the function 'sqrt'"},
    };
    for (const auto& c : cases) {
        std::string text = points;
        for (const auto& l : c.lines)
            text = with_line_at(text, l.first, l.second);
        temp_file f("numopt-threads-fault.txt", text);
        for (const char* format : {"--format=text", "--format=json"}) {
            std::vector<std::string> a = {"fit", "--data=" + f.name, format};
            a.insert(a.end(), c.args.begin(), c.args.end());
            a.push_back(threads(1));
            const outcome one = run_program_bytes(NUMOPT_PATH, a);
            EXPECT_EQ(one.exit_code, 3) << c.args[0];
            EXPECT_NE(one.err.find(c.note), std::string::npos) << c.args[0] << ": " << one.err;
            for (int n : {2, 8}) {
                a.back() = threads(n);
                const outcome o = run_program_bytes(NUMOPT_PATH, a);
                EXPECT_EQ(parting(one.out, o.out), "") << c.args[0] << " " << format << " at " << n << " threads";
                EXPECT_EQ(o.err, one.err) << c.args[0] << " " << format << " at " << n << " threads";
                EXPECT_EQ(o.exit_code, one.exit_code);
            }
        }
    }
}
