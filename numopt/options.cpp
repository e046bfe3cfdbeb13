/*
 * Turns the command line into checked settings, or into one message that says what is wrong.
 * parse_arguments finds the command, answers --help and --version, then passes first the table's
 * defaults and after them the arguments through parser::set, which hands each value to the reader
 * for its kind. Readers store into the settings, or return false with the message in `error`,
 * which ends the parse with the settings half filled. What several options must say together is
 * checked last, as they may come in any order. Expressions are compiled here too, so a bad one is
 * refused before the run.
 */
#include "numopt/options.h"

#include <cstring>
#include <vector>

#include "methods/search.h"
#include "numopt/option_table.h"
#include "number/number.h"

// option_table.h includes no header of the project, so it repeats the search's limit; a change to
// one alone stops the build here.
static_assert(params_limit == max_parameters, "--params and the search agree on the most parameters");

namespace {

// Empty parts are kept, so that a missing value is noticed: "1,,2" gives "1", "" and "2", "1,"
// gives "1" and "", and an empty text gives one empty part.
std::vector<std::string> split(const std::string& value)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = value.find(',', start);
        parts.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// The fit records' columns other than the parameters' own: a parameter
// of one of these names (or napr_ and any name, its direction's) would
// give a record two columns of one name.
bool record_column(const std::string& name)
{
    static const char* const columns[] = {
        "event", "passes", "steps", "halvings", "evaluations", "parameter", "direction", "d", "W", "W_hex",
        "W_current", "W_current_hex", "accepted", "y", "e", "i", "j", "stop", "fault", "success", "message",
    };
    for (const char* c : columns)
        if (name == c)
            return true;
    // A name shorter than the prefix does not match, while napr_ alone does. The comparison is by
    // case: W is refused, w is not.
    return name.compare(0, 5, "napr_") == 0;
}

// The state of one parse. It refers to the caller's settings and error text and must not outlive
// them. Each reader returns true, or false by way of fail.
struct parser {
    settings& s;
    std::string& error;
    std::string option;  // the option whose value is being read, for messages
    std::string start_text;  // the value of --start, for its message

    // Always false, so that a reader can refuse and leave in one statement.
    bool fail(const std::string& text)
    {
        error = text;
        return false;
    }

    // `value` is the whole text of the option and `field` the part being read; the message names
    // both where they differ, as in "--start: '1,z': 'z' is not a number". `single_width` changes
    // only the wording of an overflow.
    bool exact(const std::string& field, const std::string& value, number::exact& x, bool single_width)
    {
        number::status st = number::read(field.data(), field.data() + field.size(), x);
        if (st != number::status::ok)
            return fail(option + ": " + quoted(value) + (field == value ? " " : ": " + quoted(field) + " ") +
                        problem(st, single_width));
        return true;
    }

    // The text is held exactly and rounded once. Going through a double would round twice and
    // could end on a neighbouring single.
    bool to_single(const std::string& field, const std::string& value, single& out)
    {
        number::exact x;
        if (!exact(field, value, x, true))
            return false;
        number::status st = number::to_single(x, out);
        if (st != number::status::ok)
            return fail(option + ": " + quoted(value) + (field == value ? " " : ": " + quoted(field) + " ") +
                        problem(st, true));
        return true;
    }

    bool values(const std::string& value, std::size_t count, const char* names, std::vector<std::string>& parts)
    {
        parts = split(value);
        if (parts.size() != count)
            return fail(option + ": " + quoted(value) + " is not " + std::to_string(count) + " values " + names);
        return true;
    }

    bool positive(const std::string& value, single& out)
    {
        if (!to_single(value, value, out))
            return false;
        // Tested after the rounding, on the value the run will use, so a number that had become 0
        // in single precision would not pass.
        if (!(ext(out) > ext(0.0)))
            return fail(option + ": " + quoted(value) + " is not positive");
        return true;
    }

    bool whole(const std::string& value, std::uint64_t low, std::uint64_t high, std::uint64_t& out)
    {
        std::uint64_t n = 0;
        bool ok = !value.empty();
        for (char c : value) {
            // Asks whether n * 10 + digit would pass `high` without computing it, so nothing
            // overflows. With high = 1024 and n = 102, the digit 4 gives (1024 - 4) / 10 = 102 and
            // is taken, while 5 gives 1019 / 10 = 101 and is refused. `high` must be at least 9,
            // or the subtraction could wrap round. Signs, blanks and hex digits fail here too.
            if (c < '0' || c > '9' || n > (high - (c - '0')) / 10) {
                ok = false;
                break;
            }
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (!ok || n < low)
            return fail(option + ": " + quoted(value) + " is not a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high));
        out = n;
        return true;
    }

    // The values are counted against --params once every option is read.
    bool start(const std::string& value)
    {
        std::vector<std::string> p = split(value);
        // Kept for agree, which may have to quote it after other options have been read.
        start_text = value;
        s.start.assign(p.size(), single(0.0f));
        for (std::size_t k = 0; k < p.size(); k++)
            if (!to_single(p[k], value, s.start[k]))
                return false;
        return true;
    }

    static bool identifier(const std::string& name)
    {
        // Plain ASCII ranges: the <cctype> tests depend on the locale and are undefined for a
        // negative char.
        auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
        if (name.empty() || !letter(name[0]))
            return false;
        for (char c : name)
            if (!letter(c) && !(c >= '0' && c <= '9'))
                return false;
        return true;
    }

    bool params(const std::string& value)
    {
        std::vector<std::string> p = split(value);
        // Counted before the names are looked at, which also keeps the pairwise search for
        // duplicates below short.
        if (p.size() > max_parameters)
            return fail(option + ": " + quoted(value) + " names " + std::to_string(p.size()) +
                        " parameters, more than " + std::to_string(max_parameters));
        for (std::size_t k = 0; k < p.size(); k++) {
            if (!identifier(p[k]))
                return fail(option + ": " + quoted(value) + ": " + quoted(p[k]) +
                            " is not a name (a letter or _, then letters, digits or _)");
            if (p[k] == "x")
                return fail(option + ": " + quoted(value) + ": x is the data's abscissa, not a parameter");
            if (record_column(p[k]))
                return fail(option + ": " + quoted(value) + ": " + quoted(p[k]) +
                            " is a column of the records, not a parameter");
            for (std::size_t j = 0; j < k; j++)
                if (p[j] == p[k])
                    return fail(option + ": " + quoted(value) + ": " + quoted(p[k]) + " is named twice");
        }
        // Stored only when every name has passed.
        s.params = p;
        return true;
    }

    // What the options say together: as many start values as parameters,
    // and parameters the model has.
    bool agree(bool params_given, bool start_given)
    {
        // The names are joined again so that one comparison tells the built-in pair. The order
        // counts: "b,a" is not "a,b".
        const std::size_t n = s.params.size();
        std::string listed;
        for (const std::string& name : s.params)
            listed += (listed.empty() ? "" : ",") + name;
        if (s.model.empty() && listed != "a,b")
            return fail("--params: " + quoted(listed) +
                        ": the built-in model's parameters are a and b (--model gives a model of others)");
        // The default start point belongs to a and b. For --params=c,d its two values would pass
        // the count below and start the search at a point nobody gave for c and d.
        if (params_given && !start_given && listed != "a,b")
            return fail("--start is needed with --params: " + std::to_string(n) + " values A,B,..., one per "
                        "parameter " + listed);
        if (s.start.size() != n)
            return fail("--start: " + quoted(start_text) + " is not " + std::to_string(n) +
                        (n == 1 ? " value" : " values") +
                        (listed == "a,b" ? std::string(" A,B") : " (one per parameter: " + listed + ")"));
        // A given --grid is at least 2, so 0 can stand for no grid.
        if (s.grid && n < 2)
            return fail("--grid: W is drawn over two parameters, and --params names one");
        // Compiled only now because the names it may use come from --params, which may follow
        // --model on the command line.
        if (!s.model.empty()) {
            expr::names names;
            names.data = "x";
            names.parameters = s.params;
            expr::error err;
            if (!expr::compile(s.model, names, s.program, err))
                return fail("--model: " + expr::message(s.model, err));
        }
        return true;
    }

    bool interval(const std::string& value)
    {
        std::vector<std::string> p;
        if (!values(value, 2, "L0,L1", p) || !to_single(p[0], value, s.L10) || !to_single(p[1], value, s.L11))
            return false;
        // Compared after the rounding: "1,1.00000001" is refused, since both ends become 1 in
        // single precision.
        if (!(ext(s.L10) < ext(s.L11)))
            return fail(option + ": " + quoted(value) + ": L0 is not below L1 in single precision");
        return true;
    }

    // An empty `field` means a coefficient that was not typed but derived, and the message then
    // calls it `what`.
    bool coefficient(const std::string& field, const std::string& value, const number::exact& x, double& out,
                     const char* what)
    {
        if (number::to_double(x, out) != number::status::ok)
            return fail(option + ": " + quoted(value) + ": " + (field.empty() ? std::string(what) : quoted(field)) +
                        " is out of range for double precision");
        return true;
    }

    bool cubic_of(const std::string& value)
    {
        std::vector<std::string> p;
        if (!values(value, 3, "C3,C2,C1", p))
            return false;
        // Kept exact until the products are made, so that 3*C3 is rounded once; taken from a C3
        // already rounded it could miss the nearest double. The default cubic
        // 0.03125,-0.4125,1.36125 gives P2 = 0.09375 and P1 = -0.825.
        number::exact c3, c2, c1;
        if (!exact(p[0], value, c3, false) || !exact(p[1], value, c2, false) || !exact(p[2], value, c1, false))
            return false;
        cubic& c = s.coefficients;
        if (!coefficient(p[0], value, c3, c.C3, "") || !coefficient(p[1], value, c2, c.C2, "") ||
            !coefficient(p[2], value, c1, c.C1, ""))
            return false;
        number::exact p2, p1;
        if (number::times(c3, 3, p2) != number::status::ok)
            return fail(option + ": " + quoted(value) + ": " + quoted(p[0]) + " has too many digits for the exact 3*C3");
        if (number::times(c2, 2, p1) != number::status::ok)
            return fail(option + ": " + quoted(value) + ": " + quoted(p[1]) + " has too many digits for the exact 2*C2");
        // A product can overflow where its coefficient did not: C3 = 1e308 fits a double, 3*C3 =
        // 3e308 does not.
        if (!coefficient("", value, p2, c.P2, "3*C3") || !coefficient("", value, p1, c.P1, "2*C2"))
            return false;
        // Pr_V(L) is then 0 at every L, and the sign test's 0/0 faults.
        if (c.P2 == 0.0 && c.P1 == 0.0 && c.C1 == 0.0)
            return fail(option + ": " + quoted(value) + ": Pr_V is zero everywhere: there is no sign change to find");
        return true;
    }

    // A function of L: compiled here, so that a bad one is refused before
    // any computation.
    bool function_of_L(const std::string& value, expr::program& out)
    {
        expr::names n;
        n.variable = "L";
        expr::error err;
        if (!expr::compile(value, n, out, err))
            return fail(option + ": " + expr::message(value, err));
        return true;
    }

    // One of the words of the option's form, "text|csv|json": its place
    // among them in `index`.
    bool choice(const std::string& value, const char* form, int& index)
    {
        // Whole words are compared, so "tex" or an empty value matches none. "json" in
        // "text|csv|json" gives index 2. The callers in set turn the index into an enumerator, so
        // the order of the words in the table's form must agree with them.
        std::string words = form, listed;
        index = 0;
        for (std::size_t at = 0;; index++) {
            std::size_t bar = words.find('|', at);
            std::string word = words.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            if (word == value)
                return true;
            listed += (listed.empty() ? "" : ", ") + word;
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        return fail(option + ": " + quoted(value) + " is not one of " + listed);
    }

    bool set(const option_row& o, const std::string& value)
    {
        // Set here as well as in the argument loop, because the defaults come straight to this
        // method and their messages need the name too.
        option = o.name;
        int k = 0;
        std::uint64_t n = 0;
        switch (o.kind) {
        case option_kind::help:
        case option_kind::version:
            return true;  // answered before the options are read
        case option_kind::params:
            return params(value);
        case option_kind::model:
            // An empty model means the built-in one in agree, so an empty expression must be
            // refused here and not pass for it.
            s.model = value;
            return !value.empty() || fail("--model: the expression is empty");
        case option_kind::start:
            return start(value);
        case option_kind::step:
            return positive(value, s.d0);
        // Both commands' --tolerance rows have this kind and share s.e; a run reads only the row
        // of its own command.
        case option_kind::tolerance:
            return positive(value, s.e);
        case option_kind::data:
            s.data = value;
            return !value.empty() || fail("--data: the file name is empty");
        case option_kind::max_evaluations:
            return whole(value, o.low, o.high, s.max_evaluations);
        case option_kind::max_chords:
            return whole(value, o.low, o.high, s.max_chords);
        case option_kind::threads:
            if (!whole(value, o.low, o.high, n))
                return false;
            // The table's upper limits, 1024 here and 10000 at most for the two below, make the
            // narrowing exact.
            s.threads = static_cast<unsigned>(n);
            return true;
        case option_kind::grid:
            if (!whole(value, o.low, o.high, n))
                return false;
            s.grid = static_cast<unsigned>(n);
            return true;
        case option_kind::curve:
            if (!whole(value, o.low, o.high, n))
                return false;
            s.curve = static_cast<unsigned>(n);
            return true;
        case option_kind::interval:
            return interval(value);
        case option_kind::cubic:
            return cubic_of(value);
        case option_kind::function:
            s.by_function = true;
            return function_of_L(value, s.function);
        case option_kind::value:
            s.has_value = true;
            return function_of_L(value, s.value);
        case option_kind::fixed:
            if (!choice(value, o.form, k))
                return false;
            // Index 0 is the first word of the form "left|right".
            s.fixed = k == 0 ? fixed_end::left : fixed_end::right;
            return true;
        case option_kind::trace:
            s.trace = true;
            return true;
        case option_kind::format:
            if (!choice(value, o.form, k))
                return false;
            s.format = k == 0 ? out_format::text : k == 1 ? out_format::csv : out_format::json;
            return true;
        }
        // Each case returns, so only a kind without a case gets here. With no default label, a
        // compiler can warn of an enumerator left out.
        return fail(option + " is not read by this build");
    }
};

bool has(const option_row& o, command cmd)
{
    // Any command but fit counts as chord; parse_arguments has already returned for none.
    return (o.commands & (cmd == command::fit ? for_fit : for_chord)) != 0;
}

// The row of --help or --version if `arg` spells one, else null.
const option_row* help_or_version(const char* arg)
{
    // The alias is tested for being empty first: most rows have "", which would otherwise match an
    // empty argument.
    for (const option_row& o : option_table)
        if ((o.kind == option_kind::help || o.kind == option_kind::version) &&
            (std::strcmp(arg, o.name) == 0 || (*o.alias && std::strcmp(arg, o.alias) == 0)))
            return &o;
    return nullptr;
}

// Sets one flag and reports success; the caller returns at once, with the other settings not read.
bool answer(settings& s, const option_row& o)
{
    (o.kind == option_kind::help ? s.help : s.version) = true;
    return true;
}

} // namespace

command command_of(int argc, const char* const* argv)
{
    // The command has to be the first argument: "numopt --trace fit" has none.
    if (argc < 2)
        return command::none;
    if (std::strcmp(argv[1], "fit") == 0)
        return command::fit;
    if (std::strcmp(argv[1], "chord") == 0)
        return command::chord;
    return command::none;
}

const char* name_of(command cmd)
{
    switch (cmd) {
    case command::fit:
        return "numopt fit";
    case command::chord:
        return "numopt chord";
    case command::none:
        break;
    }
    return "numopt";
}

// The phrases are made to follow a quoted value. Callers ask only about a status other than ok.
const char* problem(number::status st, bool single_width)
{
    switch (st) {
    case number::status::empty:
        return "is empty";
    case number::status::not_a_number:
        return "is not a number";
    case number::status::trailing:
        return "has characters after the number";
    case number::status::not_finite:
        return "is not finite";
    case number::status::overflow:
        return single_width ? "is out of range for single precision" : "is out of range for double precision";
    case number::status::too_long:
        return "is too long";
    case number::status::ok:
        break;
    }
    return "is not a number";
}

std::string quoted(const std::string& text)
{
    // Counts bytes of the text, not of the result, where an escaped byte takes four characters. A
    // longer text is cut there and ends in "..." inside the quotes.
    const std::size_t shown = 60;
    std::string q = "'";
    for (std::size_t i = 0; i < text.size() && i < shown; i++) {
        // The cast keeps the two digit indexes within 0 to 15 where char is signed. A tab is shown
        // as \x09; bytes of UTF-8 letters are escaped as well.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
            q += static_cast<char>(c);
        } else {
            char hex[8];
            const char* digits = "0123456789abcdef";
            hex[0] = '\\';
            hex[1] = 'x';
            hex[2] = digits[c >> 4];
            hex[3] = digits[c & 15];
            // The length is given because `hex` has no terminating null.
            q.append(hex, 4);
        }
    }
    if (text.size() > shown)
        q += "...";
    return q + "'";
}

namespace {

// The length of the UTF-8 sequence at t[i], or 0 where none starts there
// (a stray or overlong byte, a surrogate, beyond U+10FFFF, or cut short).
std::size_t utf8_length(const std::string& t, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(t[i]);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    // 0xc0 and 0xc1 are left out, as they could only begin overlong forms. For the same reason e0
    // needs a second byte from a0 and f0 one from 90; ed stops at 9f, before the surrogates, and
    // f4 at 8f, which is U+10FFFF.
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;
        high = c == 0xed ? 0x9f : 0xbf;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        low = c == 0xf0 ? 0x90 : 0x80;
        high = c == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // `i` must be inside the text, or this subtraction would wrap round.
    if (t.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; k++) {
        const unsigned char d = static_cast<unsigned char>(t[i + k]);
        if (d < (k == 1 ? low : 0x80) || d > (k == 1 ? high : 0xbf))
            return 0;
    }
    return n;
}

} // namespace

// Unlike quoted, this keeps valid UTF-8 readable, cuts nothing and adds no quotes; control
// characters and broken sequences become \xNN.
std::string shown_name(const std::string& name)
{
    std::string q;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // For an ASCII byte the condition itself is the length: 1 if printable, 0 if a control.
        std::size_t n = c < 0x80 ? (c >= 0x20 && c != 0x7f) : utf8_length(name, i);
        // U+0080 to U+009F, written C2 80 to C2 9F, are controls too.
        if (n == 2 && c == 0xc2 && static_cast<unsigned char>(name[i + 1]) < 0xa0)
            n = 0;
        if (n > 0) {
            q.append(name, i, n);
            i += n;
        } else {
            const char* digits = "0123456789abcdef";
            const char hex[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
            q.append(hex, 4);
            // Only one byte is passed, so the next is judged by itself: c2 85 becomes \xc2 and
            // then, as a stray byte, \x85.
            i++;
        }
    }
    return q;
}

bool parse_arguments(int argc, const char* const* argv, settings& s, std::string& error)
{
    // Clears whatever the caller had stored, the command included, which is why it is found again.
    s = settings{};
    s.cmd = command_of(argc, argv);
    parser p{s, error, "", ""};
    if (s.cmd == command::none) {
        if (argc < 2)
            return p.fail("no command given: fit or chord (numopt --help lists them)");
        // Without a command only the first argument is looked at, so "numopt foo --help" is an
        // unknown command.
        if (const option_row* o = help_or_version(argv[1]))
            return answer(s, *o);
        return p.fail("unknown command " + quoted(argv[1]) + ": fit or chord (numopt --help lists them)");
    }
    // --help and --version first, up to the end of the options: after "--"
    // they are arguments like any other.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; i++)
        if (const option_row* o = help_or_version(argv[i]))
            return answer(s, *o);
    // The defaults go through the same readers as the arguments.
    for (const option_row& o : option_table)
        if (has(o, s.cmd) && *o.value && !p.set(o, o.value))
            return p.fail("the default of " + error);
    // Marks rows given as arguments. The defaults leave no mark, so given can tell a typed value
    // from a default of the same text.
    bool seen[option_count] = {};
    bool options_end = false;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        // A lone "-" is refused too. Values such as -1,2 after --start do not come here, as the
        // loop has already taken them with their option.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            return p.fail("unexpected argument " + quoted(arg) + " (the options are in " +
                          name_of(s.cmd) + " --help)");
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        std::string name = arg, value;
        // Only the first = divides: --data=a=b names the file "a=b".
        std::size_t eq = arg.find('=');
        bool has_value = eq != std::string::npos;
        if (has_value) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        std::size_t k = 0;
        // The command is part of the match because --curve, --trace and --tolerance have a row for
        // each. Names must be complete; a beginning is not enough.
        while (k < option_count && !(has(option_table[k], s.cmd) && name == option_table[k].name))
            k++;
        if (k == option_count)
            return p.fail("unknown option " + quoted(name) + " (the options are in " + name_of(s.cmd) + " --help)");
        const option_row& o = option_table[k];
        p.option = o.name;
        bool takes_value = *o.form != 0;
        if (!takes_value && has_value)
            return p.fail(p.option + " takes no value");
        if (takes_value && !has_value) {
            if (i + 1 >= argc)
                return p.fail(p.option + " needs a value");
            // The next argument is the value whatever it looks like: "--data --trace" reads a file
            // named --trace. An empty value after = counts as given and is left to the reader.
            value = argv[++i];
        }
        if (seen[k])
            return p.fail(p.option + " is given twice");
        seen[k] = true;
        if (!p.set(o, value))
            return false;
    }
    auto given = [&](option_kind kind) {
        for (std::size_t k = 0; k < option_count; k++)
            if (seen[k] && option_table[k].kind == kind)
                return true;
        return false;
    };
    // Needs every argument read, since it weighs --params, --start, --model and --grid against
    // each other.
    if (s.cmd == command::fit)
        return p.agree(given(option_kind::params), given(option_kind::start));
    // The cubic is the default problem; a function replaces it, and V is
    // the cubic's own or the function's --value.
    if (given(option_kind::function) && given(option_kind::cubic))
        return p.fail("--cubic and --function are two problems: give one of them");
    if (given(option_kind::value) && !given(option_kind::function))
        return p.fail("--value needs --function: the cubic's V is its own");
    return true;
}
