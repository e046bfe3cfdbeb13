// The expression compiler: a recursive-descent parser whose depth the
// nesting limit bounds, a tree kept in postfix order (every later pass is a
// loop over it), the data constants folded out of the tree and computed in
// exact rational arithmetic, and a flat program over a stack of registers.
#include "methods/expression.h"

#include <cstring>

#include "number/big.h"

namespace expr {
namespace {

// The functions: adding one is adding its row.
struct function {
    const char* name;
    int arity;
    ext (*f1)(double);
    ext (*f2)(double, double);
};

ext abs_ext(double u)
{
    ext_bits b = bits(ext(u));
    b.sign_exponent &= 0x7fff;
    return from_bits(b);
}

const function functions[] = {
    {"sin", 1, sin_ext, nullptr},
    {"cos", 1, cos_ext, nullptr},
    {"tan", 1, tan_ext, nullptr},
    {"atan", 1, atan_ext, nullptr},
    {"exp", 1, exp_ext, nullptr},
    {"log", 1, log_ext, nullptr},
    {"sqrt", 1, sqrt_ext, nullptr},
    {"abs", 1, abs_ext, nullptr},
    {"pow", 2, nullptr, pow_ext},
};
const std::size_t function_count = sizeof functions / sizeof functions[0];

int find_function(const std::string& name)
{
    for (std::size_t i = 0; i < function_count; i++)
        if (name == functions[i].name)
            return static_cast<int>(i);
    return -1;
}

// Negation exact on every backend: the sign bit flipped, -0 for +0.
inline ext negate(ext x)
{
    ext_bits b = bits(x);
    b.sign_exponent ^= 0x8000;
    return from_bits(b);
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool identifier(const std::string& s)
{
    if (s.empty() || !is_alpha(s[0]))
        return false;
    for (char c : s)
        if (!is_alpha(c) && !is_digit(c))
            return false;
    return true;
}

// A byte as a message shows it: printable ASCII itself, others as \xNN.
std::string shown(const std::string& text)
{
    std::string q;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            q += static_cast<char>(c);
        } else {
            const char* digits = "0123456789abcdef";
            q += "\\x";
            q += digits[c >> 4];
            q += digits[c & 15];
        }
    }
    return q;
}

// ---------------------------------------------------------------- parser

struct parser {
    const std::string& s;
    const names& nm;
    program& p;
    error& err;
    std::size_t i = 0;
    std::size_t depth = 0;
    bool failed = false;

    bool fail(std::size_t at, const std::string& what)
    {
        if (!failed) {
            failed = true;
            err.at = at;
            err.what = what;
        }
        return false;
    }

    void blanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            i++;
    }

    char peek()
    {
        blanks();
        return i < s.size() ? s[i] : '\0';
    }

    bool at_end()
    {
        blanks();
        return i >= s.size();
    }

    std::uint32_t add(node n)
    {
        p.tree.push_back(n);
        return static_cast<std::uint32_t>(p.tree.size() - 1);
    }

    bool enter(std::size_t at)
    {
        if (++depth > depth_max)
            return fail(at, "nested too deep (at most " + std::to_string(depth_max) + " levels)");
        return true;
    }

    // What stands at i where an operand should: the complaint.
    bool operand_expected()
    {
        if (at_end())
            return fail(s.size(), "operand expected at the end");
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7f)
            return fail(i, "unexpected character '" + shown(std::string(1, s[i])) + "'");
        return fail(i, "operand expected before '" + shown(std::string(1, s[i])) + "'");
    }

    // A run of left-associative operations of one level: each operand
    // parsed by `operand`, the operators `first` and `second` making the
    // nodes `if_first` and `if_second`.
    bool left_to_right(bool (parser::*operand)(), char first, op if_first, char second, op if_second)
    {
        if (!(this->*operand)())
            return false;
        for (;;) {
            char c = peek();
            if (c != first && c != second)
                return true;
            std::size_t at = i++;
            std::uint32_t a = static_cast<std::uint32_t>(p.tree.size() - 1);
            if (!(this->*operand)())
                return false;
            node n;
            n.kind = c == first ? if_first : if_second;
            n.at = static_cast<std::uint32_t>(at);
            n.a = a;
            n.b = static_cast<std::uint32_t>(p.tree.size() - 1);
            n.from = p.tree[a].from;
            n.to = p.tree[n.b].to;
            add(n);
        }
    }

    bool expression() { return left_to_right(&parser::term, '+', op::add, '-', op::sub); }

    bool term() { return left_to_right(&parser::unary, '*', op::mul, '/', op::div); }

    bool unary()
    {
        if (peek() == '-') {
            std::size_t at = i++;
            if (!enter(at) || !unary())
                return false;
            depth--;
            node n;
            n.kind = op::neg;
            n.at = n.from = static_cast<std::uint32_t>(at);
            n.a = static_cast<std::uint32_t>(p.tree.size() - 1);
            n.to = p.tree[n.a].to;
            add(n);
            return true;
        }
        return power();
    }

    // The exponent of '^': an integer constant, written with literals,
    // signs, parentheses and '^' alone.  Its nodes, the last ones of the
    // tree from `first`, are evaluated here and dropped.
    bool integer_exponent(std::size_t first, std::size_t at, std::int32_t& n)
    {
        std::vector<std::int64_t> v(p.tree.size() - first);
        const std::string why = "the exponent of '^' is an integer from " + std::to_string(-power_max) + " to " +
                                std::to_string(power_max) + " written as a number (pow(x, y) for any other)";
        for (std::size_t k = first; k < p.tree.size(); k++) {
            const node& e = p.tree[k];
            std::int64_t& r = v[k - first];
            if (e.kind == op::literal) {
                double d = p.literals[static_cast<std::size_t>(e.n)];
                if (!(d >= -power_max && d <= power_max) || d != static_cast<double>(static_cast<std::int64_t>(d)))
                    return fail(e.at, why);
                r = static_cast<std::int64_t>(d);
            } else if (e.kind == op::neg) {
                r = -v[e.a - first];
            } else if (e.kind == op::pown) {
                std::int64_t b = v[e.a - first];
                std::int64_t m = e.n;
                if (m < 0 && b != 1 && b != -1)
                    return fail(e.at, why);
                r = 1;
                for (std::int64_t j = 0; j < (m < 0 ? -m : m); j++) {
                    r *= b;
                    if (r > power_max || r < -power_max)
                        return fail(e.at, why);
                }
            } else {
                return fail(e.at, why);
            }
        }
        std::int64_t r = v.back();
        if (r > power_max || r < -power_max)
            return fail(at, why);
        n = static_cast<std::int32_t>(r);
        // The literals the exponent read are dropped with its nodes.
        while (p.tree.size() > first) {
            if (p.tree.back().kind == op::literal) {
                p.literals.pop_back();
                p.numbers.pop_back();
            }
            p.tree.pop_back();
        }
        return true;
    }

    bool power()
    {
        if (!primary())
            return false;
        if (peek() != '^')
            return true;
        std::size_t at = i++;
        std::uint32_t a = static_cast<std::uint32_t>(p.tree.size() - 1);
        if (!enter(at))
            return false;
        std::size_t first = p.tree.size();
        blanks();
        std::size_t exponent_at = i;
        if (!unary())
            return false;
        depth--;
        std::int32_t n = 0;
        if (!integer_exponent(first, exponent_at, n))
            return false;
        node e;
        e.kind = op::pown;
        e.at = static_cast<std::uint32_t>(at);
        e.a = a;
        e.n = n;
        e.from = p.tree[a].from;
        e.to = static_cast<std::uint32_t>(i);
        add(e);
        return true;
    }

    bool number_literal()
    {
        std::size_t first = i;
        if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            i += 2;
            while (i < s.size() && (is_hex(s[i]) || s[i] == '.'))
                i++;
            if (i < s.size() && (s[i] == 'p' || s[i] == 'P')) {
                std::size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                    j++;
                if (j < s.size() && is_digit(s[j])) {
                    i = j;
                    while (i < s.size() && is_digit(s[i]))
                        i++;
                }
            }
        } else {
            while (i < s.size() && (is_digit(s[i]) || s[i] == '.'))
                i++;
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                    j++;
                if (j < s.size() && is_digit(s[j])) {
                    i = j;
                    while (i < s.size() && is_digit(s[i]))
                        i++;
                }
            }
        }
        number::exact x;
        number::status st = number::read(s.data() + first, s.data() + i, x);
        std::string text = s.substr(first, i - first);
        if (st != number::status::ok)
            return fail(first, "'" + shown(text) + "' is not a number");
        double d = 0;
        if (number::to_double(x, d) != number::status::ok)
            return fail(first, "'" + shown(text) + "' is out of range for double precision");
        node n;
        n.kind = op::literal;
        n.at = static_cast<std::uint32_t>(first);
        n.len = static_cast<std::uint32_t>(i - first);
        n.n = static_cast<std::int32_t>(p.literals.size());
        n.from = n.at;
        n.to = static_cast<std::uint32_t>(i);
        p.literals.push_back(d);
        p.numbers.push_back(x);
        add(n);
        return true;
    }

    std::string allowed() const
    {
        std::string list;
        auto put = [&](const std::string& name) {
            if (name.empty())
                return;
            list += list.empty() ? "" : ", ";
            list += name;
        };
        put(nm.data);
        put(nm.variable);
        for (const std::string& q : nm.parameters)
            put(q);
        return list.empty() ? "none" : list;
    }

    bool primary()
    {
        char c = peek();
        std::size_t at = i;
        if (c == '(') {
            i++;
            if (!enter(at) || !expression())
                return false;
            depth--;
            if (peek() != ')')
                return fail(at_end() ? s.size() : i, "')' expected");
            i++;
            p.tree.back().from = static_cast<std::uint32_t>(at);
            p.tree.back().to = static_cast<std::uint32_t>(i);
            return true;
        }
        if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1])))
            return number_literal();
        if (!is_alpha(c))
            return operand_expected();
        while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i])))
            i++;
        std::string name = s.substr(at, i - at);
        node n;
        n.at = n.from = static_cast<std::uint32_t>(at);
        n.to = static_cast<std::uint32_t>(i);
        if (peek() == '(') {
            int f = find_function(name);
            if (f < 0)
                return fail(at, "unknown function '" + name + "'");
            i++;
            if (!enter(at) || !expression())
                return false;
            n.a = static_cast<std::uint32_t>(p.tree.size() - 1);
            n.kind = op::call1;
            if (functions[f].arity == 2) {
                if (peek() != ',')
                    return fail(at_end() ? s.size() : i, "',' expected: " + name + " takes two arguments");
                i++;
                if (!expression())
                    return false;
                n.b = static_cast<std::uint32_t>(p.tree.size() - 1);
                n.kind = op::call2;
            }
            depth--;
            if (peek() != ')')
                return fail(at_end() ? s.size() : i,
                            peek() != ','                ? std::string("')' expected")
                            : functions[f].arity == 2 ? name + " takes two arguments"
                                                      : name + " takes one argument");
            i++;
            n.n = f;
            n.to = static_cast<std::uint32_t>(i);
            add(n);
            return true;
        }
        if (find_function(name) >= 0)
            return fail(at_end() ? s.size() : i, "'(' expected after the function '" + name + "'");
        if (!nm.data.empty() && name == nm.data) {
            n.kind = op::data;
        } else if (!nm.variable.empty() && name == nm.variable) {
            n.kind = op::variable;
        } else {
            std::size_t k = 0;
            while (k < nm.parameters.size() && nm.parameters[k] != name)
                k++;
            if (k == nm.parameters.size())
                return fail(at, "unknown name '" + name + "' (the names allowed: " + allowed() + ")");
            n.kind = op::parameter;
            n.n = static_cast<std::int32_t>(k);
        }
        add(n);
        return true;
    }
};

bool check_names(const names& n, error& err)
{
    err.at = 0;
    if (n.parameters.size() > parameters_max) {
        err.what = "too many parameters (at most " + std::to_string(parameters_max) + ")";
        return false;
    }
    std::vector<std::string> all;
    if (!n.data.empty())
        all.push_back(n.data);
    if (!n.variable.empty())
        all.push_back(n.variable);
    for (const std::string& q : n.parameters)
        all.push_back(q);
    for (std::size_t k = 0; k < all.size(); k++) {
        const std::string& q = all[k];
        if (!identifier(q)) {
            err.what = "the name '" + shown(q) + "' is not a letter or '_' followed by letters, digits and '_'";
            return false;
        }
        if (find_function(q) >= 0) {
            err.what = "the name '" + q + "' is a function's";
            return false;
        }
        for (std::size_t j = 0; j < k; j++)
            if (all[j] == q) {
                err.what = "the name '" + q + "' is given twice";
                return false;
            }
    }
    return true;
}

// ------------------------------------------------------ exact constants

using number::big::limbs;

// +-num/den 2^e2, exactly; a zero keeps the sign IEEE arithmetic gives it.
struct rational {
    bool negative = false;
    limbs num, den{1};
    std::int64_t e2 = 0;
};

// Beyond these the constant is refused rather than computed slowly (a
// data file's every line computes its constants): a numerator or
// denominator of 2^16 bits, the most a product of two such takes a few
// milliseconds for, or a binary exponent far past any double's.
const std::int64_t bits_max = std::int64_t(1) << 16;
const std::int64_t e2_max = std::int64_t(1) << 50;

bool too_big(const rational& r)
{
    return number::big::bit_length(r.num) > bits_max || number::big::bit_length(r.den) > bits_max ||
           r.e2 > e2_max || r.e2 < -e2_max;
}

// The number as read, as a rational; false beyond the bounds.
bool from_exact(const number::exact& x, rational& r)
{
    r = rational();
    r.negative = x.negative;
    r.num = x.digits_or_limbs;
    if (x.hex) {
        r.e2 = x.exponent;
    } else if (!r.num.empty()) {
        std::int64_t e = x.exponent;
        // 5^e has 2.32 e bits: beyond bits_max before it is computed.
        if (e > bits_max * 3 / 7 || e < -bits_max * 3 / 7)
            return false;
        r.e2 = e;
        if (e >= 0)
            number::big::mul_pow5(r.num, e);
        else
            number::big::mul_pow5(r.den, -e);
    }
    return !too_big(r);
}

// a +- b, exactly.
void add_to(rational& a, rational b, bool subtract)
{
    if (subtract)
        b.negative = !b.negative;
    bool az = a.num.empty(), bz = b.num.empty();
    if (az || bz) {
        if (az && bz)
            a.negative = a.negative && b.negative;  // -0 + -0 alone is -0
        else if (az)
            a = b;
        return;
    }
    // Common binary exponent, then common denominator.
    std::int64_t e = a.e2 < b.e2 ? a.e2 : b.e2;
    number::big::shift_left(a.num, a.e2 - e);
    number::big::shift_left(b.num, b.e2 - e);
    limbs x = number::big::mul(a.num, b.den);
    limbs y = number::big::mul(b.num, a.den);
    a.den = number::big::mul(a.den, b.den);
    a.e2 = e;
    if (a.negative == b.negative) {
        // x + y: add y to x limb by limb.
        if (x.size() < y.size())
            x.resize(y.size(), 0);
        std::uint64_t carry = 0;
        for (std::size_t k = 0; k < x.size(); k++) {
            std::uint64_t t = std::uint64_t(x[k]) + (k < y.size() ? y[k] : 0) + carry;
            x[k] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry)
            x.push_back(static_cast<std::uint32_t>(carry));
        a.num = x;
    } else {
        int c = number::big::compare(x, y);
        if (c == 0) {
            a.num.clear();
            a.den = limbs{1};
            a.e2 = 0;
            a.negative = false;  // x - x is +0
        } else if (c > 0) {
            number::big::sub(x, y);
            a.num = x;
        } else {
            number::big::sub(y, x);
            a.num = y;
            a.negative = b.negative;
        }
    }
}

void mul_by(rational& a, const rational& b)
{
    a.negative = a.negative != b.negative;
    if (a.num.empty() || b.num.empty()) {
        a.num.clear();
        a.den = limbs{1};
        a.e2 = 0;
        return;
    }
    a.num = number::big::mul(a.num, b.num);
    a.den = number::big::mul(a.den, b.den);
    a.e2 += b.e2;
}

void reciprocal(rational& a)
{
    std::swap(a.num, a.den);
    a.e2 = -a.e2;
}

// The exact a^n, |n| >= 1, by squaring; false beyond the bounds.
bool power_of(rational& a, std::int32_t n)
{
    bool odd = n % 2 != 0;
    std::uint32_t m = static_cast<std::uint32_t>(n < 0 ? -std::int64_t(n) : n);
    bool negative = a.negative && odd;
    a.negative = false;
    if (a.num.empty()) {
        a.negative = negative;
        return true;
    }
    rational r;
    r.num = limbs{1};
    rational sq = a;
    for (;;) {
        if (m & 1) {
            mul_by(r, sq);
            if (too_big(r))
                return false;
        }
        m >>= 1;
        if (!m)
            break;
        rational t = sq;
        mul_by(sq, t);
        if (too_big(sq))
            return false;
    }
    if (n < 0)
        reciprocal(r);
    r.negative = negative;
    a = r;
    return true;
}

// The double nearest r (ties to even, subnormals included); false when it
// is beyond the double range.
bool round_double(const rational& r, double& out)
{
    std::uint64_t sign = r.negative ? std::uint64_t(1) << 63 : 0;
    if (r.num.empty()) {
        std::memcpy(&out, &sign, sizeof out);
        return true;
    }
    limbs a = r.num, b = r.den;
    std::int64_t s = 63 - (number::big::bit_length(a) - number::big::bit_length(b));
    if (s >= 0)
        number::big::shift_left(a, s);
    else
        number::big::shift_left(b, -s);
    bool sticky = false;
    std::uint64_t q = number::big::div_to_word(a, b, sticky);  // in [2^62, 2^64)
    std::int64_t e = r.e2 - s;                                 // the value is (q + f) 2^e
    int L = q >> 63 ? 64 : 63;
    std::int64_t drop = L - 53;
    if (-1074 - e > drop)
        drop = -1074 - e;
    std::uint64_t m;
    if (drop >= 65) {
        m = 0;  // below half the smallest subnormal
    } else if (drop == 64) {
        std::uint64_t half = std::uint64_t(1) << 63;
        m = q > half || (q == half && sticky) ? 1 : 0;
    } else {
        m = q >> drop;
        std::uint64_t rest = q & ((std::uint64_t(1) << drop) - 1);
        std::uint64_t half = std::uint64_t(1) << (drop - 1);
        if (rest > half || (rest == half && (sticky || (m & 1))))
            m++;
    }
    std::int64_t k = e + (drop > 64 ? 64 : drop);  // the value is m 2^k
    if (m == std::uint64_t(1) << 53) {
        m >>= 1;
        k++;
    }
    std::uint64_t b64;
    if (m >> 52) {
        std::int64_t biased = k + 52 + 1023;
        if (biased >= 2047)
            return false;
        b64 = sign | (std::uint64_t(biased) << 52) | (m & ((std::uint64_t(1) << 52) - 1));
    } else {
        b64 = sign | m;  // subnormal (or zero), k = -1074
    }
    std::memcpy(&out, &b64, sizeof out);
    return true;
}

// The operation at a node, for messages: "the division '/'".
std::string operation(const program& p, const node& n)
{
    switch (n.kind) {
    case op::neg:
        return "the negation '-'";
    case op::add:
        return "the addition '+'";
    case op::sub:
        return "the subtraction '-'";
    case op::mul:
        return "the multiplication '*'";
    case op::div:
        return "the division '/'";
    case op::pown:
        return "the power '^'";
    case op::call1:
    case op::call2:
        return std::string("the function '") + functions[n.n].name + "'";
    case op::literal:
        return "the number '" + shown(p.text.substr(n.at, n.len)) + "'";
    case op::data:
    case op::variable:
    case op::parameter:
        break;
    }
    return "the value";
}

// The text of the subtree at `root`, as written.
std::string written(const program& p, std::uint32_t root)
{
    const node& n = p.tree[root];
    return p.text.substr(n.from, n.to - n.from);
}

// Evaluates the constant rooted at `root` exactly, x being `x` (null for
// a constant without data), into `out`; false with the complaint.
bool exact_constant(const program& p, std::uint32_t root, const number::exact* x, double& out,
                    std::string& what)
{
    // The subtree's nodes are contiguous and end at root: find its start.
    std::size_t need = 1, lo = root;
    while (need) {
        const node& n = p.tree[lo];
        need--;
        if (n.kind == op::neg || n.kind == op::pown)
            need += 1;
        else if (n.kind == op::add || n.kind == op::sub || n.kind == op::mul || n.kind == op::div)
            need += 2;
        if (need)
            lo--;
    }
    const node& r = p.tree[root];
    // A lone number, and x^2, by the reader's own exact conversions (they
    // serve a value with more digits than it keeps).
    if (r.kind == op::literal) {
        out = p.literals[static_cast<std::size_t>(r.n)];
        return true;
    }
    if (r.kind == op::data) {
        if (number::to_double(*x, out) != number::status::ok) {
            what = "x is out of range for double precision";
            return false;
        }
        return true;
    }
    if (r.kind == op::pown && r.n == 2 && p.tree[r.a].kind == op::data) {
        number::exact sq;
        number::status st = number::square(*x, sq);
        if (st == number::status::ok)
            st = number::to_double(sq, out);
        if (st == number::status::ok)
            return true;
        what = written(p, root) + (st == number::status::overflow ? " is out of range for double precision"
                                                                   : " cannot be computed exactly from x's digits");
        return false;
    }
    std::vector<rational> stack;
    for (std::size_t k = lo; k <= root; k++) {
        const node& n = p.tree[k];
        switch (n.kind) {
        case op::literal:
        case op::data: {
            const number::exact& e = n.kind == op::data ? *x : p.numbers[static_cast<std::size_t>(n.n)];
            if (e.truncated) {
                what = written(p, root) + ": too many digits to compute exactly";
                return false;
            }
            stack.emplace_back();
            if (!from_exact(e, stack.back())) {
                what = written(p, root) + ": too large to compute exactly";
                return false;
            }
            break;
        }
        case op::neg:
            stack.back().negative = !stack.back().negative;
            break;
        case op::pown:
            if (stack.back().num.empty() && n.n < 0) {
                what = written(p, root) + " divides by zero";
                return false;
            }
            if (n.n == 0) {
                stack.back() = rational();
                stack.back().num = limbs{1};
            } else if (!power_of(stack.back(), n.n)) {
                what = written(p, root) + ": too large to compute exactly";
                return false;
            }
            break;
        case op::add:
        case op::sub:
        case op::mul:
        case op::div: {
            rational b = stack.back();
            stack.pop_back();
            rational& a = stack.back();
            if (n.kind == op::div) {
                if (b.num.empty()) {
                    what = written(p, root) + " divides by zero";
                    return false;
                }
                reciprocal(b);
            }
            if (n.kind == op::add || n.kind == op::sub)
                add_to(a, b, n.kind == op::sub);
            else
                mul_by(a, b);
            if (too_big(a)) {
                what = written(p, root) + ": too large to compute exactly";
                return false;
            }
            break;
        }
        default:
            what = "internal: a non-constant node in a constant";
            return false;
        }
    }
    if (!round_double(stack.back(), out)) {
        what = written(p, root) + " is out of range for double precision";
        return false;
    }
    return true;
}

// The instruction codes.
enum code : std::uint8_t { move_, neg_, add_, sub_, mul_, div_, pown_, f1_, f2_ };
// Where an operand is read from.
enum source : std::uint8_t { from_reg, from_lit, from_param, from_const, from_var, from_acc, from_r0 };
// Added to a paired step's third code: the join's first operand is the
// value of the step before, not register 0.
constexpr std::uint8_t join_acc = 8;
// The first fused code: an operation of the four with its sources.
constexpr std::uint16_t fused_base = 16;
// The first paired code: a product by the variable and an operation on it,
// with their sources.
constexpr std::uint16_t paired_base = fused_base + 4 * 49;

constexpr std::uint16_t paired_code(int x, int c, int swapped, int k)
{
    return static_cast<std::uint16_t>(paired_base + ((x * 4 + (c - add_)) * 2 + swapped) * 7 + k);
}

// The leaves of a paired step: a chord function's literals and its
// variable (a model has no variable, a chord function no parameters or
// data).  Every code more in the evaluator's switch costs: with a few
// dozen more, g++ no longer keeps the accumulator in the unit.
bool pair_leaf(std::uint8_t kind)
{
    return kind == from_lit || kind == from_var;
}

} // namespace

bool compile(const std::string& text, const names& nm, program& out, error& err)
{
    out = program();
    out.text = text;
    err = error();
    if (!check_names(nm, err))
        return false;
    if (text.size() > length_max) {
        err.at = length_max;
        err.what = "too long (at most " + std::to_string(length_max) + " bytes)";
        return false;
    }
    parser ps{text, nm, out, err};
    if (!ps.expression())
        return false;
    if (!ps.at_end()) {
        unsigned char c = static_cast<unsigned char>(text[ps.i]);
        if (c == ')')
            ps.fail(ps.i, "')' without its '('");
        else if (c < 0x20 || c >= 0x7f)
            ps.fail(ps.i, "unexpected character '" + shown(std::string(1, text[ps.i])) + "'");
        else
            ps.fail(ps.i, "operator expected before '" + shown(std::string(1, text[ps.i])) + "'");
        return false;
    }
    std::vector<node>& t = out.tree;
    const std::size_t N = t.size();
    // Every parameter used.
    std::vector<bool> used(nm.parameters.size(), false);
    for (const node& n : t)
        if (n.kind == op::parameter)
            used[static_cast<std::size_t>(n.n)] = true;
    for (std::size_t k = 0; k < used.size(); k++)
        if (!used[k]) {
            err.at = text.size();
            err.what = "the parameter '" + nm.parameters[k] + "' is not used";
            return false;
        }

    // The data constants: the maximal subtrees of data values and numbers
    // joined by arithmetic alone.
    std::vector<bool> pure(N, false), has_data(N, false);
    std::vector<std::uint32_t> parent(N, std::uint32_t(-1));
    for (std::size_t k = 0; k < N; k++) {
        const node& n = t[k];
        switch (n.kind) {
        case op::literal:
            pure[k] = true;
            break;
        case op::data:
            pure[k] = has_data[k] = true;
            break;
        case op::neg:
        case op::pown:
            pure[k] = pure[n.a];
            has_data[k] = has_data[n.a];
            parent[n.a] = static_cast<std::uint32_t>(k);
            break;
        case op::add:
        case op::sub:
        case op::mul:
        case op::div:
            pure[k] = pure[n.a] && pure[n.b];
            has_data[k] = has_data[n.a] || has_data[n.b];
            parent[n.a] = parent[n.b] = static_cast<std::uint32_t>(k);
            break;
        case op::call1:
            parent[n.a] = static_cast<std::uint32_t>(k);
            break;
        case op::call2:
            parent[n.a] = parent[n.b] = static_cast<std::uint32_t>(k);
            break;
        case op::variable:
        case op::parameter:
            break;
        }
    }
    std::vector<std::int32_t> slot(N, -1);  // a maximal constant's literal or constant index
    std::vector<bool> inner(N, false);      // inside a constant, below its root
    for (std::size_t k = 0; k < N; k++) {
        if (!pure[k])
            continue;
        if (parent[k] != std::uint32_t(-1) && pure[parent[k]]) {
            inner[k] = true;
            continue;
        }
        if (has_data[k]) {
            slot[k] = static_cast<std::int32_t>(out.constants.size());
            out.constants.push_back(static_cast<std::uint32_t>(k));
        } else if (t[k].kind == op::literal) {
            slot[k] = t[k].n;
        } else {
            double d = 0;
            std::string what;
            if (!exact_constant(out, static_cast<std::uint32_t>(k), nullptr, d, what)) {
                err.at = t[k].from;
                err.what = what;
                return false;
            }
            slot[k] = static_cast<std::int32_t>(out.literals.size());
            out.literals.push_back(d);
        }
    }

    // The program: postfix order over a stack of operands.  A leaf is no
    // instruction of its own: an operation reads it where it is (a
    // parameter, a constant, a literal, the variable); each result goes to
    // the register of its place on the stack.
    struct operand {
        std::uint8_t kind;
        std::uint16_t index;
    };
    std::vector<operand> stack;
    for (std::size_t k = 0; k < N; k++) {
        if (inner[k])
            continue;
        const node& n = t[k];
        if (slot[k] >= 0 || n.kind == op::variable || n.kind == op::parameter) {
            if (stack.size() >= registers_max) {
                err.at = n.at;
                err.what = "nested too deep (more than " + std::to_string(registers_max) + " values pending)";
                return false;
            }
            if (n.kind == op::variable)
                stack.push_back({from_var, 0});
            else if (n.kind == op::parameter)
                stack.push_back({from_param, static_cast<std::uint16_t>(n.n)});
            else
                stack.push_back({has_data[k] ? from_const : from_lit, static_cast<std::uint16_t>(slot[k])});
            continue;
        }
        instr in;
        in.node = static_cast<std::uint32_t>(k);
        in.n = n.n;
        if (n.kind == op::neg || n.kind == op::pown || n.kind == op::call1) {
            in.code = n.kind == op::neg ? neg_ : n.kind == op::pown ? pown_ : f1_;
        } else {
            in.code = n.kind == op::add   ? add_
                      : n.kind == op::sub ? sub_
                      : n.kind == op::mul ? mul_
                      : n.kind == op::div ? div_
                                          : f2_;
            in.kb = stack.back().kind;
            in.b = stack.back().index;
            stack.pop_back();
        }
        in.ka = stack.back().kind;
        in.a = stack.back().index;
        stack.pop_back();
        in.dst = static_cast<std::uint16_t>(stack.size());
        stack.push_back({from_reg, in.dst});
        out.code.push_back(in);
    }
    if (stack.back().kind != from_reg) {
        instr in;
        in.code = move_;
        in.ka = stack.back().kind;
        in.a = stack.back().index;
        in.node = static_cast<std::uint32_t>(N - 1);
        out.code.push_back(in);
    }
    // An addition, subtraction or product of two leaves (finite singles
    // and doubles: no sum or product of two of them leaves the extended
    // range) and a negation or a copy cannot fault: no note is stored for
    // them.  The result of the step before is read from the evaluator's
    // accumulator, not from the file: a register is read once, so a value
    // read so is never stored.
    std::vector<bool> stored(out.code.size(), false);
    for (std::size_t k = 0; k < out.code.size(); k++) {
        instr& in = out.code[k];
        const bool two = in.code != move_ && in.code != neg_ && in.code != pown_ && in.code != f1_;
        in.noted = !(in.code == move_ || in.code == neg_ ||
                     (two && in.code >= add_ && in.code <= mul_ && in.ka != from_reg && in.kb != from_reg));
        const bool after = k > 0;
        const std::uint16_t last = after ? out.code[k - 1].dst : 0;
        // The value of the step before is on top of the stack: the second
        // operand of two where it is a register, else the first.
        if (two && in.kb == from_reg && after && in.b == last)
            in.kb = from_acc;
        else if (in.ka == from_reg && after && in.a == last && (!two || in.kb != from_reg))
            in.ka = from_acc;
        for (std::uint8_t* kind : {&in.ka, &in.kb})
            if (*kind == from_reg) {
                // Its writer is the last step before k to write that register.
                const std::uint16_t reg = kind == &in.ka ? in.a : in.b;
                for (std::size_t j = k; j-- > 0;)
                    if (out.code[j].dst == reg) {
                        stored[j] = true;
                        break;
                    }
            }
        if (!two)
            in.kb = 0;
    }
    // Register 0, the bottom of the stack, is a local of the evaluator
    // too: the value held there while the rest is computed stays in the
    // unit.  Each operation of the four takes its two sources into one
    // code, for one dispatch a step; the others keep their own.
    for (std::size_t k = 0; k < out.code.size(); k++) {
        instr& in = out.code[k];
        const bool two = in.code != move_ && in.code != neg_ && in.code != pown_ && in.code != f1_;
        if (in.ka == from_reg && in.a == 0)
            in.ka = from_r0;
        if (two && in.kb == from_reg && in.b == 0)
            in.kb = from_r0;
        in.stored = !stored[k] ? 0 : in.dst == 0 ? 1 : 2;
        const bool arith = in.code >= add_ && in.code <= div_;
        in.fused = arith ? static_cast<std::uint16_t>(fused_base + (in.code - add_) * 49 + in.ka * 7 + in.kb) : in.code;
    }
    // A product by the variable whose value only the next step reads (c*L
    // in c*L*L, k*L in c - k*L) is done in that step's dispatch: the two
    // operations as before, in the same order, the second's node stored
    // for the note between them.  The product's other factor is a literal
    // or the variable; the second operation's other operand is one of
    // those, or where it comes first, a register too.  In software, where
    // each operation is a call, the paired step measured slower than two
    // steps, and the program keeps them apart.
    std::vector<instr> paired;
    for (std::size_t k = 0; k < out.code.size(); k++) {
        const instr& u = out.code[k];
        if (ext_in_unit && k + 1 < out.code.size() && u.code == mul_ && u.kb == from_var && u.stored == 0 &&
            pair_leaf(u.ka)) {
            const instr& w = out.code[k + 1];
            const bool arith = w.code >= add_ && w.code <= div_;
            const bool after = arith && w.ka == from_acc && pair_leaf(w.kb);
            const bool before = arith && w.kb == from_acc && (pair_leaf(w.ka) || w.ka == from_reg || w.ka == from_r0);
            if (w.noted && (after || before)) {
                instr in = w;
                in.paired = true;
                in.swapped = before;
                in.ka = u.ka;
                in.a = u.a;
                in.kb = before ? w.ka : w.kb;
                in.b = before ? w.a : w.b;
                in.noted = u.noted;
                in.node = u.node;
                in.node2 = w.node;
                in.fused = paired_code(in.ka, in.code, in.swapped, in.kb);
                k++;
                // The step after, where it joins register 0 and the pair's
                // value (the sum of a polynomial's terms), is the pair's
                // third operation: one dispatch fewer, its node stored for
                // the note before it as before.
                if (k + 1 < out.code.size() && in.stored == 0) {
                    const instr& z = out.code[k + 1];
                    if (z.code >= add_ && z.code <= div_ && z.ka == from_r0 && z.kb == from_acc) {
                        in.third = z.code;
                        in.node3 = z.node;
                        in.dst = z.dst;
                        in.stored = z.stored;
                        k++;
                        // Register 0 written by the step just before the
                        // pair (a polynomial's terms summed in order): the
                        // pair reads nothing of the step before, so its
                        // value is still there to join, and need not be kept.
                        if (!paired.empty() && paired.back().dst == 0 && paired.back().stored == 1) {
                            in.third |= join_acc;
                            paired.back().stored = 0;
                        }
                    }
                }
                paired.push_back(in);
                continue;
            }
        }
        paired.push_back(u);
    }
    // A literal's product by the variable (c*L, or c*L*L as a pair) whose
    // value the next step joins as the step before's is run at the head
    // of that step: a polynomial's term and the sum it joins, one
    // dispatch.  The same operations in the same order, each node noted
    // before its operation as before (a literal's product by the variable
    // cannot fault: it has no note).
    std::vector<instr> merged;
    for (std::size_t k = 0; k < paired.size(); k++) {
        const instr& u = paired[k];
        if (k + 1 < paired.size()) {
            const instr& w = paired[k + 1];
            const bool product = u.code == mul_ && u.ka == from_lit && u.kb == from_var && u.third == 0 &&
                                 !u.swapped && !u.noted && u.stored == 0 && u.pre == 0;
            if (product && w.paired && (w.third & join_acc) && w.pre == 0) {
                instr in = w;
                in.pre = u.paired ? 2 : 1;
                in.dp = out.literals[u.a];
                in.nodep = u.node2;
                merged.push_back(in);
                k++;
                continue;
            }
        }
        merged.push_back(u);
    }
    out.code = merged;
    // On the x87 unit a step reads its literals from itself: one load from
    // the step, not an index and then the table.
    for (instr& in : out.code) {
        if (in.ka == from_lit)
            in.da = out.literals[in.a];
        if (in.kb == from_lit && in.code != move_ && in.code != neg_ && in.code != pown_ && in.code != f1_)
            in.db = out.literals[in.b];
    }
    out.registers = 0;
    for (const instr& in : out.code)
        if (in.dst + std::size_t(1) > out.registers)
            out.registers = in.dst + std::size_t(1);
    for (double d : out.literals)
        out.values.push_back(ext(d));
    return true;
}

std::string message(const std::string& text, const error& err)
{
    return "'" + shown(text) + "' at " + std::to_string(err.at) + ": " + err.what;
}

std::string describe(const program& p, std::size_t node)
{
    if (node >= p.tree.size())
        return "'" + shown(p.text) + "'";
    return operation(p, p.tree[node]) + " at " + std::to_string(p.tree[node].at) + " of '" + shown(p.text) + "'";
}

std::size_t constant_count(const program& p)
{
    return p.constants.size();
}

bool constants_at(const program& p, const number::exact& x, double* out, std::string& what)
{
    for (std::size_t k = 0; k < p.constants.size(); k++)
        if (!exact_constant(p, p.constants[k], &x, out[k], what))
            return false;
    return true;
}

namespace {

// The evaluator's operands and file, passed whole to the steps.
struct frame {
    ext* r;
    const ext* lits;     // the literals widened at compile time
    const single* parameters;
    const double* constants;
    single v;
};

// `acc`, the value of the step before, by value: kept in a register of the
// unit, never stored and read back.
// `d`, the literal's double where the step carries it.
template <int K> inline ext load(const frame& f, std::uint16_t k, double d, ext acc, ext r0)
{
    if constexpr (K == from_reg)
        return f.r[k];
    else if constexpr (K == from_acc)
        return acc;
    else if constexpr (K == from_r0)
        return r0;
    else if constexpr (K == from_lit && ext_in_unit)
        return ext(d);
    else if constexpr (K == from_lit)
        return f.lits[k];
    else if constexpr (K == from_param)
        return ext(f.parameters[k]);
    else if constexpr (K == from_const)
        return ext(f.constants[k]);
    else
        return ext(f.v);
}

inline ext load(const frame& f, std::uint8_t kind, std::uint16_t k, ext acc, ext r0)
{
    switch (kind) {
    case from_reg: return f.r[k];
    case from_acc: return acc;
    case from_r0: return r0;
    case from_lit: return f.lits[k];
    case from_param: return ext(f.parameters[k]);
    case from_const: return ext(f.constants[k]);
    default: return ext(f.v);
    }
}

template <int C> inline ext apply(ext a, ext b)
{
    if constexpr (C == add_)
        return a + b;
    else if constexpr (C == sub_)
        return a - b;
    else if constexpr (C == mul_)
        return a * b;
    else
        return a / b;
}

// A product by the variable, then the operation on it, the second's node
// stored for the note between them.  Where the step carries the step
// before (pre), that one runs first, its value left in acc for the join.
// A paired step stores no note of its own before it: the product of two
// leaves cannot fault.
template <int X, int C, int S, int K, bool noted>
inline ext pair(const frame& f, const instr& in, ext& acc, ext r0, volatile std::size_t* at)
{
    if (const std::uint8_t q = in.pre) {
        acc = apply<mul_>(ext(in.dp), ext(f.v));
        if (q == 2) {
            if constexpr (noted)
                *at = in.nodep;
            acc = apply<mul_>(acc, ext(f.v));
        }
    }
    const ext b = load<K>(f, in.b, in.db, r0, r0);
    const ext t = apply<mul_>(load<X>(f, in.a, in.da, r0, r0), ext(f.v));
    if constexpr (noted)
        *at = in.node2;
    if constexpr (S)
        return apply<C>(b, t);
    else
        return apply<C>(t, b);
}

// One step: inlined into each place of run that takes one, as run is into
// evaluate's two calls: called, its frame and the values held in the unit
// went through memory.
template <bool noted>
[[gnu::always_inline]] inline void step(const instr& in, const frame& f, ext& acc, ext& r0, volatile std::size_t* at)
{
        ext x;
        if (noted && in.noted)
            *at = in.node;
        switch (in.fused) {
#define NUMOPT_STEP(C, A, B)                                                              \
    case fused_base + (C - add_) * 49 + A * 7 + B:                                       \
        x = apply<C>(load<A>(f, in.a, in.da, acc, r0), load<B>(f, in.b, in.db, acc, r0));                                \
        break;
#define NUMOPT_STEPS_B(C, A)                                                             \
    NUMOPT_STEP(C, A, from_reg)                                                          \
    NUMOPT_STEP(C, A, from_lit)                                                          \
    NUMOPT_STEP(C, A, from_param) NUMOPT_STEP(C, A, from_const) NUMOPT_STEP(C, A, from_var) \
    NUMOPT_STEP(C, A, from_acc) NUMOPT_STEP(C, A, from_r0)
#define NUMOPT_STEPS(C)                                                                  \
    NUMOPT_STEPS_B(C, from_reg)                                                          \
    NUMOPT_STEPS_B(C, from_lit)                                                          \
    NUMOPT_STEPS_B(C, from_param) NUMOPT_STEPS_B(C, from_const) NUMOPT_STEPS_B(C, from_var)  \
    NUMOPT_STEPS_B(C, from_acc) NUMOPT_STEPS_B(C, from_r0)
            NUMOPT_STEPS(add_)
            NUMOPT_STEPS(sub_)
            NUMOPT_STEPS(mul_)
            NUMOPT_STEPS(div_)
#undef NUMOPT_STEPS
#undef NUMOPT_STEPS_B
#undef NUMOPT_STEP
#define NUMOPT_PAIR(X, C, S, K)                                                           \
    case paired_code(X, C, S, K):                                                         \
        x = pair<X, C, S, K, noted>(f, in, acc, r0, at);                                  \
        break;
#define NUMOPT_PAIRS_K(X, C)                                                              \
    NUMOPT_PAIR(X, C, 0, from_lit) NUMOPT_PAIR(X, C, 0, from_var)                         \
    NUMOPT_PAIR(X, C, 1, from_lit) NUMOPT_PAIR(X, C, 1, from_var)                         \
    NUMOPT_PAIR(X, C, 1, from_reg) NUMOPT_PAIR(X, C, 1, from_r0)
#define NUMOPT_PAIRS(X)                                                                   \
    NUMOPT_PAIRS_K(X, add_) NUMOPT_PAIRS_K(X, sub_) NUMOPT_PAIRS_K(X, mul_) NUMOPT_PAIRS_K(X, div_)
            NUMOPT_PAIRS(from_lit)
            NUMOPT_PAIRS(from_var)
#undef NUMOPT_PAIRS
#undef NUMOPT_PAIRS_K
#undef NUMOPT_PAIR
        case move_:
            x = load(f, in.ka, in.a, acc, r0);
            break;
        case neg_:
            x = negate(load(f, in.ka, in.a, acc, r0));
            break;
        case pown_:
            x = pown_ext(load(f, in.ka, in.a, acc, r0), in.n);
            break;
        case f1_:
            x = functions[in.n].f1(to_double(load(f, in.ka, in.a, acc, r0)));
            break;
        default: {
            double u = to_double(load(f, in.ka, in.a, acc, r0));
            double w = to_double(load(f, in.kb, in.b, acc, r0));
            x = functions[in.n].f2(u, w);
            break;
        }
        }
        if constexpr (ext_in_unit) {
            if (const std::uint8_t t = in.third) {
                if (noted)
                    *at = in.node3;
                const ext j = t & join_acc ? acc : r0;
                const std::uint8_t c = t & 7;
                x = c == add_ ? j + x : c == sub_ ? j - x : c == mul_ ? j * x : j / x;
            }
        }
        acc = x;
        if (in.stored == 1)
            r0 = x;
        else if (in.stored == 2)
            f.r[in.dst] = x;
}

template <bool noted> [[gnu::always_inline]] inline ext run(const program& p, frame& f, volatile std::size_t* at)
{
    ext acc = ext(), r0 = ext();
    for (const instr& in : p.code)
        step<noted>(in, f, acc, r0, at);
    return acc;
}

} // namespace

ext evaluate(const program& p, const single* parameters, const double* constants, single v,
             volatile std::size_t* at)
{
    ext r[registers_max];
    frame f{r, p.values.data(), parameters, constants, v};
    return at ? run<true>(p, f, at) : run<false>(p, f, at);
}

std::string tree_text(const program& p)
{
    const std::size_t N = p.tree.size();
    if (!N)
        return std::string();
    // Built bottom-up over the postfix order: no recursion.  A folded
    // constant of more than one leaf is shown in brackets.
    std::vector<bool> pure(N, false);
    std::vector<std::uint32_t> parent(N, std::uint32_t(-1));
    for (std::size_t k = 0; k < N; k++) {
        const node& n = p.tree[k];
        const std::uint32_t u = static_cast<std::uint32_t>(k);
        switch (n.kind) {
        case op::literal:
        case op::data:
            pure[k] = true;
            break;
        case op::variable:
        case op::parameter:
            break;
        case op::neg:
        case op::pown:
            pure[k] = pure[n.a];
            parent[n.a] = u;
            break;
        case op::call1:
            parent[n.a] = u;
            break;
        case op::call2:
            parent[n.a] = parent[n.b] = u;
            break;
        default:
            pure[k] = pure[n.a] && pure[n.b];
            parent[n.a] = parent[n.b] = u;
            break;
        }
    }
    std::vector<std::string> s(N);
    for (std::size_t k = 0; k < N; k++) {
        const node& n = p.tree[k];
        switch (n.kind) {
        case op::literal:
            s[k] = p.text.substr(n.at, n.len);
            continue;
        case op::data:
        case op::variable:
        case op::parameter: {
            std::size_t e = n.at;
            while (e < p.text.size() && (is_alpha(p.text[e]) || is_digit(p.text[e])))
                e++;
            s[k] = p.text.substr(n.at, e - n.at);
            continue;
        }
        case op::neg:
            s[k] = "(- " + s[n.a] + ")";
            break;
        case op::pown:
            s[k] = "(^ " + s[n.a] + " " + std::to_string(n.n) + ")";
            break;
        case op::call1:
            s[k] = std::string("(") + functions[n.n].name + " " + s[n.a] + ")";
            break;
        case op::call2:
            s[k] = std::string("(") + functions[n.n].name + " " + s[n.a] + " " + s[n.b] + ")";
            break;
        default: {
            const char* o = n.kind == op::add ? "+" : n.kind == op::sub ? "-" : n.kind == op::mul ? "*" : "/";
            s[k] = std::string("(") + o + " " + s[n.a] + " " + s[n.b] + ")";
            break;
        }
        }
        if (pure[k] && (parent[k] == std::uint32_t(-1) || !pure[parent[k]]))
            s[k] = "[" + s[k] + "]";
    }
    return s.back();
}

} // namespace expr
