#include "numopt/data.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <sys/stat.h>
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "methods/terms.h"
#include "numopt/options.h"
#include "system/console.h"
#include "system/input.h"
#include "number/number.h"

namespace {

constexpr bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// What each byte is to a line's fields: part of a word, a blank, the
// comma between fields, the comment's start, or the NUL that no text line
// holds.
enum : unsigned char { word_byte, blank_byte, comma_byte, hash_byte, nul_byte };

struct byte_classes {
    unsigned char c[256];
    constexpr byte_classes() : c()
    {
        for (int i = 0; i < 256; i++) {
            const char ch = static_cast<char>(i);
            c[i] = blank(ch) ? blank_byte : ch == ',' ? comma_byte : ch == '#' ? hash_byte : i == 0 ? nul_byte : word_byte;
        }
    }
};
constexpr byte_classes classes{};

unsigned char class_of(char c) { return classes.c[static_cast<unsigned char>(c)]; }

// The fields of a line, up to a '#': separated by a comma (with blanks
// around it or not) or by blanks; before, between or after commas with
// nothing else there, an empty field.  One pass, which keeps the first two
// fields as views into the line and counts the rest, so that a line is
// split without allocating; `nul` where the line holds a NUL byte,
// comment included.
struct fields {
    std::size_t count = 0;
    std::string_view kept[2];
    bool nul = false;
};

void split(std::string_view line, fields& f)
{
    const char* p = line.data();
    const char* const end = p + line.size();
    bool word = false, comma = false;  // a word since the last comma; any comma
    auto keep = [&f](std::string_view v) {
        if (f.count < 2)
            f.kept[f.count] = v;
        f.count++;
    };
    while (p != end) {
        switch (class_of(*p)) {
        case blank_byte:
            p++;
            break;
        case comma_byte:
            if (!word)
                keep(std::string_view());
            word = false;
            comma = true;
            p++;
            break;
        case hash_byte:
            f.nul = std::memchr(p, '\0', static_cast<std::size_t>(end - p)) != nullptr;
            p = end;
            break;
        case nul_byte:
            f.nul = true;
            return;
        default: {
            const char* w = p;
            // Eight bytes at a time while all are word bytes for certain
            // ('-' to DEL: above every other class), then one at a time
            // to the word's end or eight on.
            for (;;) {
                if (end - p >= 8) {
                    std::uint64_t v = 0;
                    for (int i = 0; i < 8; i++)
                        v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
                    const std::uint64_t high = 0x8080808080808080u;
                    if (!(v & high) && ((v + 0x5353535353535353u) & high) == high) {
                        p += 8;
                        continue;
                    }
                }
                const char* stop = end - p > 8 ? p + 8 : end;
                while (p != stop && class_of(*p) == word_byte)
                    p++;
                if (p != stop)
                    break;
                if (p == end)
                    break;
            }
            keep(std::string_view(w, static_cast<std::size_t>(p - w)));
            word = true;
        }
        }
    }
    if (comma && !word)
        keep(std::string_view());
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

// Reads lines into `out`; a line refused leaves its message, without its
// place, in `error`, and line_number at that line.
struct reader {
    data_table& out;
    std::string& error;
    const expr::program* model;  // null for the built-in model, which keeps X
    std::size_t line_number = 0;
    bool content_seen = false;
    bool header_possible = true;  // the input's first line with content may be read here
    number::exact x, y, X;
    // A chunk read on the threads writes its points into columns sized
    // beforehand, from `next` on; else they are pushed onto out's columns.
    bool placed = false;
    std::size_t next = 0;

    bool fail(const std::string& text)
    {
        error = text;
        return false;
    }

    bool line(std::string_view text)
    {
        fields parts;
        split(text, parts);
        if (parts.nul)
            return fail("holds a NUL byte: not a text line");
        if (!point(parts))
            return fail(error + hint(text.substr(0, text.find('#'))));
        return true;
    }

    // Sets `error` to the message without its place.  The numbers go into
    // x, y and X, kept from line to line with their storage.
    bool point(const fields& parts)
    {
        if (parts.count == 0)
            return true;  // blank, or a comment alone
        const std::string_view* f = parts.kept;
        const std::size_t count = parts.count;
        const bool first = !content_seen && header_possible;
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
            const std::size_t k = placed ? next * out.per_point : out.constants.size();
            if (!placed)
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
        if (placed) {
            out.x[next] = vx;
            out.X[next] = vX;
            out.y[next] = vy;
            out.line[next] = line_number;
            next++;
            return true;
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

// The read under way, for the message of memory refused: the reader of one
// stream on this thread (the threads' readers throw instead, and their
// bytes are then read again as one stream).
struct place {
    const char* name = nullptr;
    const reader* r = nullptr;
};
place reading;

struct mark {
    mark(const std::string& name, const reader* r) { reading = place{name.c_str(), r}; }
    ~mark() { reading = place{}; }
};

#ifdef __cpp_exceptions
// The lines of [p, end), a chunk on the threads, each whole: ended by a
// line feed, or by `end` for the last line of the input.
bool lines_of(reader& r, const char* p, const char* end)
{
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        r.line_number++;
        if (static_cast<std::size_t>(stop - p) > max_line)
            return r.fail("longer than " + std::to_string(max_line) + " bytes");
        if (!r.line(std::string_view(p, static_cast<std::size_t>(stop - p))))
            return false;
        p = stop + 1;
    }
    return true;
}
#endif

} // namespace

bool data_reading_at(const char*& name, std::size_t& line, std::size_t& points)
{
    if (!reading.name || !reading.r)
        return false;
    name = reading.name;
    line = reading.r->line_number;
    points = reading.r->out.line.size();  // its last part stored
    return true;
}

bool parse_data(const std::string& name, const byte_source& in, data_table& out, std::string& error,
                const expr::program* model)
{
    out = data_table{};
    if (model)
        out.per_point = expr::constant_count(*model);
    reader r{out, error, model, 0, false, true, {}, {}, {}};
    mark marked(name, &r);
    auto refused = [&] {
        error = name + ":" + std::to_string(r.line_number) + ": " + error;
        return false;
    };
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
                    return refused();
                p = nl + 1;
                continue;
            }
            if (current.size() + static_cast<std::size_t>(stop - p) > max_line)
                too_long = true;
            else
                current.append(p, stop);
            if (too_long) {
                r.line_number++;
                r.fail("longer than " + std::to_string(max_line) + " bytes");
                return refused();
            }
            if (!nl)
                break;
            r.line_number++;
            if (!r.line(current))
                return refused();
            current.clear();
            p = nl + 1;
        }
    }
    if (!current.empty()) {
        r.line_number++;
        if (!r.line(current))
            return refused();
    }
    if (out.x.empty()) {
        error = name + ": no data points";
        return false;
    }
    return true;
}

#ifdef __cpp_exceptions
namespace {

// A regular file from this size on, with more than one thread, is read
// whole and its lines parsed on the threads; a smaller one as a stream.
constexpr std::size_t threads_from_bytes = 256 * 1024;
// A few chunks per thread, so that a thread slowed by the machine's other
// work holds up the rest by a small share, none too small to be worth one.
constexpr std::size_t chunk_least = 64 * 1024;
constexpr std::size_t chunks_per_thread = 4;

// Lines of the file, whole, and what reading them gave.
struct chunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    std::size_t room = 0;    // its lines: the most points it can hold
    std::size_t at = 0;      // the lines before it: its first point's place in the table read into
    std::size_t points = 0;  // read
    std::string error;       // without its place
    std::size_t line = 0;    // the last line read, or the line refused
    bool read = false, header = false, ok = true, out_of_memory = false, content = false;
};

// Reads c into t, its points from c.at on, its lines numbered on from the
// lines before it; a header allowed where no line with content comes before it
// in the file.  Memory refused is kept, with the line reached, for the
// caller to tell in file order.
void read_chunk(chunk& c, data_table& t, const expr::program* model, bool header)
{
    c.read = true;
    c.header = header;
    c.ok = false;
    c.out_of_memory = false;
    c.line = c.at;
    c.points = 0;
    c.content = false;
    try {
        c.error.clear();
        reader r{t, c.error, model, c.at, false, header, {}, {}, {}};
        r.placed = true;
        r.next = c.at;
        struct keep {
            const reader& r;
            chunk& c;
            ~keep()
            {
                c.line = r.line_number;
                c.points = r.next - c.at;
                c.content = r.content_seen;
            }
        } kept{r, c};
        c.ok = lines_of(r, c.begin, c.end);
    } catch (const std::bad_alloc&) {
        c.out_of_memory = true;
    }
}

struct shared_read {
    std::vector<chunk>& chunks;
    data_table& t;
    const expr::program* model;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> first_refused{SIZE_MAX};  // no chunk after it is read
};

// The lines of each chunk counted, ended by a line feed or by the input's
// end: one point at most each.
void count_lines(void* context)
{
    shared_read& s = *static_cast<shared_read*>(context);
    for (;;) {
        const std::size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= s.chunks.size())
            return;
        chunk& c = s.chunks[k];
        std::size_t n = 0;
        for (const char* q = c.begin; q != c.end; n++) {
            q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(c.end - q)));
            if (!q) {
                n++;
                break;
            }
            q++;
        }
        c.room = n;
    }
}

void read_chunks(void* context)
{
    shared_read& s = *static_cast<shared_read*>(context);
    for (;;) {
        const std::size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= s.chunks.size() || k > s.first_refused.load(std::memory_order_relaxed))
            return;
        chunk& c = s.chunks[k];
        read_chunk(c, s.t, s.model, k == 0);
        if (!c.ok) {
            std::size_t was = s.first_refused.load(std::memory_order_relaxed);
            while (k < was && !s.first_refused.compare_exchange_weak(was, k, std::memory_order_relaxed)) {
            }
        }
    }
}

// Each chunk's points copied from where it was read to their place in the
// whole table, after the points of the chunks before it.
struct shared_join {
    const std::vector<chunk>& chunks;
    const std::vector<std::size_t>& points_before;
    const data_table& from;
    data_table& out;
    std::atomic<std::size_t> next{0};
};

void join_chunks(void* context)
{
    shared_join& s = *static_cast<shared_join*>(context);
    const std::size_t per_point = s.out.per_point;
    for (;;) {
        const std::size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= s.chunks.size())
            return;
        const std::size_t i = s.chunks[k].at, n = s.chunks[k].points, to = s.points_before[k];
        std::copy(s.from.x.begin() + i, s.from.x.begin() + i + n, s.out.x.begin() + to);
        std::copy(s.from.X.begin() + i, s.from.X.begin() + i + n, s.out.X.begin() + to);
        std::copy(s.from.y.begin() + i, s.from.y.begin() + i + n, s.out.y.begin() + to);
        std::copy(s.from.line.begin() + i, s.from.line.begin() + i + n, s.out.line.begin() + to);
        std::copy(s.from.constants.begin() + i * per_point, s.from.constants.begin() + (i + n) * per_point,
                  s.out.constants.begin() + to * per_point);
    }
}

// The table's columns made n points long, a model's constants with them;
// false where the memory is refused.
bool size_columns(data_table& t, std::size_t n)
{
    if (t.per_point && n > SIZE_MAX / sizeof(double) / t.per_point)
        return false;
    try {
        t.x.resize(n);
        t.X.resize(n);
        t.y.resize(n);
        t.line.resize(n);
        t.constants.resize(n * t.per_point);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

std::vector<std::size_t> chunk_ends(const char* p, const char* end, unsigned threads)
{
    const std::size_t n = static_cast<std::size_t>(end - p);
    const std::size_t count = std::max<std::size_t>(
        1, std::min<std::size_t>(n / chunk_least, std::size_t(threads ? threads : 1) * chunks_per_thread));
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    for (std::size_t k = 1; k < count && at < n; k++) {
        // To the end of the line at the chunk's share of the bytes.
        const std::size_t share = std::max(at, n / count * k);
        const void* nl = std::memchr(p + share, '\n', n - share);
        at = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1 : n;
        ends.push_back(at);
    }
    if (at < n || ends.empty())
        ends.push_back(n);
    return ends;
}

bool parse_bytes(const std::string& name, const char* p, const char* end, unsigned threads, data_table& out,
                 std::string& error, const expr::program* model)
{
    return parse_chunks(name, p, chunk_ends(p, end, threads), threads, out, error, model);
}

// The lines of the chunks counted, a table sized for a point on each, and
// each chunk read into its own part of it, its lines numbered on from the
// count of those before.  Then each chunk's outcome is taken in file
// order.  Where every line held a point that table is the whole table as
// it is; else the points are copied together.
bool parse_chunks(const std::string& name, const char* p, const std::vector<std::size_t>& ends, unsigned threads,
                  data_table& out, std::string& error, const expr::program* model)
{
    out = data_table{};
    if (model)
        out.per_point = expr::constant_count(*model);
    std::vector<chunk> chunks;
    const char* from = p;
    for (std::size_t e : ends) {
        chunk c;
        c.begin = from;
        c.end = p + e;
        chunks.push_back(c);
        from = p + e;
    }
    const unsigned on = static_cast<unsigned>(std::min<std::size_t>(threads, chunks.size()));

    // While the threads read and the tables are joined, memory refused is
    // an exception.  It is then told as one thread tells it: the tables
    // given back, the same bytes are read again as one stream, which runs
    // out where one thread does (or not at all, with the tables' storage
    // free), with the program's handler in force.
    data_table t;
    t.per_point = out.per_point;
    const std::new_handler handler = std::set_new_handler(nullptr);
    auto as_one_stream = [&]() {
        chunks.clear();
        chunks.shrink_to_fit();
        t = data_table{};
        out = data_table{};
        std::set_new_handler(handler);
        const std::size_t n = ends.empty() ? 0 : ends.back();
        std::size_t given = 0;
        return parse_data(name, [&](char* b, std::size_t room) -> long {
            const std::size_t m = std::min(room, n - given);
            std::memcpy(b, p + given, m);
            given += m;
            return static_cast<long>(m);
        }, out, error, model);
    };
    {
        shared_read counting{chunks, t, model};
        threads_run(on, count_lines, &counting);
    }
    std::size_t room = 0;
    for (chunk& c : chunks) {
        c.at = room;
        room += c.room;
    }
    if (!size_columns(t, room))
        return as_one_stream();
    shared_read shared{chunks, t, model};
    threads_run(on, read_chunks, &shared);
    std::size_t points = 0;
    bool content = false;
    std::vector<std::size_t> points_before;
    for (chunk& c : chunks) {
        // A chunk not read (after a refusal), or read with its first line
        // with content taken as data where it is the file's first.
        if (!c.read || (c.content && c.header != !content))
            read_chunk(c, t, model, !content);
        if (c.out_of_memory)
            return as_one_stream();
        if (!c.ok) {
            std::set_new_handler(handler);
            error = name + ":" + std::to_string(c.line) + ": " + c.error;
            return false;
        }
        try {
            points_before.push_back(points);
        } catch (const std::bad_alloc&) {
            return as_one_stream();
        }
        points += c.points;
        content = content || c.content;
    }
    if (points == 0) {
        std::set_new_handler(handler);
        error = name + ": no data points";
        return false;
    }

    if (points == room) {  // a point on every line: each chunk's at its place
        out = std::move(t);
    } else {
        if (!size_columns(out, points))
            return as_one_stream();
        shared_join join{chunks, points_before, t, out};
        threads_run(on, join_chunks, &join);
    }
    std::set_new_handler(handler);
    return true;
}

namespace {

#if defined(__unix__) || defined(__APPLE__)
// The file's bytes read on the threads, a piece each at its offset, so
// that the copies out of the system's cache of the file, and the first
// touch of the buffer's pages, are made side by side.  Pieces of 256 KiB
// took as long as pieces of 1 MiB on 10^6 points, and a file of a few
// of them is already read as several.
constexpr std::size_t read_piece = 256 * 1024;

struct shared_pread {
    int fd;
    char* bytes;
    std::size_t size, pieces;
    std::size_t* got;  // of each piece
    int* cause;        // of each piece: its read error, else 0
    std::atomic<std::size_t> next{0};
};

void read_pieces(void* context)
{
    shared_pread& s = *static_cast<shared_pread*>(context);
    for (;;) {
        const std::size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
        if (k >= s.pieces)
            return;
        const std::size_t at = k * read_piece, n = std::min(read_piece, s.size - at);
        std::size_t got = 0;
        int cause = 0;
        while (got < n) {
            errno = 0;
            const ssize_t r = pread(s.fd, s.bytes + at + got, n - got, static_cast<off_t>(at + got));
            if (r <= 0) {
                if (r < 0)
                    cause = errno ? errno : EIO;
                break;  // an error, or the file's end come early
            }
            got += static_cast<std::size_t>(r);
        }
        s.got[k] = got;
        s.cause[k] = cause;
    }
}

// The first `size` bytes of f into `bytes` on `threads` threads: in k the
// bytes read before the first piece in file order that came short, and
// its error (0 at the file's end).  False where the storage for the
// pieces' outcomes is refused.
bool read_on_threads(std::FILE* f, char* bytes, std::size_t size, unsigned threads, std::size_t& k, int& cause)
{
    const std::size_t pieces = (size + read_piece - 1) / read_piece;
    std::unique_ptr<std::size_t[]> got(new (std::nothrow) std::size_t[pieces]);
    std::unique_ptr<int[]> causes(new (std::nothrow) int[pieces]);
    if (!got || !causes)
        return false;
    shared_pread s{fileno(f), bytes, size, pieces, got.get(), causes.get()};
    threads_run(static_cast<unsigned>(std::min<std::size_t>(threads, pieces)), read_pieces, &s);
    k = size;
    cause = 0;
    for (std::size_t i = 0; i < pieces; i++)
        if (got[i] < std::min(read_piece, size - i * read_piece)) {
            k = i * read_piece + got[i];
            cause = causes[i];
            break;
        }
    return true;
}
#endif

// A regular file of `size` bytes read whole, then parsed on the threads.
// False in `handled` where it is better read as a stream: its storage
// refused, or the file grown while read.
bool read_whole(const std::string& name, std::FILE* f, std::size_t size, unsigned threads, data_table& out,
                std::string& error, const expr::program* model, bool& handled)
{
    handled = false;
    const std::new_handler handler = std::set_new_handler(nullptr);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
    std::set_new_handler(handler);
    if (!bytes)
        return false;
    std::size_t k = 0;
    int cause = 0;
#if defined(__unix__) || defined(__APPLE__)
    // The file's offset is left where it was, at its start, for the
    // stream read that follows where this one gives way.
    std::set_new_handler(nullptr);
    const bool read = read_on_threads(f, bytes.get(), size, threads, k, cause);
    std::set_new_handler(handler);
    if (!read)
        return false;
    char more;
    if (k == size && cause == 0 && pread(fileno(f), &more, 1, static_cast<off_t>(size)) == 1)
        return false;
#else
    errno = 0;
    k = std::fread(bytes.get(), 1, size, f);
    if (k < size && std::ferror(f))
        cause = errno ? errno : EIO;
    if (k == size && std::fgetc(f) != EOF) {
        std::rewind(f);
        return false;
    }
#endif
    handled = true;
    if (cause) {
        // What one thread reads before the error, and then the error.
        std::size_t given = 0;
        return parse_data(name, [&](char* b, std::size_t room) -> long {
            if (given == k)
                return -cause;
            const std::size_t m = std::min(room, k - given);
            std::memcpy(b, bytes.get() + given, m);
            given += m;
            return static_cast<long>(m);
        }, out, error, model);
    }
    return parse_bytes(name, bytes.get(), bytes.get() + k, threads, out, error, model);
}

} // namespace

#else

std::vector<std::size_t> chunk_ends(const char* p, const char* end, unsigned)
{
    return {static_cast<std::size_t>(end - p)};
}

bool parse_bytes(const std::string& name, const char* p, const char* end, unsigned, data_table& out,
                 std::string& error, const expr::program* model)
{
    return parse_chunks(name, p, {static_cast<std::size_t>(end - p)}, 1, out, error, model);
}

// Without threads the bytes are one stream, wherever they are cut.
bool parse_chunks(const std::string& name, const char* p, const std::vector<std::size_t>& ends, unsigned,
                  data_table& out, std::string& error, const expr::program* model)
{
    const char* end = p + (ends.empty() ? 0 : ends.back());
    return parse_data(name, [&p, end](char* b, std::size_t room) -> long {
        const std::size_t m = std::min(room, static_cast<std::size_t>(end - p));
        std::memcpy(b, p, m);
        p += m;
        return static_cast<long>(m);
    }, out, error, model);
}

#endif

bool read_data(const std::string& path, data_table& out, std::string& error, const expr::program* model,
               unsigned threads)
{
    if (path == "-") {
        standard_input_as_bytes();
        return parse_data("-", [](char* b, std::size_t n) -> long {
            int cause = 0;
            long k = read_input(b, n, cause);
            return k < 0 ? -cause : k;
        }, out, error, model);
    }
    // The name as the messages show it: a file's name may hold any byte.
    const std::string name = shown_name(path);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = name + ": is a directory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
#ifdef __cpp_exceptions
    struct stat fs;
    if (threads > 1 && fstat(fileno(f), &fs) == 0 && S_ISREG(fs.st_mode) && fs.st_size >= 0 &&
        static_cast<unsigned long long>(fs.st_size) >= threads_from_bytes &&
        static_cast<unsigned long long>(fs.st_size) <= SIZE_MAX / 2) {
        bool handled = false;
        const bool ok = read_whole(name, f, static_cast<std::size_t>(fs.st_size), threads, out, error, model, handled);
        if (handled) {
            std::fclose(f);
            return ok;
        }
    }
#else
    (void)threads;  // without exceptions the file is read as one stream
#endif
    bool ok = parse_data(name, [f](char* b, std::size_t n) -> long {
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
