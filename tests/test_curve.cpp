// numopt's curve records: the model (fit) or Pr_V and V (chord) at evenly
// spaced points, the values the run itself computes.  They are checked
// against W as the search evaluated it, against fitab's model, the
// compiled expression and the cubic, and for their faults.
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "methods/expression.h"
#include "number/number.h"
#include "records_csv.h"
#include "support.h"

namespace {

outcome numopt(const std::vector<std::string>& args)
{
    return run_program_bytes(NUMOPT_PATH, args);
}

std::string hex_of(ext v)
{
    char h[number::ext_hex_max];
    return std::string(h, number::ext_hex(bits(v), h));
}

ext ext_of_hex(const std::string& h)
{
    ext_bits b;
    b.sign_exponent = static_cast<std::uint16_t>(std::stoul(h.substr(0, 4), nullptr, 16));
    b.significand = std::stoull(h.substr(5), nullptr, 16);
    return from_bits(b);
}

double double_of(const std::string& text)
{
    number::exact x;
    double v = 0.0;
    EXPECT_EQ(number::read(text.data(), text.data() + text.size(), x), number::status::ok) << text;
    EXPECT_EQ(number::to_double(x, v), number::status::ok) << text;
    return v;
}

single single_of(const std::string& text)
{
    number::exact x;
    single v = 0.0f;
    EXPECT_EQ(number::read(text.data(), text.data() + text.size(), x), number::status::ok) << text;
    EXPECT_EQ(number::to_single(x, v), number::status::ok) << text;
    return v;
}

std::vector<csv_record> of_event(const std::vector<csv_record>& records, const std::string& event)
{
    std::vector<csv_record> out;
    for (const csv_record& r : records)
        if (r.at("event") == event)
            out.push_back(r);
    return out;
}

std::vector<single> point_of(const csv_record& r, const std::vector<std::string>& params)
{
    std::vector<single> p;
    for (const std::string& name : params)
        p.push_back(single_of(r.at(name)));
    return p;
}

// A double's exact value: it reads back to itself, and the exact products
// of it round as the correctly rounded products do (subnormals included).
TEST(Curve, ADoubleIsHeldExactly)
{
    const struct {
        double v, square;
    } cases[] = {
        {0x1.999999999999ap-4, 0x1.47ae147ae147cp-7},
        {0x1.6666666666666p-1, 0x1.f5c28f5c28f5bp-2},
        {-0x1.8p+0, 0x1.2p+1},
        {0x1.7dddf6b095ff1p+511, 0x1.1ccf385ebc8a0p+1023},
        {0x1.d6f34547df3b6p+26, 0x1.b13114c8406fdp+53},
        {0.0, 0.0},
    };
    for (const auto& c : cases) {
        const number::exact x = number::exactly(c.v);
        double back = 1.0, square = 1.0;
        EXPECT_EQ(number::to_double(x, back), number::status::ok) << c.v;
        EXPECT_EQ(back, c.v);
        number::exact s;
        ASSERT_EQ(number::square(x, s), number::status::ok) << c.v;
        EXPECT_EQ(number::to_double(s, square), number::status::ok) << c.v;
        EXPECT_EQ(square, c.square) << c.v;
    }
    // The least subnormal, and three times it.
    number::exact t;
    double v = 0.0;
    ASSERT_EQ(number::times(number::exactly(0x0.0000000000001p-1022), 3, t), number::status::ok);
    EXPECT_EQ(number::to_double(t, v), number::status::ok);
    EXPECT_EQ(v, 0x0.0000000000003p-1022);
    EXPECT_TRUE(number::exactly(-0.0).negative);
}

// On data at 0, 1/4, ..., 1 the curve of 9 points passes through every x
// of the data, and there the search's own W is made of the curve's values:
// W at the start (the first probe's current W) from f0, W at the end from
// f, each residual y - f rounded to double and squared in extended
// precision, summed in data order.
TEST(Curve, ItsValuesAreTheOnesWSums)
{
    temp_file data("curve-dyadic.txt", "0 0.1\n0.25 0.4\n0.5 1\n0.75 0.9\n1 0.7\n");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> params;
    } cases[] = {
        {{}, {"a", "b"}},
        {{"--model=sin(a*x^2)/(1+b*x)"}, {"a", "b"}},
        {{"--params=amp,rate,c", "--model=amp*exp(-rate*x)+c/(x+3)", "--start=1,1,0.5"}, {"amp", "rate", "c"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"fit", "--data=" + data.name, "--trace", "--format=csv", "--curve=9"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string what = args.back();
        outcome o = numopt(args);
        ASSERT_EQ(o.exit_code, 0) << what << ": " << o.err;
        std::vector<csv_record> records = csv_records(o.out);
        std::vector<csv_record> points = of_event(records, "data"), curve = of_event(records, "curve");
        ASSERT_EQ(curve.size(), 9u) << what;
        ASSERT_EQ(points.size(), 5u) << what;
        ext S0 = 0.0, S = 0.0;
        for (std::size_t i = 0; i < points.size(); i++) {
            const csv_record& k = curve[2 * i];
            ASSERT_EQ(double_of(k.at("x")), double_of(points[i].at("x"))) << what << ": curve point " << 2 * i;
            const ext y = ext(double_of(points[i].at("y")));
            const double r0 = to_double(y - ext_of_hex(k.at("f0_hex"))), r = to_double(y - ext_of_hex(k.at("f_hex")));
            S0 = S0 + ext(r0) * ext(r0);
            S = S + ext(r) * ext(r);
        }
        std::vector<csv_record> probes = of_event(records, "probe"), end = of_event(records, "end");
        ASSERT_FALSE(probes.empty()) << what;
        ASSERT_EQ(end.size(), 1u) << what;
        EXPECT_EQ(hex_of(S0), probes[0].at("W_current_hex")) << what << ": W at the start";
        EXPECT_EQ(hex_of(S), end[0].at("W_hex")) << what << ": W at the end";
        EXPECT_EQ(records.back().at("event"), "summary");
    }
}

// Between the data too: the built-in model's curve is fitab's model with
// the double nearest x^2, and fitab's model written as an expression gives
// the same records byte for byte; an expression's curve is the compiled
// expression with its data constants from x's exact value.
TEST(Curve, TheModelBetweenTheData)
{
    const std::vector<std::string> fitab_args = {"fit", "--format=csv", "--curve=50"};
    outcome builtin = numopt(fitab_args);
    ASSERT_EQ(builtin.exit_code, 0) << builtin.err;
    std::vector<std::string> as_expression = fitab_args;
    as_expression.push_back("--model=sin(a*x^2)/(1+b*x)");
    EXPECT_EQ(numopt(as_expression).out, builtin.out);

    std::vector<csv_record> records = csv_records(builtin.out);
    const std::vector<std::string> ab = {"a", "b"};
    const std::vector<single> start = point_of(records.front(), ab), end = point_of(records.back(), ab);
    std::vector<csv_record> curve = of_event(records, "curve");
    ASSERT_EQ(curve.size(), 50u);
    for (const csv_record& k : curve) {
        const double x = double_of(k.at("x"));
        number::exact square;
        double X = 0.0;
        ASSERT_EQ(number::square(number::exactly(x), square), number::status::ok);
        ASSERT_EQ(number::to_double(square, X), number::status::ok);
        EXPECT_EQ(k.at("f0_hex"), hex_of(model_f(start[0], start[1], x, X))) << "x = " << k.at("x");
        EXPECT_EQ(k.at("f_hex"), hex_of(model_f(end[0], end[1], x, X))) << "x = " << k.at("x");
    }

    // One x: every curve point is there.  Its square rounded to extended
    // first and then to double is not the double nearest it, which the
    // model takes.
    temp_file one("curve-one.txt", "0x1.5af844f596727p+0 0.5\n");
    outcome single_x = numopt({"fit", "--data=" + one.name, "--format=csv", "--curve=3", "--tolerance=0.01"});
    ASSERT_EQ(single_x.exit_code, 0) << single_x.err;
    records = csv_records(single_x.out);
    curve = of_event(records, "curve");
    ASSERT_EQ(curve.size(), 3u);
    const std::vector<single> p_end = point_of(records.back(), ab);
    number::exact square;
    double X = 0.0;
    ASSERT_EQ(number::square(number::exactly(0x1.5af844f596727p+0), square), number::status::ok);
    ASSERT_EQ(number::to_double(square, X), number::status::ok);
    ASSERT_NE(X, to_double(ext(0x1.5af844f596727p+0) * ext(0x1.5af844f596727p+0)));
    for (const csv_record& k : curve) {
        EXPECT_EQ(k.at("x"), "1.3553507899836832");
        EXPECT_EQ(k.at("f_hex"), hex_of(model_f(p_end[0], p_end[1], 0x1.5af844f596727p+0, X)));
    }

    // 1/(x+3) and x^3/7 are constants of the point; at x = 0.1 and the like
    // they differ from the same operations on the rounded x.
    const std::string model = "amp*exp(-rate*x)+1/(x+3)+c*x^3/7";
    const std::vector<std::string> params = {"amp", "rate", "c"};
    outcome o = numopt({"fit", "--format=csv", "--curve=13", "--params=amp,rate,c", "--model=" + model,
                        "--start=1,0.5,0.25"});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    records = csv_records(o.out);
    expr::program p;
    expr::error err;
    expr::names names;
    names.data = "x";
    names.parameters = params;
    ASSERT_TRUE(expr::compile(model, names, p, err)) << err.what;
    ASSERT_GE(expr::constant_count(p), 2u);
    const std::vector<single> p0 = point_of(records.front(), params), p1 = point_of(records.back(), params);
    curve = of_event(records, "curve");
    ASSERT_EQ(curve.size(), 13u);
    for (const csv_record& k : curve) {
        std::vector<double> constants(expr::constant_count(p));
        std::string what;
        ASSERT_TRUE(expr::constants_at(p, number::exactly(double_of(k.at("x"))), constants.data(), what)) << what;
        EXPECT_EQ(k.at("f0_hex"), hex_of(expr::evaluate(p, p0.data(), constants.data(), single(0.0f)))) << k.at("x");
        EXPECT_EQ(k.at("f_hex"), hex_of(expr::evaluate(p, p1.data(), constants.data(), single(0.0f)))) << k.at("x");
    }
}

// The chord's curve: Pr_V and V of the cubic, or the compiled function and
// value, at each L; its ends are the interval's, where the sign test
// evaluated Pr_V too.
TEST(Curve, PrVAndVOverTheInterval)
{
    const struct {
        std::vector<std::string> args;
        const char* function;  // null for the cubic
        const char* value;     // null for none
        int status;
    } cases[] = {
        {{}, nullptr, nullptr, 0},
        {{"--interval=0.5,2.5", "--cubic=1,-6,9"}, nullptr, nullptr, 0},
        {{"--function=exp(L) - 3", "--value=L*L/3", "--interval=0,2"}, "exp(L) - 3", "L*L/3", 0},
        // The second chord leaves the interval: the curve is drawn all the same.
        {{"--function=L*tan(L) - 1", "--interval=0.1,1.2"}, "L*tan(L) - 1", nullptr, 7},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"chord", "--format=csv", "--trace", "--curve=17"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string what = c.args.empty() ? "the default" : c.args[0];
        outcome o = numopt(args);
        ASSERT_EQ(o.exit_code, c.status) << what << ": " << o.err;
        std::vector<csv_record> records = csv_records(o.out);
        const csv_record& start = records.front();
        std::vector<csv_record> curve = of_event(records, "curve"), sign = of_event(records, "sign_test");
        ASSERT_EQ(curve.size(), 17u) << what;
        ASSERT_EQ(sign.size(), 1u) << what;
        EXPECT_EQ(curve.front().at("L"), start.at("L10")) << what;
        EXPECT_EQ(curve.back().at("L"), start.at("L11")) << what;
        EXPECT_EQ(curve.front().at("Pr_V_hex"), sign[0].at("Pr_V_L10_hex")) << what;
        EXPECT_EQ(curve.back().at("Pr_V_hex"), sign[0].at("Pr_V_L11_hex")) << what;
        chord_function Pr_V{}, V{};
        cubic k{};  // read by Pr_V and V
        expr::program f, v;
        expr::names names;
        names.variable = "L";
        expr::error err;
        if (c.function) {
            ASSERT_TRUE(expr::compile(c.function, names, f, err)) << err.what;
            if (c.value) {
                ASSERT_TRUE(expr::compile(c.value, names, v, err)) << err.what;
            }
        } else {
            k.C3 = double_of(start.at("C3"));
            k.C2 = double_of(start.at("C2"));
            k.C1 = double_of(start.at("C1"));
            k.P2 = double_of(start.at("P2"));
            k.P1 = double_of(start.at("P1"));
            Pr_V = Pr_V_of(k);
            V = V_of(k);
        }
        for (const csv_record& k : curve) {
            const single L = single_of(k.at("L"));
            const ext P = c.function ? expr::evaluate(f, nullptr, nullptr, L) : Pr_V.at(Pr_V.context, L);
            EXPECT_EQ(k.at("Pr_V_hex"), hex_of(P)) << what << ": L = " << k.at("L");
            if (!c.function || c.value) {
                const ext W = c.function ? expr::evaluate(v, nullptr, nullptr, L) : V.at(V.context, L);
                EXPECT_EQ(k.at("V_hex"), hex_of(W)) << what << ": L = " << k.at("L");
            } else {
                EXPECT_EQ(k.at("V_hex"), "") << what << ": a run without V";
            }
        }
    }
}

// A fault at a curve point ends the run there, as any fault, its note
// naming the point; a constant of the model with no value at a point
// leaves that point's values empty and the run goes on.
TEST(Curve, FaultsAndPointsWithoutAValue)
{
    temp_file two("curve-two.txt", "0 1\n1 2\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* curve;  // the csv's curve records, each "i:x:has f0 and f"
        const char* note;   // the fault's note, "" for none
    } cases[] = {
        {{"fit", "--data=" + two.name, "--model=a/(x-0.5)+b", "--start=1,1"}, 3, "0:0:1",
         "the model at curve point 1 (x = 0.5) and the start point a = 1, b = 1: the division '/' at 1 of "
         "'a/(x-0.5)+b': a division by zero"},
        {{"fit", "--data=" + two.name, "--start=2,-2"}, 3, "0:0:1",
         "the model at curve point 1 (x = 0.5) and the start point a = 2, b = -2: 1 + b*x is 0, the divisor of "
         "sin(a*x^2)"},
        // No sign change on [-3, 3]; the curve's middle point is the pole.
        {{"chord", "--function=1/L - 0.5", "--interval=-3,3"}, 3, "0:-3:1",
         "Pr_V at curve point 1 (L = 0): in --function, the division '/' at 1 of '1/L - 0.5': a division by zero"},
        // 1/(x-0.5) is a constant of the point, and has no value at 0.5.
        {{"fit", "--data=" + two.name, "--model=a*x+b+1/(x-0.5)", "--start=1,1"}, 0, "0:0:1 1:0.5:0 2:1:1", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format=csv", "--curve=3"});
        const std::string what = c.args[1];
        outcome o = numopt(args);
        EXPECT_EQ(o.exit_code, c.status) << what << ": " << o.err;
        std::vector<csv_record> records = csv_records(o.out);
        ASSERT_FALSE(records.empty()) << what;
        std::string curve;
        const bool fit = c.args[0] == "fit";
        for (const csv_record& r : of_event(records, "curve")) {
            const bool has = fit ? !r.at("f0").empty() && !r.at("f").empty() : !r.at("Pr_V").empty();
            EXPECT_EQ(fit && r.at("f0").empty(), fit && r.at("f").empty()) << what;
            curve += (curve.empty() ? "" : " ") + r.at("i") + ":" + r.at(fit ? "x" : "L") + ":" + (has ? "1" : "0");
        }
        EXPECT_EQ(curve, c.curve) << what;
        const csv_record& summary = records.back();
        EXPECT_EQ(summary.at("event"), "summary") << what;
        if (*c.note) {
            EXPECT_EQ(summary.at("stop"), "fault") << what;
            EXPECT_EQ(summary.at("fault"), "divide") << what;
            EXPECT_EQ(summary.at("message"), c.note) << what;
            EXPECT_EQ(o.err, std::string(fit ? "numopt fit: " : "numopt chord: ") + c.note +
                                 "\nFloating point error: Divide by 0.\nAbnormal program termination\n")
                << what;
        } else {
            EXPECT_EQ(summary.at("success"), "true") << what;
            EXPECT_EQ(o.err, "") << what;
        }
    }
}

// The text's lines without the system's line end (CR LF on Windows).
std::vector<std::string> text_lines(const std::string& out)
{
    std::vector<std::string> lines = lines_of(out);
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    return lines;
}

// The text format writes the curve as trace lines, after the report lines,
// in the order i, x, then the values.
TEST(Curve, TextLines)
{
    outcome o = numopt({"fit", "--curve=2"});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    std::vector<std::string> lines = text_lines(o.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " W = 3.374238e-01");
    EXPECT_EQ(lines[lines.size() - 2].rfind("# curve i=0 x=0.2 f0=", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back().rfind("# curve i=1 x=0.9 f0=", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(" f="), std::string::npos) << lines.back();
    o = numopt({"chord", "--curve=2"});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    lines = text_lines(o.out);
    EXPECT_EQ(lines.back().rfind("# curve i=1 L=6 Pr_V=", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(" V="), std::string::npos) << lines.back();
}

} // namespace
