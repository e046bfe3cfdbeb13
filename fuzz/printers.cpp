// The printers on any encoding: ext_decimal's 21 digits and e_format's
// seven against MPFR's "%Re" (nearest, ties to even), and the
// shortest decimal of a double and a single read back to the same bits.
// The input's first 10 bytes are an extended value (significand, then the
// sign and exponent, least significant byte first); its first 8 a double,
// its first 4 a single.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mpfr.h>
#include <string>

#include "number/e_format.h"
#include "number/number.h"
#include "oracle.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& got, const std::string& want)
{
    std::fprintf(stderr, "%s: got '%s', want '%s'\n", what, got.c_str(), want.c_str());
    std::abort();
}

// Starts at the highest byte and shifts each lower one in beneath it, so the result does not
// depend on the host's byte order: bytes 01 80 with n = 2 give 0x8001. n is at most 8, the width
// of v, and the caller must have checked that p holds n bytes.
std::uint64_t load(const std::uint8_t* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

// b must encode a finite value, since the reader has to answer ok. The bits are compared rather
// than the values, so a zero that loses its sign is a finding too.
void round_trip_double(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    char out[number::shortest_max];
    // The printer returns the length it wrote, which bounds the string; no terminating NUL is
    // relied on.
    std::string t(out, number::shortest(d, out));
    number::exact x;
    double back = 0;
    if (number::read(t.data(), t.data() + t.size(), x) != number::status::ok ||
        number::to_double(x, back) != number::status::ok || std::memcmp(&back, &d, sizeof d) != 0)
        finding("shortest double does not read back", t, "");
}

void round_trip_single(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    char out[number::shortest_max];
    std::string t(out, number::shortest(single(f), out));
    number::exact x;
    single back(0.0f);
    if (number::read(t.data(), t.data() + t.size(), x) != number::status::ok ||
        number::to_single(x, back) != number::status::ok || std::memcmp(&back.f, &f, sizeof f) != 0)
        finding("shortest single does not read back", t, "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The initialiser of a static local runs on the first call only, so MPFR's exponent range is
    // widened once, before any model result is formed.
    static bool started = [] {
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        return true;
    }();
    (void)started;

    if (size >= 10) {
        ext_bits b{load(data, 8), static_cast<std::uint16_t>(load(data + 8, 2))};
        char out[number::ext_decimal_max];
        std::string got(out, number::ext_decimal(b, out));
        std::string want = model_ext_decimal(b);
        if (got != want)
            finding("ext_decimal", got, want);
        char h[number::ext_hex_max + 1];
        if (number::ext_hex(b, h) != number::ext_hex_max)
            finding("ext_hex length", "", "");
    }
    if (size >= 8) {
        std::uint64_t bits = load(data, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        char out[e_format_max];
        std::string got(out, e_format(d, out));
        bool negative = bits >> 63;
        unsigned biased = static_cast<unsigned>(bits >> 52 & 0x7ff);
        std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
        std::string want;
        if (biased == 0x7ff)
            want = std::string(negative ? "-" : "") + (m ? "nan" : "inf");
        else
            want = model_digits(negative, biased ? m | std::uint64_t(1) << 52 : m, static_cast<long>(biased ? biased : 1) - 1075, 7);
        if (got != want)
            finding("e_format", got, want);
        if (biased != 0x7ff)
            round_trip_double(bits);
    }
    if (size >= 4) {
        std::uint32_t bits = static_cast<std::uint32_t>(load(data, 4));
        // An exponent field of all ones is an infinity or a NaN, which the round trip does not
        // take.
        if ((bits >> 23 & 0xff) != 0xff)
            round_trip_single(bits);
    }
    return 0;
}
