// The software extended real against the x87 unit on raw 80-bit encodings
// (every class: unnormals, pseudo-infinities, pseudo-NaNs, pseudo-denormals,
// subnormals): + - * /, both narrowings, the widenings of single and double
// encodings, and the comparison; the result's bits and all five flags.  A
// difference is printed with its operands in hexadecimal and aborts.
//
// The input is a sequence of 22-byte records, the last one padded with zeros:
//   byte 0       the operation: + - * / to-single to-double from-single
//                from-double compare
//   byte 1       the shape of the operands (shaped() and partner())
//   bytes 2-11   a: sign and exponent (2 bytes), significand (8), little-endian
//   bytes 12-21  b, the same
// A shape steers raw bytes towards what random bytes almost never meet: an
// exponent at one of the formats' edges, a significand of leading ones, a
// second operand whose product with the first lies just below the smallest
// normal, that nearly cancels the first, or that lies 64 binades below it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number/number.h"
#include "real/real.h"
#include "real/w128.h"
#include "x87_unit.h"

namespace {

constexpr std::size_t record = 22;

std::uint64_t little_endian(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// The biased exponents where something changes: the extended, double and
// single subnormal and overflow edges, one, and the NaN exponent.
const int edges[] = {0,      1,      2,      0x3f80, 0x3f81, 0x3f80 - 24, 0x407e, 0x407f,
                     0x3c00, 0x3c01, 0x3c00 - 53, 0x43fe, 0x43ff, 0x3fff, 0x7ffe, 0x7fff};

// Shape bit 0: the exponent at an edge, picked by its low byte, moved by the
// low four bits of its high byte (-8 to 7); bit 1: a significand of leading
// ones, the low 12 bits free.
ext_bits shaped(std::uint16_t se, std::uint64_t m, unsigned shape)
{
    if (shape & 1) {
        int e = edges[(se & 0xff) % (sizeof edges / sizeof edges[0])] + static_cast<int>((se >> 8) & 0xf) - 8;
        e = e < 0 ? 0 : e > 0x7fff ? 0x7fff : e;
        se = static_cast<std::uint16_t>((se & 0x8000) | e);
    }
    if (shape & 2)
        m = ~(m & 0xfff);
    return ext_bits{m, se};
}

// Shape bits 2-3: b from the raw bytes (shaped by bits 4-5), or in relation to a.
ext_bits partner(ext_bits a, std::uint16_t se, std::uint64_t m, unsigned shape)
{
    std::uint16_t sign = se & 0x8000;
    int ea = static_cast<int>(a.exponent());
    auto at = [&](int e, std::uint64_t sig) {
        e = e < 0 ? 0 : e > 0x7fff ? 0x7fff : e;
        return ext_bits{sig, static_cast<std::uint16_t>(sign | e)};
    };
    switch ((shape >> 2) & 3) {
    case 1: {
        // a * b just below 2^(1 - 16383): b's significand near (2^127 - 1) / a's,
        // its exponent putting the product's leading bit one binade below the
        // smallest normal, give or take one.
        if (!(a.significand >> 63))
            break;
        std::uint64_t r;
        std::uint64_t q = w128::div(w128::u128{~std::uint64_t(0) >> 1, ~std::uint64_t(0)}, a.significand, r);
        return at(16383 - ea + static_cast<int>((se >> 8) & 3) - 1, q - (m & 0xff));
    }
    case 2:  // near a: cancellation, signed zeros
        return at(ea - static_cast<int>((se >> 8) & 1), a.significand + (m & 0xf) - 8);
    case 3:  // about 64 binades below a: the ties and sticky bits of a sum
        return at(ea - 60 - static_cast<int>((se >> 8) & 7), m);
    default:
        break;
    }
    return shaped(se, m, shape >> 4);
}

const char hex_digits[] = "0123456789abcdef";

void print_hex(const char* what, std::uint64_t v, int digits)
{
    char s[17];
    for (int i = 0; i < digits; i++)
        s[i] = hex_digits[(v >> (4 * (digits - 1 - i))) & 0xf];
    s[digits] = 0;
    std::fprintf(stderr, "%s%s", what, s);
}

void print_ext(const char* what, ext_bits b)
{
    char h[number::ext_hex_max];
    std::fprintf(stderr, "%s%.*s", what, static_cast<int>(number::ext_hex(b, h)), h);
}

// A result: an extended encoding, or a narrowed one in the low bits of m.
struct seen {
    ext_bits r;
    unsigned flags;
};

[[noreturn]] void differ(const char* op, ext_bits a, ext_bits b, seen x87, seen software)
{
    std::fprintf(stderr, "soft_vs_x87: %s", op);
    print_ext(" a ", a);
    print_ext(" b ", b);
    print_ext(": x87 ", x87.r);
    print_hex(" flags ", x87.flags, 2);
    print_ext(", software ", software.r);
    print_hex(" flags ", software.flags, 2);
    std::fprintf(stderr, "\n");
    std::abort();
}

void check_arith(char op, ext_bits a, ext_bits b)
{
    ext x = from_bits(a), y = from_bits(b);
    soft::result s = x87::soft_arith(op, x, y);
    x87::outcome h = x87::arith(op, a, b);
    ext_bits sb{s.m, s.se};
    if (!(h.r == sb) || h.flags != s.flags) {
        const char name[] = {op, 0};
        differ(name, a, b, seen{h.r, h.flags}, seen{sb, s.flags});
    }
}

void check_narrowings(bool to_double, ext_bits a)
{
    ext x = from_bits(a);
    if (to_double) {
        x87::double_outcome h = x87::to_double(a);
        soft::double_result s = soft::to_double(x);
        std::uint64_t u;
        std::memcpy(&u, &s.v, sizeof u);
        if (h.bits != u || h.flags != s.flags)
            differ("to_double", a, a, seen{{h.bits, 0}, h.flags}, seen{{u, 0}, s.flags});
    } else {
        x87::single_outcome h = x87::to_single(a);
        soft::float_result s = soft::to_float(x);
        std::uint32_t u;
        std::memcpy(&u, &s.v, sizeof u);
        if (h.bits != u || h.flags != s.flags)
            differ("to_single", a, a, seen{{h.bits, 0}, h.flags}, seen{{u, 0}, s.flags});
    }
}

void check_widening(bool from_double, std::uint64_t u)
{
    x87::outcome h;
    soft::result s;
    if (from_double) {
        double d;
        std::memcpy(&d, &u, sizeof d);
        h = x87::from_double(u);
        s = soft::from_double(d);
    } else {
        std::uint32_t v = static_cast<std::uint32_t>(u);
        float f;
        std::memcpy(&f, &v, sizeof f);
        h = x87::from_single(v);
        s = soft::from_float(f);
    }
    ext_bits sb{s.m, s.se};
    if (!(h.r == sb) || h.flags != s.flags)
        differ(from_double ? "from_double" : "from_single", ext_bits{u, 0}, ext_bits{u, 0}, seen{h.r, h.flags},
               seen{sb, s.flags});
}

void check_compare(ext_bits a, ext_bits b)
{
    ext x = from_bits(a), y = from_bits(b);
    x87::compare_outcome h = x87::compare(a, b);
    unsigned flags = 0;
    int s = x87::order_code(soft::compare(x, y, flags));
    // The programs' x < y and x > y, which take their own path for normal
    // operands; an unordered pair would end the program.
    bool tests_differ = h.order != 2 && ((x < y) != (h.order == -1) || (x > y) != (h.order == 1));
    if (h.order != s || h.flags != flags || tests_differ)
        differ("compare (0 less, 1 equal, 2 greater, 3 unordered; 1x: the programs' < or > differs)", a, b,
               seen{{static_cast<std::uint64_t>(h.order + 1), 0}, h.flags},
               seen{{static_cast<std::uint64_t>(s + 1) | (tests_differ ? 0x10u : 0u), 0}, flags});
}

void check(const std::uint8_t* p)
{
    unsigned op = p[0] % 9, shape = p[1];
    std::uint16_t sea = static_cast<std::uint16_t>(little_endian(p + 2, 2)),
                  seb = static_cast<std::uint16_t>(little_endian(p + 12, 2));
    std::uint64_t ma = little_endian(p + 4, 8), mb = little_endian(p + 14, 8);
    ext_bits a = shaped(sea, ma, shape);
    ext_bits b = partner(a, seb, mb, shape);
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3:
        check_arith("+-*/"[op], a, b);
        break;
    case 4:
    case 5:
        check_narrowings(op == 5, a);
        break;
    case 6:
    case 7:
        check_widening(op == 7, ma);
        break;
    default:
        check_compare(a, b);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    x87::masked_unit unit;
    for (std::size_t at = 0; at < size; at += record) {
        std::uint8_t r[record] = {};
        std::memcpy(r, data + at, size - at < record ? size - at : record);
        check(r);
    }
    return 0;
}
