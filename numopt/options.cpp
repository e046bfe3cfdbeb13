#include "numopt/options.h"

#include <cstring>
#include <vector>

#include "platform/number.h"

namespace {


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

struct parser {
    settings& s;
    std::string& error;
    std::string option;  // the option whose value is being read, for messages

    bool fail(const std::string& text)
    {
        error = text;
        return false;
    }

    bool exact(const std::string& field, const std::string& value, number::exact& x, bool single_width)
    {
        number::status st = number::read(field.data(), field.data() + field.size(), x);
        if (st != number::status::ok)
            return fail(option + ": " + quoted(value) + (field == value ? " " : ": " + quoted(field) + " ") +
                        problem(st, single_width));
        return true;
    }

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
        if (!(ext(out) > ext(0.0)))
            return fail(option + ": " + quoted(value) + " is not positive");
        return true;
    }

    bool whole(const std::string& value, std::uint64_t low, std::uint64_t high, std::uint64_t& out)
    {
        std::uint64_t n = 0;
        bool ok = !value.empty();
        for (char c : value) {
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

    bool start(const std::string& value)
    {
        std::vector<std::string> p;
        return values(value, 2, "A,B", p) && to_single(p[0], value, s.a) && to_single(p[1], value, s.b);
    }

    bool interval(const std::string& value)
    {
        std::vector<std::string> p;
        if (!values(value, 2, "L0,L1", p) || !to_single(p[0], value, s.L10) || !to_single(p[1], value, s.L11))
            return false;
        if (!(ext(s.L10) < ext(s.L11)))
            return fail(option + ": " + quoted(value) + ": L0 is not below L1 in single precision");
        return true;
    }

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
        if (!coefficient("", value, p2, c.P2, "3*C3") || !coefficient("", value, p1, c.P1, "2*C2"))
            return false;
        // Pr_V(L) is then 0 at every L, and the sign test's 0/0 faults.
        if (c.P2 == 0.0 && c.P1 == 0.0 && c.C1 == 0.0)
            return fail(option + ": " + quoted(value) + ": Pr_V is zero everywhere: there is no sign change to find");
        return true;
    }

    bool fixed(const std::string& value)
    {
        if (value == "left")
            s.fixed = fixed_end::left;
        else if (value == "right")
            s.fixed = fixed_end::right;
        else
            return fail(option + ": " + quoted(value) + " is not one of left, right");
        return true;
    }

    bool format(const std::string& value)
    {
        if (value == "text")
            s.format = out_format::text;
        else if (value == "csv")
            s.format = out_format::csv;
        else if (value == "json")
            s.format = out_format::json;
        else
            return fail(option + ": " + quoted(value) + " is not one of text, csv, json");
        return true;
    }
};

struct option_info {
    const char* name;
    bool takes_value;
    bool fit, chord;
};

const option_info known_options[] = {
    {"--help", false, true, true},
    {"--version", false, true, true},
    {"--start", true, true, false},
    {"--step", true, true, false},
    {"--data", true, true, false},
    {"--max-evaluations", true, true, false},
    {"--grid", true, true, false},
    {"--interval", true, false, true},
    {"--cubic", true, false, true},
    {"--max-chords", true, false, true},
    {"--fixed", true, false, true},
    {"--tolerance", true, true, true},
    {"--trace", false, true, true},
    {"--format", true, true, true},
};

} // namespace

command command_of(int argc, const char* const* argv)
{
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
    const std::size_t shown = 60;
    std::string q = "'";
    for (std::size_t i = 0; i < text.size() && i < shown; i++) {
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
            q.append(hex, 4);
        }
    }
    if (text.size() > shown)
        q += "...";
    return q + "'";
}

bool parse_arguments(int argc, const char* const* argv, settings& s, std::string& error)
{
    s = settings{};
    s.cmd = command_of(argc, argv);
    parser p{s, error, ""};
    int i = 1;
    if (s.cmd == command::none) {
        if (argc < 2)
            return p.fail("no command given: fit or chord (numopt --help lists them)");
        std::string first = argv[1];
        if (first == "--help" || first == "-h")
            return s.help = true;
        if (first == "--version")
            return s.version = true;
        return p.fail("unknown command " + quoted(first) + ": fit or chord (numopt --help lists them)");
    }
    for (i = 2; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return s.help = true;
        if (std::strcmp(argv[i], "--version") == 0)
            return s.version = true;
    }
    i = 2;
    bool seen[sizeof known_options / sizeof known_options[0]] = {};
    bool options_end = false;
    for (; i < argc; i++) {
        std::string arg = argv[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            return p.fail("unexpected argument " + quoted(arg) + " (the options are in " +
                          name_of(s.cmd) + " --help)");
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        std::string name = arg, value;
        std::size_t eq = arg.find('=');
        bool has_value = eq != std::string::npos;
        if (has_value) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        std::size_t k = 0;
        const std::size_t n = sizeof known_options / sizeof known_options[0];
        while (k < n && !(name == known_options[k].name && (s.cmd == command::fit ? known_options[k].fit : known_options[k].chord)))
            k++;
        if (k == n)
            return p.fail("unknown option " + quoted(name) + " (the options are in " + name_of(s.cmd) + " --help)");
        const option_info& o = known_options[k];
        p.option = o.name;
        if (!o.takes_value && has_value)
            return p.fail(p.option + " takes no value");
        if (o.takes_value && !has_value) {
            if (i + 1 >= argc)
                return p.fail(p.option + " needs a value");
            value = argv[++i];
        }
        if (seen[k])
            return p.fail(p.option + " is given twice");
        seen[k] = true;
        bool ok = true;
        // --help, -h and --version were answered before this loop.
        if (p.option == "--start")
            ok = p.start(value);
        else if (p.option == "--step")
            ok = p.positive(value, s.d0);
        else if (p.option == "--tolerance")
            ok = p.positive(value, s.e);
        else if (p.option == "--data") {
            s.data = value;
            if (value.empty())
                ok = p.fail("--data: the file name is empty");
        } else if (p.option == "--max-evaluations")
            ok = p.whole(value, 1, UINT64_MAX / 2, s.max_evaluations);
        else if (p.option == "--max-chords")
            ok = p.whole(value, 1, UINT64_MAX / 2, s.max_chords);
        else if (p.option == "--grid") {
            std::uint64_t g = 0;
            ok = p.whole(value, 2, max_grid, g);
            s.grid = static_cast<unsigned>(g);
        } else if (p.option == "--interval")
            ok = p.interval(value);
        else if (p.option == "--cubic")
            ok = p.cubic_of(value);
        else if (p.option == "--fixed")
            ok = p.fixed(value);
        else if (p.option == "--trace")
            s.trace = true;
        else if (p.option == "--format")
            ok = p.format(value);
        if (!ok)
            return false;
    }
    return true;
}
