// The expression compiler: the trees it parses, the texts it refuses and
// where, its limits, and the built-in problems written as expressions,
// which must give the built-in functions' bits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chordroot/chordroot.h"
#include "fitab/fitab.h"
#include "methods/expression.h"
#include "support.h"

namespace {

expr::names model_names(std::vector<std::string> params = {"a", "b"})
{
    expr::names n;
    n.data = "x";
    n.parameters = params;
    return n;
}

expr::names chord_names()
{
    expr::names n;
    n.variable = "L";
    return n;
}

number::exact read_exact(const std::string& s)
{
    number::exact x;
    EXPECT_EQ(number::read(s.data(), s.data() + s.size(), x), number::status::ok) << s;
    return x;
}

std::uint64_t ext_word(ext v)
{
    return bits(v).significand;
}

bool same_bits(ext u, ext v)
{
    return bits(u) == bits(v);
}

// Singles from their bits, looked at as bits only: on 32-bit x86 the test's
// own loads of a signalling NaN into the unit would fault.
bool finite_bits(std::uint32_t w)
{
    return (w & 0x7f800000u) != 0x7f800000u;
}

single from_single_bits(std::uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct tree_case {
    const char* text;
    const char* tree;
};

// The tree of each text: precedence, associativity, the exponent's forms,
// and which subtrees of data and numbers fold into one constant ([..]).
TEST(ExpressionParser, TreesShowPrecedenceAssociativityAndFolding)
{
    const tree_case cases[] = {
        {"sin(a*x^2)/(1+b*x)", "(/ (sin (* a [(^ x 2)])) (+ 1 (* b x)))"},
        {"-x^2*a+b", "(+ (* [(- (^ x 2))] a) b)"},
        {"-a^2+b", "(+ (- (^ a 2)) b)"},
        {"a*x^3^2+b", "(+ (* a [(^ x 9)]) b)"},
        {"a^(-2)^2+b", "(+ (^ a 4) b)"},
        {"a^-2^2+b", "(+ (^ a -4) b)"},
        {"a-b-x", "(- (- a b) x)"},
        {"a/b/x", "(/ (/ a b) x)"},
        {"a/b*x", "(* (/ a b) x)"},
        {"a+b*x", "(+ a (* b x))"},
        {"a-b+x", "(+ (- a b) x)"},
        {"a^-2 + b", "(+ (^ a -2) b)"},
        {"a^(-(2)) + b", "(+ (^ a -2) b)"},
        {"a^0x2p0 * b", "(* (^ a 2) b)"},
        {"2*3*a + b", "(+ (* [(* 2 3)] a) b)"},
        {"a*2*3 + b", "(+ (* (* a 2) 3) b)"},
        {"(x-1)*(x+1)*a + b", "(+ (* [(* (- x 1) (+ x 1))] a) b)"},
        {"- -a + b", "(+ (- (- a)) b)"},
        {"a*sin(x) + b", "(+ (* a (sin x)) b)"},
        {" \ta *\tx+ b ", "(+ (* a x) b)"},
        {"0x1.8p1*a+.5e1*b", "(+ (* 0x1.8p1 a) (* .5e1 b))"},
        {"abs(-a)*exp(b)/log(x)+sqrt(x*x)", "(+ (/ (* (abs (- a)) (exp b)) (log x)) (sqrt [(* x x)]))"},
        {"((a))*(((b)))", "(* a b)"},
        {"pow(a, x*x) + pow(2, 3)*b", "(+ (pow a [(* x x)]) (* (pow 2 3) b))"},
        {"cos(a)*tan(b*x)", "(* (cos a) (tan (* b x)))"},
        {"atan(a/x)*b", "(* (atan (/ a x)) b)"},
    };
    for (const tree_case& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.text, model_names(), p, e)) << c.text << ": " << expr::message(c.text, e);
        EXPECT_EQ(expr::tree_text(p), c.tree) << c.text;
    }
}

struct bad_case {
    const char* text;
    const char* message;
};

TEST(ExpressionParser, RefusalsNameThePlace)
{
    const bad_case cases[] = {
        {"sin(a*x^2)/(1+b*x", "'sin(a*x^2)/(1+b*x' at 17: ')' expected"},
        {"", "'' at 0: operand expected at the end"},
        {"a*+b", "'a*+b' at 2: operand expected before '+'"},
        {"a+b*", "'a+b*' at 4: operand expected at the end"},
        {"a+b*()", "'a+b*()' at 5: operand expected before ')'"},
        {"sinh(a)+b", "'sinh(a)+b' at 0: unknown function 'sinh'"},
        {"a+c*b", "'a+c*b' at 2: unknown name 'c' (the names allowed: x, a, b)"},
        {"a*x", "'a*x' at 3: the parameter 'b' is not used"},
        {"b*x", "'b*x' at 3: the parameter 'a' is not used"},
        {"a+b)", "'a+b)' at 3: ')' without its '('"},
        {"a b", "'a b' at 2: operator expected before 'b'"},
        {"a+b\x01", "'a+b\\x01' at 3: unexpected character '\\x01'"},
        {"a+b*\xc3\xa9", "'a+b*\\xc3\\xa9' at 4: unexpected character '\\xc3'"},
        {"a+b#", "'a+b#' at 3: operator expected before '#'"},
        {"a+b^x", "'a+b^x' at 4: the exponent of '^' is an integer from -1024 to 1024 written as a number "
                  "(pow(x, y) for any other)"},
        {"a+b^0.5", "'a+b^0.5' at 4: the exponent of '^' is an integer from -1024 to 1024 written as a number "
                    "(pow(x, y) for any other)"},
        {"a+b^1025", "'a+b^1025' at 4: the exponent of '^' is an integer from -1024 to 1024 written as a number "
                     "(pow(x, y) for any other)"},
        {"a+b^2^11", "'a+b^2^11' at 5: the exponent of '^' is an integer from -1024 to 1024 written as a number "
                     "(pow(x, y) for any other)"},
        {"1e999*a+b", "'1e999*a+b' at 0: '1e999' is out of range for double precision"},
        {"1..2*a+b", "'1..2*a+b' at 0: '1..2' is not a number"},
        {"sin*a+b", "'sin*a+b' at 3: '(' expected after the function 'sin'"},
        {"sin(a,b)", "'sin(a,b)' at 5: sin takes one argument"},
        {"pow(a)*b", "'pow(a)*b' at 5: ',' expected: pow takes two arguments"},
        {"pow(a,b,x)", "'pow(a,b,x)' at 7: pow takes two arguments"},
        {"a+b+1/(2-2)", "'a+b+1/(2-2)' at 4: 1/(2-2) divides by zero"},
        {"a+b*(1e300*1e300)", "'a+b*(1e300*1e300)' at 4: (1e300*1e300) is out of range for double precision"},
        {"a+b+L", "'a+b+L' at 4: unknown name 'L' (the names allowed: x, a, b)"},
    };
    for (const bad_case& c : cases) {
        expr::program p;
        expr::error e;
        EXPECT_FALSE(expr::compile(c.text, model_names(), p, e)) << c.text;
        EXPECT_EQ(expr::message(c.text, e), c.message);
    }
}

TEST(ExpressionParser, NamesAreCheckedBeforeTheText)
{
    const std::vector<std::vector<std::string>> bad = {
        {"a", "x"}, {"a", "a"}, {"sin"}, {"1a"}, {"a-b"}, {""},
    };
    const char* what[] = {"the name 'x' is given twice", "the name 'a' is given twice", "the name 'sin' is a function's",
                          "the name '1a' is not a letter or '_' followed by letters, digits and '_'",
                          "the name 'a-b' is not a letter or '_' followed by letters, digits and '_'",
                          "the name '' is not a letter or '_' followed by letters, digits and '_'"};
    for (std::size_t k = 0; k < bad.size(); k++) {
        expr::program p;
        expr::error e;
        EXPECT_FALSE(expr::compile("a", model_names(bad[k]), p, e));
        EXPECT_EQ(e.what, what[k]);
    }
}

// Each limit: the largest text accepted, one step beyond refused, and a
// hostile text far beyond refused without exhausting the stack.
TEST(ExpressionParser, LimitsAreRefusedCleanly)
{
    expr::program p;
    expr::error e;
    std::string sum = "a";
    while (sum.size() + 2 <= expr::length_max)
        sum += "+a";
    sum.resize(expr::length_max - (sum.size() % 2 == expr::length_max % 2 ? 0 : 1));
    EXPECT_TRUE(expr::compile(sum, model_names({"a"}), p, e)) << e.what;
    EXPECT_FALSE(expr::compile(sum + "+a", model_names({"a"}), p, e));
    EXPECT_EQ(e.at, expr::length_max);
    EXPECT_EQ(e.what, "too long (at most 4096 bytes)");

    const std::size_t D = expr::depth_max;
    std::string deep = std::string(D, '(') + "a" + std::string(D, ')');
    EXPECT_TRUE(expr::compile(deep, model_names({"a"}), p, e)) << e.what;
    std::string deeper = std::string(D + 1, '(') + "a" + std::string(D + 1, ')');
    EXPECT_FALSE(expr::compile(deeper, model_names({"a"}), p, e));
    EXPECT_EQ(e.at, D);
    EXPECT_EQ(e.what, "nested too deep (at most 100 levels)");
    for (const char* unit : {"-", "sin(", "a^", "("}) {
        std::string hostile;
        while (hostile.size() < expr::length_max - 8)
            hostile += unit;
        EXPECT_FALSE(expr::compile(hostile + "a", model_names({"a"}), p, e)) << unit;
        EXPECT_EQ(e.what.substr(0, 16), "nested too deep ") << unit;
    }
    // A long left-leaning chain nests nothing and evaluates in two registers.
    EXPECT_TRUE(expr::compile(sum, model_names({"a"}), p, e));
    single one[1] = {1.0f};
    EXPECT_TRUE(same_bits(expr::evaluate(p, one, nullptr, 0.0f), ext(double((expr::length_max + 1) / 2))));

    std::vector<std::string> many;
    std::string all = "0";
    for (std::size_t k = 0; k < expr::parameters_max; k++) {
        many.push_back("p" + std::to_string(k));
        all += "+" + many.back();
    }
    EXPECT_TRUE(expr::compile(all, model_names(many), p, e)) << e.what;
    many.push_back("extra");
    EXPECT_FALSE(expr::compile(all + "+extra", model_names(many), p, e));
    EXPECT_EQ(e.what, "too many parameters (at most 64)");

    EXPECT_TRUE(expr::compile("a^1024*a^-1024", model_names({"a"}), p, e)) << e.what;
}

// The built-in model as an expression over fitab's four points gives
// fitab's W bit for bit, its constants being fitab's X_i and x_i.
struct fit_fixture {
    expr::program p;
    std::vector<double> C;
    std::size_t per_point = 0;
    fit_fixture(const char* model = "sin(a*x^2)/(1+b*x)")
    {
        expr::error e;
        EXPECT_TRUE(expr::compile(model, model_names(), p, e)) << e.what;
        per_point = expr::constant_count(p);
        const char* xs[4] = {"0.2", "0.4", "0.7", "0.9"};
        C.resize(4 * per_point);
        for (int i = 0; i < 4; i++) {
            std::string what;
            EXPECT_TRUE(expr::constants_at(p, read_exact(xs[i]), C.data() + i * per_point, what)) << what;
        }
    }
    ext W(single a, single b) const
    {
        const single q[2] = {a, b};
        ext S = 0.0;
        for (std::size_t i = 0; i < builtin_data.n; i++) {
            ext f = expr::evaluate(p, q, C.data() + i * per_point, 0.0f);
            double r = to_double(builtin_data.y[i] - f);
            S = S + ext(r) * ext(r);
        }
        return S;
    }
};

TEST(ExpressionModel, BuiltinModelIsFitabsW)
{
    fit_fixture f;
    ASSERT_EQ(f.per_point, 2u);
    for (std::size_t i = 0; i < 4; i++) {
        EXPECT_EQ(bits_of(f.C[2 * i]), bits_of(builtin_data.X[i])) << i;
        EXPECT_EQ(bits_of(f.C[2 * i + 1]), bits_of(builtin_data.x[i])) << i;
    }
    std::mt19937_64 g(26);
    int checked = 0;
    for (int k = 0; k < 20000; k++) {
        single a, b;
        if (k % 2) {
            std::uniform_real_distribution<float> u(-10.0f, 10.0f);
            a = u(g);
            b = u(g);
        } else {
            // Any finite single: wide magnitudes, where 1 + b x nears 0
            // and the sine's argument is huge.
            std::uint32_t ua = static_cast<std::uint32_t>(g()), ub = static_cast<std::uint32_t>(g());
            if (!finite_bits(ua) || !finite_bits(ub))
                continue;
            a = from_single_bits(ua);
            b = from_single_bits(ub);
        }
        ASSERT_TRUE(same_bits(f.W(a, b), W(a, b))) << a.f << " " << b.f;
        checked++;
    }
    EXPECT_GT(checked, 15000);
    // Near the pole of 1 + b x at x = 0.2.
    for (float b = -5.0001f; b < -4.9999f; b += 0.00001f)
        ASSERT_TRUE(same_bits(f.W(1.0f, b), W(1.0f, b))) << b;
}

// Parameters beyond the finite: W gives a NaN or an infinity without a
// fault, and so does the expression, with the same bits.
TEST(ExpressionModel, BuiltinModelAtNonFiniteParameters)
{
    fit_fixture f;
    // Built from their bits: no arithmetic on them in the test itself.
    const single inf = from_single_bits(0x7f800000u), minus_inf = from_single_bits(0xff800000u);
    const single nan = from_single_bits(0x7fc00000u), minus_nan = from_single_bits(0xffc00012u);
    const single one = 1.0f, half = 0.5f, zero = 0.0f;
    const single cases[][2] = {{inf, one}, {nan, one}, {one, inf}, {minus_inf, half}, {one, minus_nan}, {zero, minus_inf}};
    for (const auto& c : cases)
        EXPECT_TRUE(same_bits(f.W(c[0], c[1]), W(c[0], c[1]))) << (&c - cases);
}

// The chord method's function and value written in the order the cubic's
// code computes them: the same bits.
TEST(ExpressionChord, BuiltinFunctionsAreChordroots)
{
    expr::program pr, v;
    expr::error e;
    ASSERT_TRUE(expr::compile("0.09375*L*L + (1.36125 - 0.825*L)", chord_names(), pr, e)) << e.what;
    ASSERT_TRUE(expr::compile("1.36125*L - 0.4125*L*L + 0.03125*L*L*L", chord_names(), v, e)) << e.what;
    EXPECT_EQ(expr::constant_count(pr), 0u);
    std::mt19937_64 g(30);
    std::uniform_real_distribution<float> u(0.0f, 6.0f);
    for (int k = 0; k < 100000; k++) {
        single L = u(g);
        if (k % 4 == 0) {
            std::uint32_t w = static_cast<std::uint32_t>(g());
            if (!finite_bits(w))
                continue;
            L = from_single_bits(w);
        }
        ASSERT_TRUE(same_bits(expr::evaluate(pr, nullptr, nullptr, L), Pr_V(L))) << L.f;
        ASSERT_TRUE(same_bits(expr::evaluate(v, nullptr, nullptr, L), V(L))) << L.f;
    }
}

// Short chord functions, each a product by the variable and an operation
// on it in several arrangements (the product first or second, the other
// operand a literal, the variable, a value held from before), against the
// same operations written out on ext.
struct chord_case {
    const char* text;
    ext (*by_hand)(ext L);
};

TEST(ExpressionChord, ProductsByTheVariableAndTheirNextStep)
{
    const ext l2 = 2.0, l3 = 3.0, l7 = 0.7;
    static ext two, three, seven;
    two = l2, three = l3, seven = l7;
    const chord_case cases[] = {
        {"2*L*L", [](ext L) { return two * L * L; }},
        {"L*L*L", [](ext L) { return L * L * L; }},
        {"2*L + 3", [](ext L) { return two * L + three; }},
        {"3 - 2*L", [](ext L) { return three - two * L; }},
        {"2*L - 3", [](ext L) { return two * L - three; }},
        {"L - 2*L", [](ext L) { return L - two * L; }},
        {"2*L/3", [](ext L) { return two * L / three; }},
        {"3/(2*L)", [](ext L) { return three / (two * L); }},
        {"L/(0.7*L)", [](ext L) { return L / (seven * L); }},
        {"L*L/L", [](ext L) { return L * L / L; }},
        {"sin(L) + 2*L", [](ext L) { return sin_ext(to_double(L)) + two * L; }},
        {"sin(L) - L*L", [](ext L) { return sin_ext(to_double(L)) - L * L; }},
        {"3 + sin(L)*(2*L)", [](ext L) { return three + sin_ext(to_double(L)) * (two * L); }},
        {"3 - sin(L)/(0.7*L)", [](ext L) { return three - sin_ext(to_double(L)) / (seven * L); }},
        {"0.7*L*L - (3 - 2*L)*(L*L + 0.7)",
         [](ext L) { return seven * L * L - (three - two * L) * (L * L + seven); }},
    };
    const single Ls[] = {0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 3.0e-39f, 1.7e38f, -6.1e-5f, 2.2014153f};
    for (const chord_case& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.text, chord_names(), p, e)) << c.text << ": " << e.what;
        for (single L : Ls) {
            if (L.f == 0.0f && std::strchr(c.text, '/'))
                continue;
            EXPECT_TRUE(same_bits(expr::evaluate(p, nullptr, nullptr, L), c.by_hand(L))) << c.text << " at " << L.f;
        }
    }
}

// A pair whose value the next step joins to register 0 (a value held from
// an earlier step) with + - * /: on the x87 unit one step of three
// operations, which must give the bits of the three written out.
TEST(ExpressionChord, PairsJoinedToTheValueHeldBefore)
{
    const ext l2 = 2.0, l3 = 3.0, l7 = 0.7, l09375 = 0.09375, l136125 = 1.36125, l0825 = 0.825, l04125 = 0.4125,
              l003125 = 0.03125;
    static ext two, three, seven, c2, c0, c1, v2, v3;
    two = l2, three = l3, seven = l7, c2 = l09375, c0 = l136125, c1 = l0825, v2 = l04125, v3 = l003125;
    const chord_case cases[] = {
        {"0.09375*L*L + (1.36125 - 0.825*L)", [](ext L) { return c2 * L * L + (c0 - c1 * L); }},
        {"L*L - (2*L + 3)", [](ext L) { return L * L - (two * L + three); }},
        {"L*L*(0.7*L - 3)", [](ext L) { return L * L * (seven * L - three); }},
        {"L*L/(3 - 2*L)", [](ext L) { return L * L / (three - two * L); }},
        {"3 - 2*L + 0.7*L*L", [](ext L) { return three - two * L + seven * L * L; }},
        {"L^3 + (2 - 0.7*L)", [](ext L) { return pown_ext(L, 3) + (two - seven * L); }},
        {"sin(L) - (2*L + 3)", [](ext L) { return sin_ext(to_double(L)) - (two * L + three); }},
        {"(L*L + 0.7)*(3 - 2*L)", [](ext L) { return (L * L + seven) * (three - two * L); }},
        {"(L - 2*L) - (L/(0.7*L))", [](ext L) { return (L - two * L) - L / (seven * L); }},
        {"(L*L - (2*L + 3))*sin(L)", [](ext L) { return (L * L - (two * L + three)) * sin_ext(to_double(L)); }},
        // Register 0 written before the step before: the join reads it
        // from there, not from the step before (the sine).
        {"L*L + (sin(L) - 2*L)", [](ext L) { return L * L + (sin_ext(to_double(L)) - two * L); }},
        {"L*L*(sin(L) - 2*L)", [](ext L) { return L * L * (sin_ext(to_double(L)) - two * L); }},
        {"0.7*L - (sin(L) - 2*L)", [](ext L) { return seven * L - (sin_ext(to_double(L)) - two * L); }},
        // The step before a literal's product by the variable, once or
        // twice: on the unit run at the head of the joined step.
        {"2*L + (3 - 0.7*L)", [](ext L) { return two * L + (three - seven * L); }},
        {"0.7*L*(2*L + 3)", [](ext L) { return seven * L * (two * L + three); }},
        {"2*L*L - 0.7*L*L", [](ext L) { return two * L * L - seven * L * L; }},
        {"2*L*L/(3 - 0.7*L)", [](ext L) { return two * L * L / (three - seven * L); }},
        {"1.36125*L - 0.4125*L*L + 0.03125*L*L*L",
         [](ext L) { return c0 * L - v2 * L * L + v3 * L * L * L; }},
    };
    const single Ls[] = {0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 3.0e-39f, 1.7e38f, -6.1e-5f, 2.2014153f};
    int from_before = 0, from_r0 = 0, pre[3] = {0, 0, 0};
    for (const chord_case& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.text, chord_names(), p, e)) << c.text << ": " << e.what;
        // The shape is taken on the unit, never in software (where the
        // compiler pairs nothing).
        bool tripled = false;
        for (const expr::instr& in : p.code) {
            tripled = tripled || in.third != 0;
            from_before += in.third > 8;
            from_r0 += in.third != 0 && in.third < 8;
            pre[in.pre < 3 ? in.pre : 0]++;
        }
        EXPECT_EQ(tripled, ext_in_unit) << c.text;
        for (single L : Ls) {
            if (L.f == 0.0f && std::strchr(c.text, '/'))
                continue;
            EXPECT_TRUE(same_bits(expr::evaluate(p, nullptr, nullptr, L), c.by_hand(L))) << c.text << " at " << L.f;
        }
    }
    // The table holds both joins: of the step before's value and of
    // register 0 held from further back; and both products run ahead.
    if (ext_in_unit) {
        EXPECT_GT(from_before, 0);
        EXPECT_GT(from_r0, 0);
        EXPECT_GT(pre[1], 0);
        EXPECT_GT(pre[2], 0);
    }
}

struct fault_case {
    const char* text;
    float L;
    const char* kind;
    const char* named;  // the operation the note names
};

// A fault in the operation after a product by the variable names that
// operation, not the product or the step before; the process ends with
// the fault's kind.
TEST(ExpressionFault, OperationAfterAProductIsNamed)
{
    const fault_case cases[] = {
        {"3/(2*L)", 0.0f, "Divide by 0", "the division '/' at 1 of '3/(2*L)'"},
        {"L/(0.5*L) + 1", 0.0f, "Domain", "the division '/' at 1 of 'L/(0.5*L) + 1'"},
        {"0*L/L", 0.0f, "Domain", "the division '/' at 3 of '0*L/L'"},
        {"1 + L^975*(1e300*L)", 1.0e5f, "Overflow", "the multiplication '*' at 9 of '1 + L^975*(1e300*L)'"},
        {"L^975*(1e300*L) - 1", 1.0e5f, "Overflow", "the multiplication '*' at 5 of 'L^975*(1e300*L) - 1'"},
        // A pair joined to the value held before: a fault in the join names
        // the join, one in the pair the pair's operation.
        {"L*L/(2 - 2*L)", 1.0f, "Divide by 0", "the division '/' at 3 of 'L*L/(2 - 2*L)'"},
        {"(L - L)/(1 - 1*L)", 1.0f, "Domain", "the division '/' at 7 of '(L - L)/(1 - 1*L)'"},
        {"L^975*(1e300 - 1e300*L)", 1.0e5f, "Overflow", "the multiplication '*' at 5 of 'L^975*(1e300 - 1e300*L)'"},
        {"L*L + 3/(2*L)", 0.0f, "Divide by 0", "the division '/' at 7 of 'L*L + 3/(2*L)'"},
        // Joined to register 0 held from before the sine.
        {"L*L/(sin(L) - 2*L)", 0.0f, "Domain", "the division '/' at 3 of 'L*L/(sin(L) - 2*L)'"},
        {"L^980*(sin(L) - 1e300*L)", 1.0e5f, "Overflow", "the multiplication '*' at 5 of 'L^980*(sin(L) - 1e300*L)'"},
        // A term run ahead of the step that joins it: the fault is the
        // pair's or the join's, as written.
        {"2*L*L + 3/(1.5*L)", 0.0f, "Divide by 0", "the division '/' at 9 of '2*L*L + 3/(1.5*L)'"},
        {"2*L*L/(3 - 1.5*L)", 2.0f, "Divide by 0", "the division '/' at 5 of '2*L*L/(3 - 1.5*L)'"},
    };
    for (const fault_case& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.text, chord_names(), p, e)) << c.text << ": " << e.what;
        // The note as numopt makes it: the operation being evaluated
        // named from the node the program stores before each step.
        std::vector<std::string> words;
        for (std::size_t k = 0; k < p.tree.size(); k++)
            words.push_back(expr::describe(p, k));
        std::vector<const char*> steps;
        for (const std::string& w : words)
            steps.push_back(w.c_str());
        static volatile std::size_t item = 0, step = 0;
        static const char* const items[1] = {"in "};
        p.at = &step;
        fault_note note;
        note.items = items;
        note.at = &item;
        note.count = 1;
        note.steps = steps.data();
        note.step_at = &step;
        note.step_count = steps.size();
        outcome got = run_child([&] {
            fpu_start();
            fp_fault_note(&note);
            return static_cast<int>(ext_word(expr::evaluate(p, nullptr, nullptr, c.L)) & 1);
        });
        EXPECT_EQ(got.exit_code, 3) << c.text;
        EXPECT_NE(got.err.find(std::string("in ") + c.named), std::string::npos) << c.text << ": " << got.err;
        EXPECT_NE(got.err.find(std::string("Floating point error: ") + c.kind + "."), std::string::npos)
            << c.text << ": " << got.err;
    }
}

// The per-point constants: the exact value from the digits as written,
// rounded once, and the refusals where it has no finite double.
TEST(ExpressionConstants, ExactFromTheDigitsAndRefusals)
{
    struct constant_case {
        const char* model;
        const char* x;
        double want;  // as the compiler reads its own literal
        const char* what;  // "" where the constant has a value
    };
    const double no = 0.0;
    const constant_case cases[] = {
        // 0.1 + 0.2 is exactly 0.3: the double nearest 0.3, not 0.1 + 0.2
        // in doubles.
        {"a*(x+0.2)+b", "0.1", 0.3, ""},
        {"a*(x*3)+b", "0.1", 0.3, ""},  // in doubles 0.1 * 3 is 0.30000000000000004
        {"a*(x-x)+b", "1e-400", 0.0, ""},
        {"a*x^-1+b", "3", 1.0 / 3.0, ""},
        {"a*(1/x)+b", "0", no, "(1/x) divides by zero"},
        {"a*(x-1)^-2+b", "1", no, "(x-1)^-2 divides by zero"},
        {"a*x^2+b", "1e200", no, "x^2 is out of range for double precision"},
        {"a*(x*x)+b", "1e200", no, "(x*x) is out of range for double precision"},
        {"a*(x*1e-400)*b", "1e-300", 0.0, ""},
        {"a*(x*1e-200*1e200)*b", "1e-300", 1e-300, ""},
        {"a*(-x*0)*b", "5", -0.0, ""},
        {"a*(x^3)+b", "0x1.8p0", 3.375, ""},
        // Bounded work for any data line: refused, not computed for long.
        {"a*(x*2)+b", "1e-100000", no, "(x*2): too large to compute exactly"},
        {"a*x^1024+b", "1.2345678901234567890123456789", no, "x^1024: too large to compute exactly"},
        {"a*x^2+b", "1e-100000", 0.0, ""},  // x^2 alone by the reader's exact square
        {"a*x^100+b", "1.2345678901234567890123456789", 1417417274.2777314, ""},
        // 1 + 2^-53, halfway between 1 and the next double: the tie to
        // even, and just above it, up, though 1e-30 is far below the
        // quotient's 64 bits.
        {"a*(x*1)+b", "1.00000000000000011102230246251565404236316680908203125", 1.0, ""},
        {"a*(x+1e-30)+b", "1.00000000000000011102230246251565404236316680908203125", 1.0000000000000002, ""},
        {"a*(x-1e-30)+b", "1.00000000000000011102230246251565404236316680908203125", 1.0, ""},
    };
    for (const constant_case& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.model, model_names(), p, e)) << c.model << ": " << e.what;
        ASSERT_EQ(expr::constant_count(p), 1u) << c.model;
        double out = 12345;
        std::string what;
        bool ok = expr::constants_at(p, read_exact(c.x), &out, what);
        if (*c.what) {
            EXPECT_FALSE(ok) << c.model;
            EXPECT_EQ(what, c.what) << c.model;
        } else {
            EXPECT_TRUE(ok) << c.model << ": " << what;
            EXPECT_EQ(bits_of(out), bits_of(c.want)) << c.model << " at " << c.x;
        }
    }
}

// Negation and abs are exact, zeros' signs included; x^n is the exact
// power, not repeated products (3^40 needs 64 bits, 1.1^3 rounds once).
TEST(ExpressionModel, ExactNegationAbsAndPower)
{
    struct case_ {
        const char* text;
        std::uint32_t a;            // the parameter's bits
        std::uint16_t sign_exponent;  // of the result
        std::uint64_t significand;
    };
    const case_ cases[] = {
        {"-a", 0x00000000u, 0x8000, 0},
        {"-a", 0x80000000u, 0x0000, 0},
        {"- -a", 0x80000000u, 0x8000, 0},
        {"abs(a)", 0x80000000u, 0x0000, 0},
        {"abs(-a)", 0x3fc00000u, 0x3fff, 0xc000000000000000u},
        {"a^40", 0x40400000u, 0x403e, 0xa8b8b452291fe821u},  // 3^40 exactly, in 64 bits
        {"a^-0", 0x7fc00000u, 0x3fff, 0x8000000000000000u},  // NaN^0 = 1
    };
    for (const case_& c : cases) {
        expr::program p;
        expr::error e;
        ASSERT_TRUE(expr::compile(c.text, model_names({"a"}), p, e)) << c.text;
        single q[1] = {from_single_bits(c.a)};
        ext_bits got = bits(expr::evaluate(p, q, nullptr, 0.0f));
        EXPECT_EQ(got.sign_exponent, c.sign_exponent) << c.text;
        EXPECT_EQ(got.significand, c.significand) << c.text;
    }
}

// describe() names the operation that faulted and the expression.
TEST(ExpressionFault, NodeOfTheFaultIsDescribed)
{
    expr::program p;
    expr::error e;
    ASSERT_TRUE(expr::compile("sin(a*x^2)/(1+b*x)", model_names(), p, e));
    volatile std::size_t at = 12345;
    p.at = &at;
    single q[2] = {1.0f, 0.0f};
    double C[2] = {0.04, 0.2};
    expr::evaluate(p, q, C, 0.0f);
    EXPECT_EQ(expr::describe(p, at), "the division '/' at 10 of 'sin(a*x^2)/(1+b*x)'");
    // A division by zero ends the process as the program's fault.
    expr::program q2;
    ASSERT_TRUE(expr::compile("a/b", model_names(), q2, e));
    outcome got = run_child([&] {
        fpu_start();
        single ab[2] = {1.0f, 0.0f};
        return static_cast<int>(ext_word(expr::evaluate(q2, ab, nullptr, 0.0f)) & 1);
    });
    EXPECT_EQ(got.exit_code, 3);
    EXPECT_NE(got.err.find("Floating point error"), std::string::npos) << got.err;
    // The sine of an infinite argument is the fault: its node is the call.
    std::size_t k = 0;
    while (p.tree[k].kind != expr::op::call1)
        k++;
    EXPECT_EQ(expr::describe(p, k), "the function 'sin' at 0 of 'sin(a*x^2)/(1+b*x)'");
}

} // namespace
