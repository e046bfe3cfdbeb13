// The number reader on any bytes: every input gives a value or a status,
// with no read outside the field; a value is MPFR's correctly rounded
// conversion in both widths, and the exact square and multiples round as
// MPFR rounds the products GMP forms from the digits read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <mpfr.h>
#include <string>
#include <vector>

#include "oracle.h"
#include "number/number.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: '%s'\n", what, text.substr(0, 200).c_str());
    std::abort();
}

// MPFR's rounding of the text to 24 or 53 bits in the width's range:
// false for an overflow.
bool rounded_by_mpfr(const std::string& text, int base, int precision, std::uint64_t& bits)
{
    std::size_t read = 0;
    bool finite = model_round(text, base, precision, bits, &read);
    if (read != text.size())
        finding("MPFR reads less of it", text);
    return finite;
}

void compare(const number::exact& x, const std::string& text, int base)
{
    std::uint64_t want;
    bool finite = rounded_by_mpfr(text, base, 53, want);
    double d = 0;
    number::status s = number::to_double(x, d);
    std::uint64_t got;
    std::memcpy(&got, &d, sizeof d);
    if ((s == number::status::ok) != finite || (finite && got != want))
        finding("double differs", text);
    finite = rounded_by_mpfr(text, base, 24, want);
    single f(0.0f);
    s = number::to_single(x, f);
    std::uint32_t g;
    std::memcpy(&g, &f.f, sizeof g);
    if ((s == number::status::ok) != finite || (finite && g != want))
        finding("single differs", text);
}

// The exact value's text from its fields: D 10^E or D 2^E.
std::string text_of(const mpz_t D, const number::exact& x, std::int64_t exponent)
{
    std::vector<char> buf(mpz_sizeinbase(D, 16) * 2 + 4);
    mpz_get_str(buf.data(), x.hex ? 16 : 10, D);
    std::string s = x.negative ? "-" : "";
    s += x.hex ? "0x" : "";
    s += buf.data();
    s += x.hex ? "p" : "e";
    return s + std::to_string(static_cast<long long>(exponent));
}

// MPFR 4.2.0 reads "0.03e-4000000001677720000000" as infinity: its
// exponent overflows when the point's shift is added.  A written exponent
// beyond 10^9 decides 0 or overflow for any field the fuzzer makes, so
// MPFR is given 10^9 in its place.
std::string for_mpfr(std::string text, bool hex)
{
    std::size_t at = text.find_last_of(hex ? "pP" : "eE");
    if (at == std::string::npos)
        return text;
    std::size_t digits = at + 1;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        digits++;
    std::size_t first = text.find_first_not_of('0', digits);
    if (first == std::string::npos || text.size() - first <= 9)
        return text;
    return text.substr(0, digits) + "1000000000";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy: a read past the field is AddressSanitizer's.
    std::vector<char> field(data, data + size);
    const char* first = field.data();
    number::exact x;
    number::status s = number::read(first, first + size, x);
    switch (s) {
    case number::status::ok:
        break;
    case number::status::empty:
    case number::status::not_a_number:
    case number::status::trailing:
    case number::status::not_finite:
        return 0;
    default:
        finding("read gave a status it cannot give", std::string(first, size));
    }
    std::string text(first, size);
    if (text.find('\0') != std::string::npos)
        finding("a NUL read as a number", text);
    compare(x, for_mpfr(text, x.hex), x.hex ? 16 : 10);

    if (x.truncated || x.exponent > 1000000 || x.exponent < -1000000)
        return 0;
    mpz_t D, P;
    mpz_inits(D, P, nullptr);
    mpz_import(D, x.digits_or_limbs.size(), -1, sizeof(std::uint32_t), 0, 0, x.digits_or_limbs.data());
    mpz_mul(P, D, D);
    number::exact sq;
    if (number::square(x, sq) != number::status::ok)
        __builtin_trap();  // x is not truncated here
    number::exact plain = x;
    plain.negative = false;
    std::string t = text_of(P, plain, 2 * x.exponent);
    compare(sq, t, x.hex ? 16 : 10);
    for (unsigned k : {2u, 3u}) {
        mpz_mul_ui(P, D, k);
        number::exact p;
        if (number::times(x, k, p) != number::status::ok)
            __builtin_trap();
        compare(p, text_of(P, x, x.exponent), x.hex ? 16 : 10);
    }
    mpz_clears(D, P, nullptr);
    return 0;
}
