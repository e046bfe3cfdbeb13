#include "numopt/data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "numopt/options.h"
#include "system/console.h"
#include "system/input.h"
#include "number/number.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool all_blank(std::string_view s)
{
    for (char c : s)
        if (!blank(c))
            return false;
    return true;
}

// The fields of a line: separated by a comma (with blanks around it or
// not) or by blanks; between two commas an empty field.  Returns how many
// there are and keeps the first two as views into the line, so that a
// line is split without allocating.
std::size_t fields_of(std::string_view line, std::string_view (&kept)[2])
{
    std::size_t count = 0;
    auto keep = [&](std::string_view f) {
        if (count < 2)
            kept[count] = f;
        count++;
    };
    auto words = [&](std::string_view piece) {
        bool any = false;
        for (std::size_t i = 0; i < piece.size();) {
            while (i < piece.size() && blank(piece[i]))
                i++;
            std::size_t j = i;
            while (j < piece.size() && !blank(piece[j]))
                j++;
            if (j > i) {
                keep(piece.substr(i, j - i));
                any = true;
            }
            i = j;
        }
        return any;
    };
    if (line.find(',') == std::string_view::npos) {
        words(line);
        return count;
    }
    for (std::size_t start = 0;;) {
        std::size_t comma = line.find(',', start);
        if (!words(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)))
            keep(std::string_view());
        if (comma == std::string_view::npos)
            return count;
        start = comma + 1;
    }
}

// What a spreadsheet's export in some languages writes: fields separated
// by semicolons, numbers with a decimal comma (0,5).  Said after the
// message of a line refused, so that the cause is found at once.
std::string hint(std::string_view line)
{
    bool semicolon = line.find(';') != std::string_view::npos;
    bool decimal_comma = false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 1; i + 1 < line.size(); i++)
        if (line[i] == ',' && digit(line[i - 1]) && digit(line[i + 1]))
            decimal_comma = true;
    const char* advice = "x and y are separated by blanks or one comma, and a number has a decimal point";
    if (semicolon && decimal_comma)
        return std::string(" (semicolons and decimal commas, as in 0,5;1,5: ") + advice + ")";
    if (semicolon)
        return std::string(" (a semicolon: ") + advice + ")";
    if (decimal_comma)
        return std::string(" (a decimal comma, as in 0,5: ") + advice + ")";
    return "";
}

struct reader {
    const std::string& name;
    data_table& out;
    std::string& error;
    const expr::program* model;  // null for the built-in model, which keeps X
    std::size_t line_number = 0;
    bool content_seen = false;
    number::exact x, y, X;

    bool fail(const std::string& text)
    {
        error = name + ":" + std::to_string(line_number) + ": " + text;
        return false;
    }

    bool line(std::string_view text)
    {
        if (text.find('\0') != std::string_view::npos)
            return fail("holds a NUL byte: not a text line");
        if (!point(text))
            return fail(error + hint(text.substr(0, text.find('#'))));
        return true;
    }

    // Sets `error` to the message without its place.  The numbers go into
    // x, y and X, kept from line to line with their storage.
    bool point(std::string_view text)
    {
        std::size_t hash = text.find('#');
        if (hash != std::string_view::npos)
            text = text.substr(0, hash);
        if (all_blank(text))
            return true;
        std::string_view f[2];
        const std::size_t count = fields_of(text, f);
        const bool first = !content_seen;
        content_seen = true;
        number::status sx = number::read(f[0].data(), f[0].data() + f[0].size(), x);
        number::status sy = count > 1 ? number::read(f[1].data(), f[1].data() + f[1].size(), y)
                                      : number::status::not_a_number;
        if (first && count == 2 && sx == number::status::not_a_number && sy == number::status::not_a_number)
            return true;  // the header
        if (count != 2)
            return refuse(std::to_string(count) + (count == 1 ? " field" : " fields") + ", not 2 (x and y)");
        if (sx != number::status::ok)
            return refuse("x " + quoted(std::string(f[0])) + " " + problem(sx, false));
        if (sy != number::status::ok)
            return refuse("y " + quoted(std::string(f[1])) + " " + problem(sy, false));
        double vx, vX = 0.0, vy;
        if (number::to_double(x, vx) != number::status::ok)
            return refuse("x " + quoted(std::string(f[0])) + " " + problem(number::status::overflow, false));
        if (number::to_double(y, vy) != number::status::ok)
            return refuse("y " + quoted(std::string(f[1])) + " " + problem(number::status::overflow, false));
        if (model) {
            // The model's constants of this point, from x exactly as read.
            const std::size_t k = out.constants.size();
            out.constants.resize(k + out.per_point);
            std::string what;
            if (!expr::constants_at(*model, x, out.constants.data() + k, what))
                return refuse("x " + quoted(std::string(f[0])) + ": " + what);
        } else {
            if (number::square(x, X) != number::status::ok)
                return refuse("x " + quoted(std::string(f[0])) + " has too many digits for its exact square");
            if (number::to_double(X, vX) != number::status::ok)
                return refuse("the square of x " + quoted(std::string(f[0])) + " " +
                              problem(number::status::overflow, false));
        }
        out.x.push_back(vx);
        out.X.push_back(vX);
        out.y.push_back(vy);
        out.line.push_back(line_number);
        return true;
    }

    bool refuse(const std::string& text)
    {
        error = text;
        return false;
    }
};

const reader* reading = nullptr;

} // namespace

bool data_reading_at(const char*& name, std::size_t& line, std::size_t& points)
{
    if (!reading)
        return false;
    name = reading->name.c_str();
    line = reading->line_number;
    points = reading->out.y.size();
    return true;
}

bool parse_data(const std::string& name, const byte_source& in, data_table& out, std::string& error,
                const expr::program* model)
{
    out = data_table{};
    if (model)
        out.per_point = expr::constant_count(*model);
    reader r{name, out, error, model, 0, false, {}, {}, {}};
    struct mark {
        mark(const reader* r) { reading = r; }
        ~mark() { reading = nullptr; }
    } marked(&r);
    std::string current;
    std::vector<char> buffer(65536);
    bool too_long = false;
    for (;;) {
        long n = in(buffer.data(), buffer.size());
        if (n < 0) {
            error = name + ": read error: " + std::strerror(static_cast<int>(-n));
            return false;
        }
        if (n == 0)
            break;
        const char* p = buffer.data();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = nl ? nl : end;
            if (nl && current.empty() && static_cast<std::size_t>(stop - p) <= max_line) {
                // A whole line in the buffer: read where it lies.
                r.line_number++;
                if (!r.line(std::string_view(p, static_cast<std::size_t>(stop - p))))
                    return false;
                p = nl + 1;
                continue;
            }
            if (current.size() + static_cast<std::size_t>(stop - p) > max_line)
                too_long = true;
            else
                current.append(p, stop);
            if (too_long) {
                r.line_number++;
                return r.fail("longer than " + std::to_string(max_line) + " bytes");
            }
            if (!nl)
                break;
            r.line_number++;
            if (!r.line(current))
                return false;
            current.clear();
            p = nl + 1;
        }
    }
    if (!current.empty()) {
        r.line_number++;
        if (!r.line(current))
            return false;
    }
    if (out.x.empty()) {
        error = name + ": no data points";
        return false;
    }
    return true;
}

bool read_data(const std::string& path, data_table& out, std::string& error, const expr::program* model)
{
    if (path == "-") {
        standard_input_as_bytes();
        return parse_data("-", [](char* b, std::size_t n) -> long {
            int cause = 0;
            long k = read_input(b, n, cause);
            return k < 0 ? -cause : k;
        }, out, error, model);
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = path + ": is a directory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    bool ok = parse_data(path, [f](char* b, std::size_t n) -> long {
        errno = 0;
        std::size_t k = std::fread(b, 1, n, f);
        if (k == 0 && std::ferror(f))
            return -(errno ? errno : EIO);
        return static_cast<long>(k);
    }, out, error, model);
    std::fclose(f);
    return ok;
}

bool check_start(const std::string& name, const data_table& table, single a, std::string& error)
{
    // Narrowed to double, a value overflows from DBL_MAX + 2^970 (half its
    // spacing; the tie goes to the even 2^1024) on; the sum is exact in ext,
    // and so is each a X_i compared with it, which cannot overflow there.
    const ext limit = ext(1.7976931348623157e308) + ext(0x1p970);
    for (std::size_t i = 0; i < table.x.size(); i++) {
        ext u = a * table.X[i];
        if (u < limit && u > ext(0.0) - limit)
            continue;
        char t[number::shortest_max], v[number::shortest_max];
        error = name + ":" + std::to_string(table.line[i]) + ": x " +
                std::string(t, number::shortest(table.x[i], t)) + ": a*x^2 at the start a = " +
                std::string(v, number::shortest(a, v)) +
                " is out of range for double precision: W faults there for every b";
        return false;
    }
    return true;
}
