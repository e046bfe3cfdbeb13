// Writes what numopt's table of options makes outside the program:
//   option_pages man PAGE OUT   the manual PAGE with its option list put in
//                               place of the line ".\" option list", as OUT
//   option_pages js OUT         the page's module: each command's fields
//                               and their defaults
// Run at build time on the building machine.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "numopt/option_table.h"

namespace {

// In roff a line that starts with .\" is a comment, so the page also formats with the marker still
// in it.
const char marker[] = ".\\\" option list";

// Text for roff: backslashes and minus signs escaped, a sentence per line,
// no line taken for a request.
std::string roff(const std::string& text)
{
    // Each call begins as if at the start of a line, so a piece set in mid-line may get a \& it
    // does not need, which prints nothing. Callers pass text without newlines.
    std::string out;
    bool line_start = true;
    for (std::size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == ' ' && i > 0 && text[i - 1] == '.' && i + 1 < text.size()) {
            out += '\n';
            line_start = true;
            continue;
        }
        // A period or an apostrophe at the start of a line would make it a request; the zero-width
        // \& before it keeps it text.
        if (line_start && (c == '.' || c == '\''))
            out += "\\&";
        line_start = false;
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// "--start=A,B" with the name and the punctuation bold, the metavariables
// italic, and the words of a choice bold between roman bars.
std::string roff_option(const option_row& o)
{
    std::string out = "\\fB" + roff(o.name) + (*o.form ? "=" : "") + "\\fP";
    for (const char* p = o.form; *p;) {
        // `n` is 0 on a separator, else the length of the piece before the next one. The pieces of
        // "A,B,..." are A, B and ..., all italic as none starts with a small letter; the last
        // comes out as \fI\&...\fP.
        std::size_t n = std::strcspn(p, ",|");
        if (n) {
            bool word = *p >= 'a' && *p <= 'z';
            out += (word ? "\\fB" : "\\fI") + roff(std::string(p, n)) + "\\fP";
            p += n;
        } else {
            out += *p == ',' ? "\\fB,\\fP" : "|";
            p++;
        }
    }
    if (*o.alias)
        out += ", \\fB" + roff(o.alias) + "\\fP";
    return out;
}

std::string sentence(const char* text)
{
    std::string s = text;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// .TP takes the next line as the tag and what follows as its paragraph, so roff_option must stay
// on one line. The period added here ends the help text, which has none in the table, and lets
// roff break the line before `more`.
std::string man_entry(const option_row& o)
{
    std::string text = sentence(o.help), dflt = shown_default(o), limits = shown_limits(o);
    if (!limits.empty())
        text += ", " + limits;
    if (!dflt.empty())
        text += " (default " + dflt + ")";
    text += ".";
    if (*o.more)
        text += std::string(" ") + o.more;
    return ".TP\n" + roff_option(o) + "\n" + roff(text) + "\n";
}

std::string man_list()
{
    const struct {
        unsigned commands;
        const char* title;
    } groups[] = {{for_fit, "numopt fit"}, {for_chord, "numopt chord"}, {for_both, "Both commands"}};
    std::string out;
    for (const auto& g : groups) {
        out += ".SS \"" + std::string(g.title) + "\"\n";
        // Equality, not a bit test: an option of both commands is listed once, under its own
        // title, and not again under each command.
        for (const option_row& o : option_table)
            if (o.commands == g.commands)
                out += man_entry(o);
    }
    return out;
}

std::string json(const std::string& text)
{
    std::string out = "\"";
    // Bytes from 0x80 up pass unchanged; the cast keeps a signed char from counting them as
    // control characters.
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// { fit: { start: ..., ... }, chord: { ... } } of the options with a field.
std::string js_map(bool defaults)
{
    std::string out = "{\n";
    const struct {
        unsigned command;
        const char* name;
    } commands[] = {{for_fit, "fit"}, {for_chord, "chord"}};
    // Each command needs a map of its own because a name may have two rows: --tolerance has the
    // field fit-tolerance in one and chord-tolerance in the other.
    for (const auto& c : commands) {
        out += std::string("  ") + c.name + ": {";
        const char* sep = "";
        for (const option_row& o : option_table) {
            if (!(o.commands & c.command) || !*o.field)
                continue;
            // The table gives --data no default, so the page gets the built-in points themselves.
            // The key is the name without its two dashes.
            std::string value = !defaults ? o.field : o.kind == option_kind::data ? builtin_points : o.value;
            out += sep + json(o.name + 2) + ": " + json(value);
            sep = ", ";
        }
        out += "},\n";
    }
    return out + "}";
}

std::string js_module()
{
    return "// Made at build time from numopt's table of options: the page's field of\n"
           "// each option by command, and the option's default.\n"
           "export const FIELDS = " +
           js_map(false) + ";\n\nexport const DEFAULTS = " + js_map(true) + ";\n";
}

bool write(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes what is still buffered, so the test after it sees a failed write as well as
    // a failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "option_pages: %s: cannot write\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "js") == 0)
        return write(argv[2], js_module()) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "man") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        std::stringstream page;
        page << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "option_pages: %s: cannot read\n", argv[2]);
            return 1;
        }
        std::string text = page.str();
        // The marker must be a whole line with another before it. The replacement starts after the
        // first newline and takes in the marker's own, since man_list ends with one.
        std::size_t at = text.find(std::string("\n") + marker + "\n");
        if (at == std::string::npos) {
            std::fprintf(stderr, "option_pages: %s: no line %s\n", argv[2], marker);
            return 1;
        }
        text.replace(at + 1, std::strlen(marker) + 1, man_list());
        return write(argv[3], text) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: option_pages man PAGE OUT | option_pages js OUT\n");
    return 2;
}
