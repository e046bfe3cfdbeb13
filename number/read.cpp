// The reader: one pass over the field, keeping the first significant digits
// exactly and counting the rest, so that a field of any length takes linear
// time and bounded memory.  Counts and exponents saturate at count_max,
// beyond any field that fits in memory and any exponent that matters.
#include "number/number.h"

#include <string>

#include "big.h"

namespace number {
namespace {

const std::int64_t count_max = std::int64_t(1) << 60;

void count_up(std::int64_t& n, std::int64_t by)
{
    n = n > count_max - by ? count_max : n + by;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equal_folded(const char* first, const char* last, const char* word)
{
    for (; first != last && *word; first++, word++) {
        char c = *first;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return first == last && !*word;
}

// Digit values 0..15 in order: the first ones in place, the rest of a
// long significand on the heap, so that a short field allocates nothing.
struct digit_string {
    static constexpr std::size_t near = 40;
    char first[near] = {};
    std::string rest;
    std::size_t n = 0;

    std::size_t size() const { return n; }
    char operator[](std::size_t i) const { return i < near ? first[i] : rest[i - near]; }
    void append(std::size_t k, char c)
    {
        for (; k > 0 && n < near; k--)
            first[n++] = c;
        if (k > 0) {
            rest.append(k, c);
            n += k;
        }
    }
    void push_back(char c) { append(1, c); }
};

// The significand's digits in base `radix`, as they come: the first
// `cap` significant ones kept, later zeros counted, later nonzero digits
// only marked.
struct digits {
    digit_string kept;            // significant digits, values 0..15
    std::int64_t zeros = 0;       // zeros after the last kept nonzero digit
    std::int64_t significant = 0; // digits from the first nonzero one on
    std::int64_t fraction = 0;    // digits after the point
    bool truncated = false;

    void add(int d, std::size_t cap, bool after_point)
    {
        if (after_point)
            count_up(fraction, 1);
        if (d == 0) {
            if (significant > 0) {
                count_up(significant, 1);
                count_up(zeros, 1);
            }
            return;
        }
        count_up(significant, 1);
        if (truncated)
            return;
        if (static_cast<std::int64_t>(kept.size()) + zeros + 1 > static_cast<std::int64_t>(cap)) {
            truncated = true;
            return;
        }
        kept.append(static_cast<std::size_t>(zeros), '\0');
        zeros = 0;
        kept.push_back(static_cast<char>(d));
    }

    // The power of the radix by which the kept digits, as an integer, are
    // scaled: the dropped significant digits less the fraction's.
    std::int64_t scale() const
    {
        return significant - static_cast<std::int64_t>(kept.size()) - fraction;
    }
};

// Reads digits with an optional point from p; returns the end, with `any`
// set when a digit was seen.
const char* read_significand(const char* p, const char* last, bool hex, digits& d, bool& any)
{
    std::size_t cap = hex ? hex_digit_max : significant_max;
    bool point = false;
    any = false;
    for (; p != last; p++) {
        int v = hex ? hex_value(*p) : (is_digit(*p) ? *p - '0' : -1);
        if (v >= 0) {
            d.add(v, cap, point);
            any = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return p;
}

// An exponent marker with its signed decimal digits, saturated; returns p
// unchanged when what follows is not a whole exponent.
const char* read_exponent(const char* p, const char* last, char marker, std::int64_t& value)
{
    if (p == last || (*p | 0x20) != marker)
        return p;
    const char* q = p + 1;
    bool minus = false;
    if (q != last && (*q == '+' || *q == '-'))
        minus = *q++ == '-';
    if (q == last || !is_digit(*q))
        return p;
    std::int64_t e = 0;
    for (; q != last && is_digit(*q); q++)
        e = e > count_max / 10 ? count_max : e * 10 + (*q - '0');
    value = minus ? -e : e;
    return q;
}

std::int64_t add_saturated(std::int64_t a, std::int64_t b)
{
    // Both within +-2^61 here, so the sum cannot overflow; it is clamped back.
    std::int64_t s = a + b;
    return s > count_max ? count_max : s < -count_max ? -count_max : s;
}

// Eight bytes from p as one word, the first in the lowest byte, whatever
// the machine's byte order (a compiler makes it one load where it can).
std::uint64_t eight_bytes(const char* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Whether each byte of v is '0'..'9': its high half 3, and still 3 with
// 6 added (which no byte carries out of once every high half is 3).
bool eight_digits(std::uint64_t v)
{
    const std::uint64_t high = 0xf0f0f0f0f0f0f0f0u, threes = 0x3030303030303030u;
    return (v & high) == threes && ((v + 0x0606060606060606u) & high) == threes;
}

// The eight digits' value, the first the most significant: neighbours
// joined into lanes of two digits, then four, then eight, none of which
// overflows its lane (99, 9999, 99999999).
std::uint64_t eight_value(std::uint64_t v)
{
    v -= 0x3030303030303030u;
    v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ffu;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffffu;
    return (v * 10000 + (v >> 32)) & 0xffffffffu;
}

// The common field in one pass: decimal digits with an optional point, at
// most 19 of them significant, an exponent of at most 9 digits.  It gives
// what the general path below gives (N without its trailing zeros, the
// exponent less the fraction's digits and plus those zeros, no limbs and
// exponent 0 for zero); false for anything else, well formed or not,
// which the general path then reads.
bool read_short(const char* p, const char* last, bool negative, exact& out)
{
    std::uint64_t N = 0;
    int significant = 0;
    std::int64_t fraction = 0;
    bool any = false;
    // A run of digits into N, eight at a time while they fit in 19; false
    // beyond 19 significant digits.  Zeros before the first nonzero digit
    // are not significant.
    auto run = [&](bool after_point) {
        const char* start = p;
        if (significant == 0)
            while (p != last && *p == '0')
                p++;
        while (last - p >= 8 && significant <= 11) {
            const std::uint64_t v = eight_bytes(p);
            if (!eight_digits(v))
                break;
            N = N * 100000000u + eight_value(v);
            significant += 8;
            p += 8;
        }
        for (; p != last && is_digit(*p); p++) {
            if (++significant > 19)
                return false;
            N = N * 10 + static_cast<std::uint64_t>(*p - '0');
        }
        if (after_point)
            fraction += p - start;
        any = any || p != start;
        return true;
    };
    if (!run(false))
        return false;
    if (p != last && *p == '.') {
        p++;
        if (!run(true))
            return false;
    }
    if (!any)
        return false;
    std::int64_t e = 0;
    if (p != last) {
        if ((*p | 0x20) != 'e')
            return false;
        bool minus = false;
        if (++p != last && (*p == '+' || *p == '-'))
            minus = *p++ == '-';
        if (p == last || last - p > 9)
            return false;
        for (; p != last; p++) {
            if (!is_digit(*p))
                return false;
            e = e * 10 + (*p - '0');
        }
        if (minus)
            e = -e;
    }
    out.negative = negative;
    out.hex = false;
    out.truncated = false;
    out.digits_or_limbs.clear();
    if (N == 0) {
        out.exponent = 0;
        return true;
    }
    std::int64_t scale = -fraction;
    while (N % 10 == 0) {
        N /= 10;
        scale++;
    }
    out.exponent = e + scale;
    out.digits_or_limbs.push_back(static_cast<std::uint32_t>(N));
    if (N >> 32)
        out.digits_or_limbs.push_back(static_cast<std::uint32_t>(N >> 32));
    return true;
}

} // namespace

status read(const char* first, const char* last, exact& out)
{
    if (first == last)
        return status::empty;
    const char* p = first;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char lower = p != last ? static_cast<char>(*p | 0x20) : '\0';
    if ((lower == 'n' || lower == 'i') &&
        (equal_folded(p, last, "nan") || equal_folded(p, last, "inf") || equal_folded(p, last, "infinity")))
        return status::not_finite;

    bool hex = false;
    if (last - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x') {
        // "0x" not followed by a hexadecimal significand reads as the 0 before it.
        const char* q = p + 2;
        bool starts = q != last && (hex_value(*q) >= 0 || (*q == '.' && q + 1 != last && hex_value(q[1]) >= 0));
        if (!starts)
            return status::trailing;
        hex = true;
        p = q;
    }

    if (!hex && read_short(p, last, negative, out))
        return status::ok;

    digits d;
    bool any;
    p = read_significand(p, last, hex, d, any);
    if (!any)
        return status::not_a_number;
    std::int64_t e = 0;
    p = read_exponent(p, last, hex ? 'p' : 'e', e);
    if (p != last)
        return status::trailing;

    // Into `out` in place: its limbs keep their storage from one number to
    // the next.
    out.negative = negative;
    out.hex = hex;
    out.truncated = d.truncated;
    std::int64_t unit = hex ? 4 : 1;
    std::int64_t scale = d.scale();
    out.exponent = add_saturated(e, scale > count_max / 4 ? count_max : scale < -count_max / 4 ? -count_max : scale * unit);
    big::limbs& n = out.digits_or_limbs;
    n.clear();
    const std::size_t count = d.kept.size();
    if (hex) {
        for (std::size_t i = 0; i < count; i++) {
            big::shift_left(n, 4);
            big::add_small(n, static_cast<std::uint32_t>(d.kept[i]));
        }
    } else {
        std::size_t i = 0;
        while (i < count) {
            std::uint32_t chunk = 0, mult = 1;
            for (int j = 0; j < 9 && i < count; j++, i++) {
                chunk = chunk * 10 + static_cast<std::uint32_t>(d.kept[i]);
                mult *= 10;
            }
            big::mul_small(n, mult);
            big::add_small(n, chunk);
        }
    }
    if (n.empty())
        out.exponent = 0;
    return status::ok;
}

} // namespace number
