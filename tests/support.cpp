// What the tests share on every system: reading a file back, line ends as
// a terminal shows them, and extended values shown exactly.
#include "support.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

// Reads in binary so that line ends arrive as stored. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

temp_file::temp_file(const std::string& n, const std::string& content) : name(n)
{
    // The unnamed stream is destroyed at the end of this statement, so the content is flushed and
    // closed before a test opens the file by name.
    std::ofstream(name, std::ios::binary) << content;
}

temp_file::~temp_file()
{
    std::remove(name.c_str());
}

double double_from_bits(std::uint64_t b)
{
    double v;
    // memcpy copies the representation without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// A status other than ok is recorded as a test failure, but the test goes on and r is returned as
// it stands.
number::exact squared(const number::exact& x)
{
    number::exact r;
    EXPECT_EQ(number::square(x, r), number::status::ok);
    return r;
}

number::exact multiplied(const number::exact& x, std::uint32_t k)
{
    number::exact r;
    EXPECT_EQ(number::times(x, k, r), number::status::ok);
    return r;
}

std::uint64_t bits_of(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Every '\n' gets a '\r' before it, even one that already has it: "a\r\n" becomes "a\r\r\n".
std::string crlf(const std::string& text)
{
    std::string s;
    for (char c : text) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

namespace {

// A nonnegative integer in base 10^9, least significant limb first.
using decimal = std::vector<std::uint32_t>;

void multiply(decimal& n, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : n) {
        // No overflow: a limb below 10^9 times a 32-bit factor, plus a carry below 2^32, stays
        // under 2^64.
        std::uint64_t t = std::uint64_t(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(t % 1000000000);
        carry = t / 1000000000;
    }
    while (carry) {
        n.push_back(static_cast<std::uint32_t>(carry % 1000000000));
        carry /= 1000000000;
    }
}

// m * 2^k as decimal digits and the power of ten of the first one:
// m * 2^k = 0.D * 10^point, exactly.
std::string exact_decimal(std::uint64_t m, int k, int& point)
{
    // Three limbs hold any 64-bit m, the top one at most 18.
    decimal n{static_cast<std::uint32_t>(m % 1000000000), static_cast<std::uint32_t>(m / 1000000000 % 1000000000),
              static_cast<std::uint32_t>(m / 1000000000000000000u)};
    // 2^-k = 5^k / 10^k: multiply by 5 instead and move the point.
    for (int left = k < 0 ? -k : k; left > 0;) {
        // 13 is the largest step whose factor fits 32 bits: 5^13 is 1220703125, while 5^14 would
        // overflow.
        int step = std::min(left, 13);
        std::uint32_t f = 1;
        for (int i = 0; i < step; i++)
            f *= k < 0 ? 5 : 2;
        multiply(n, f);
        left -= step;
    }
    std::string d;
    char limb[16];
    for (auto i = n.size(); i-- > 0;) {
        // Padding to nine digits keeps the zeros inside the number; those in front of the top limb
        // are erased below, with one digit left for zero.
        std::snprintf(limb, sizeof limb, "%09u", static_cast<unsigned>(n[i]));
        d += limb;
    }
    d.erase(0, std::min(d.find_first_not_of('0'), d.size() - 1));
    // For m = 3, k = -1 the digits are 15 and point is 2 - 1 = 1: 0.15 * 10 = 1.5.
    point = static_cast<int>(d.size()) + (k < 0 ? k : 0);
    return d;
}

// Special values as printf writes them; empty for a finite value.
std::string special(ext_bits b)
{
    if (b.exponent() != 0x7fff)
        return "";
    std::string sign = b.sign() ? "-" : "";
    // The shift drops the integer bit, so only a nonzero fraction makes a nan.
    return sign + ((b.significand << 1) ? "nan" : "inf");
}

} // namespace

// The significand is printed unnormalized, its top four bits before the point, so 1.0 gives
// 0x8p-3.
std::string hex(ext x)
{
    ext_bits b = bits(x);
    if (!special(b).empty())
        return special(b);
    std::string s = b.sign() ? "-0x" : "0x";
    if (b.significand == 0)
        return s + "0p+0";
    // The first hex digit holds the integer bit and the next three.
    char t[32];
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(b.significand));
    std::string fraction = t + 1;
    fraction.erase(fraction.find_last_not_of('0') + 1);
    // A biased exponent of 0 has the scale of 1; the 3 accounts for the three bits after the
    // integer bit in the first digit.
    int e = static_cast<int>(b.exponent() ? b.exponent() : 1) - 16383 - 3;
    std::snprintf(t, sizeof t, "p%+d", e);
    return s + "0123456789abcdef"[b.significand >> 60] + (fraction.empty() ? "" : "." + fraction) + t;
}

// Lays out the value as printf's %g does with n significant digits, but from the exact decimal
// expansion, so the C library's rounding plays no part. An n below 1 counts as 1.
std::string digits(ext x, int n)
{
    ext_bits b = bits(x);
    if (!special(b).empty())
        return special(b);
    std::string sign = b.sign() ? "-" : "";
    if (b.significand == 0)
        return sign + "0";
    const int P = n > 0 ? n : 1;
    int point;
    std::string d = exact_decimal(b.significand, static_cast<int>(b.exponent() ? b.exponent() : 1) - 16383 - 63, point);
    // Rounded to P digits, to nearest, a tie to the even digit.
    if (static_cast<int>(d.size()) > P) {
        // Of the digits cut off, a lone 5 is a tie: 25 to one digit stays 2, 35 becomes 4. Any
        // nonzero digit after the 5 rounds up.
        std::string rest = d.substr(P);
        bool up = rest[0] > '5' || (rest[0] == '5' && (rest.find_first_not_of('0', 1) != std::string::npos ||
                                                          (d[P - 1] - '0') % 2 == 1));
        d.resize(P);
        for (int i = P - 1; up && i >= 0; i--) {
            up = d[i] == '9';
            d[i] = up ? '0' : static_cast<char>(d[i] + 1);
        }
        // The carry ran through every digit: 996 to two digits leaves 00, which becomes 10 with
        // the point one further.
        if (up) {
            d.insert(d.begin(), '1');
            d.pop_back();
            point++;
        }
    }
    // Pads a short expansion so that the substr calls below stay within d.
    d.resize(P, '0');
    const int X = point - 1;
    auto trimmed = [](std::string whole, std::string fraction) {
        fraction.erase(fraction.find_last_not_of('0') + 1);
        return fraction.empty() ? whole : whole + "." + fraction;
    };
    // X is the decimal exponent after rounding, so a carry into a new digit can change the form
    // chosen: with n = 6, 999999.5 prints as 1e+06.
    if (X < -4 || X >= P) {
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", X < 0 ? '-' : '+', X < 0 ? -X : X);
        return sign + trimmed(d.substr(0, 1), d.substr(1)) + e;
    }
    if (X < 0)
        return sign + trimmed("0", std::string(-X - 1, '0') + d);
    return sign + trimmed(d.substr(0, X + 1), d.substr(X + 1));
}

// Different texts can give the same name: "a+b" and "a-b" both become a_b.
std::string case_name(const std::string& text)
{
    std::string name = text;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The leading digits are those of sqrt(1 + 2^-53); 1 + 2^-53 lies midway between the doubles 1 and
// 1 + 2^-52.
const std::string root_of_midpoint = "1."
    "0000000000000000555111512312578254804376278947524187086883688823128869368445304013536162779469860377"
    "5075013351236394637279556975304781890719979601343254324552149332304972047087423648466745104321949483"
    "9448512951429972355806766158450152111662018423000336566177518742371031720643740112054206111188917507"
    "3878296485619005196497938789831542552446645262069718021169681184405172855778959157825631233807752183"
    "1727498531530175024283389986282426344868775425311171081431852977273546141173867754522372107851126803"
    "4678570896345675243784948865590354774207969254868750676369489811337458016005097724698814551842243985"
    "3630507055937938662877069136714178202417938351531093426944612840058630343169789863220377105725639257"
    "9376286040944806927602044720908864161489538988143646032897878597695136489661442194579921378091325040"
    "2364299900923827711829622419185026642112430149704667640213901412029015170887442831456318208928240259"
    "4903095043145466028588924208656329282930392949516336353378290856997640290054081620582206347397846729"
    "2517839041884259483666623132100208176194245284119102729380158780139283599408719435509776467644119920"
    "47313454388002587559850801483839875290846013201362";
// This is 1/3 + 2^-53, a third of 1 + 3 * 2^-53. 2^-53 ends at the 53rd decimal, so only threes
// follow.
const std::string third_of_midpoint = "0.33333333333333344435563579584898737569650014241536458" + std::string(1097, '3');
