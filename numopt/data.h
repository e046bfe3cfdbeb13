// The data file of numopt fit: one point per line, x and y separated by
// blanks or a comma; '#' starts a comment; blank lines are skipped; the
// first line with content may be a header of two words.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "methods/expression.h"
#include "methods/search.h"

// The allocator of a table's columns: as std::allocator, but a column
// resized larger leaves its new elements unwritten, so that the threads
// that fill a large table are the first to touch its pages, each its own
// part, instead of one thread writing zeros over all of it first.
template <class T>
struct column_allocator {
    using value_type = T;
    column_allocator() = default;
    template <class U>
    column_allocator(const column_allocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};
template <class T, class U>
bool operator==(const column_allocator<T>&, const column_allocator<U>&) noexcept
{
    return true;
}
template <class T, class U>
bool operator!=(const column_allocator<T>&, const column_allocator<U>&) noexcept
{
    return false;
}

template <class T>
using column = std::vector<T, column_allocator<T>>;

struct data_table {
    column<double> x, X, y;    // X only for the built-in model, else 0
    column<std::size_t> line;  // of each point in the file
    // A model's constants of each point, per_point of them for each in turn.
    column<double> constants;
    std::size_t per_point = 0;
    fit_data view() const { return fit_data{x.size(), x.data(), X.data(), y.data()}; }
};

// Longer lines are refused: nothing of this format needs them, and a line
// is held whole while it is read.
constexpr std::size_t max_line = 65536;

// Gives up to n bytes of the input into `buffer`, 0 at its end (it is not
// asked again); after a read error minus its cause, an errno value.
using byte_source = std::function<long(char* buffer, std::size_t n)>;

// Reads the points; false with a message "NAME:LINE: ..." or "NAME: ..." in
// `error`.  With `model`, each point keeps the model's constants instead of
// the square of x.
bool parse_data(const std::string& name, const byte_source& in, data_table& out, std::string& error,
                const expr::program* model = nullptr);

// The file at `path`, or standard input for "-".  A large regular file
// is read whole and its lines parsed on `threads` threads: the same table,
// and the same refusal, as one thread gives.
bool read_data(const std::string& path, data_table& out, std::string& error, const expr::program* model = nullptr,
               unsigned threads = 1);

// The lines of [p, end) parsed on `threads` threads, in chunks cut at line
// ends, the points joined in file order: the table, or the refusal, that
// parse_data gives for the same bytes.
bool parse_bytes(const std::string& name, const char* p, const char* end, unsigned threads, data_table& out,
                 std::string& error, const expr::program* model = nullptr);

// parse_bytes with the chunks given: ends as chunk_ends gives them, each
// just past a '\n' but the last, increasing, the last the end of the bytes.
// For tests and fuzzing, which cut small inputs where they choose.
bool parse_chunks(const std::string& name, const char* p, const std::vector<std::size_t>& ends, unsigned threads,
                  data_table& out, std::string& error, const expr::program* model = nullptr);

// Where parse_bytes cuts [p, end) for `threads` threads: the offset just
// past each chunk's last line, the last one end - p.
std::vector<std::size_t> chunk_ends(const char* p, const char* end, unsigned threads);

// While parse_data reads: the input's name, the line it is on and the
// points kept so far, for a message that must not allocate (memory ran
// out).  False outside a read.
bool data_reading_at(const char*& name, std::size_t& line, std::size_t& points);

// A point at which W faults for every b: a x^2, the sine's argument, out of
// range for double precision at the start a, where every pass and the end
// evaluate W.  False with a message "NAME:LINE: ..." in `error`.
bool check_start(const std::string& name, const data_table& table, single a, std::string& error);
