// The number reader on plain big integers, one decimal or hex digit per
// element of digits_or_limbs, most significant first.
#include "platform/number.h"

#include <cstring>

namespace number {

namespace {

// Turns number text into an exact value, a digit string times a power of ten (of two for
// hexadecimal), and rounds it once to the bits of a single or double. read() leaves zero without
// digits and starts other values with a nonzero digit, which round_to() needs to judge size from
// the digit count. round_to() rebuilds the digits as a limb integer, scales and divides, and packs
// the rounded quotient. square() and times() work on the digit string, so their results go through
// the same rounding.
constexpr std::size_t kept_digits = 800;  // more than any rounding decision of a double needs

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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lowered, so word must be given in lower case.
bool spelled(const char* p, const char* last, const char* word)
{
    std::size_t n = std::strlen(word);
    if (static_cast<std::size_t>(last - p) != n)
        return false;
    for (std::size_t i = 0; i < n; i++)
        if (lower(p[i]) != word[i])
            return false;
    return true;
}

// Nonnegative integers, least significant 32-bit limb first, no leading zero limbs.
using big = std::vector<std::uint32_t>;

void trim(big& n)
{
    while (!n.empty() && n.back() == 0)
        n.pop_back();
}

void mul_add(big& n, std::uint32_t k, std::uint32_t add)
{
    std::uint64_t carry = add;
    for (std::uint32_t& limb : n) {
        std::uint64_t t = std::uint64_t(limb) * k + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry)
        n.push_back(static_cast<std::uint32_t>(carry));
}

void shift_left(big& n, std::uint64_t k)
{
    // Zero has no limbs; without this return the insert below would give it some and upset
    // bit_length() and compare().
    if (n.empty())
        return;
    std::size_t limbs = static_cast<std::size_t>(k / 32);
    unsigned bits = static_cast<unsigned>(k % 32);
    if (bits) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : n) {
            std::uint32_t next = limb >> (32 - bits);
            limb = (limb << bits) | carry;
            carry = next;
        }
        if (carry)
            n.push_back(carry);
    }
    n.insert(n.begin(), limbs, 0u);
}

void shift_right_one(big& n)
{
    for (std::size_t i = 0; i < n.size(); i++) {
        std::uint32_t high = i + 1 < n.size() ? n[i + 1] << 31 : 0;
        n[i] = (n[i] >> 1) | high;
    }
    trim(n);
}

std::uint64_t bit_length(const big& n)
{
    if (n.empty())
        return 0;
    std::uint64_t top = n.back(), b = 0;
    while (top) {
        b++;
        top >>= 1;
    }
    return (n.size() - 1) * 32 + b;
}

// Sizes decide only because neither operand has leading zero limbs, hence the calls to trim().
int compare(const big& x, const big& y)
{
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = x.size(); i-- > 0;)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

void subtract(big& x, const big& y)  // x >= y
{
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < x.size(); i++) {
        std::int64_t t = std::int64_t(x[i]) - (i < y.size() ? y[i] : 0) - borrow;
        borrow = t < 0;
        x[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    trim(x);
}

big from_digits(const exact& x)
{
    big n;
    std::uint32_t base = x.hex ? 16 : 10;
    for (std::uint32_t digit : x.digits_or_limbs) {
        mul_add(n, base, digit);
        trim(n);
    }
    return n;
}

// 10^9 is the largest power of ten in 32 bits: e = 20 takes two steps of it and two of 10.
big power_of_ten(std::uint64_t e)
{
    big n{1};
    for (; e >= 9; e -= 9)
        mul_add(n, 1000000000u, 0);
    for (; e > 0; e--)
        mul_add(n, 10, 0);
    return n;
}

struct format {
    int p;     // significand bits, the leading one included
    int emin;  // exponent of the least normal value
    int emax;  // exponent of the largest finite value
    int max_decimal, min_decimal;  // beyond 10^max overflow, below 10^min zero
};

constexpr format single_format{24, -126, 127, 39, -46};
constexpr format double_format{53, -1022, 1023, 310, -326};

// The magnitude's encoding, or false on overflow.
bool round_to(const exact& x, const format& f, std::uint64_t& out)
{
    out = 0;
    big N = from_digits(x);
    // Zero must leave here: the loop below that doubles N would never end.
    if (N.empty())
        return true;
    big M{1};
    std::int64_t s = 0;
    const std::int64_t count = static_cast<std::int64_t>(x.digits_or_limbs.size());
    if (x.hex) {
        std::int64_t top = x.exponent + 4 * count;
        if (top > f.emax + 8)
            return false;
        if (top < f.emin - f.p - 8)
            return true;
        s = x.exponent;
    } else {
        // The value lies in [10^(top - 1), 10^top). For a double, top = 311 means at least 10^310,
        // an overflow, and top = -327 less than 10^-327, a zero. The tests also bound the power of
        // ten formed below.
        std::int64_t top = x.exponent + count;
        if (top > f.max_decimal)
            return false;
        if (top < f.min_decimal)
            return true;
        if (x.exponent >= 0) {
            big P = power_of_ten(static_cast<std::uint64_t>(x.exponent));
            big product(N.size() + P.size() + 1, 0);
            for (std::size_t i = 0; i < N.size(); i++) {
                std::uint64_t carry = 0;
                for (std::size_t j = 0; j < P.size(); j++) {
                    std::uint64_t t = std::uint64_t(N[i]) * P[j] + product[i + j] + carry;
                    product[i + j] = static_cast<std::uint32_t>(t);
                    carry = t >> 32;
                }
                product[i + P.size()] = static_cast<std::uint32_t>(carry);
            }
            trim(product);
            N = product;
        } else {
            M = power_of_ten(static_cast<std::uint64_t>(-x.exponent));
        }
    }
    // N 2^k / M in [2^(p+1), 2^(p+2)): the quotient q carries two bits
    // beyond the significand; the remainder and the dropped digits are sticky.
    const int width = f.p + 2;
    // Bit lengths place N / M only within a factor of four, so the loops below settle k. For the
    // single 1, width is 26 and k starts at 26; N = 2^26 equals T, so M doubles, k drops to 25 and
    // q comes out as 2^25.
    std::int64_t k = width - (static_cast<std::int64_t>(bit_length(N)) - static_cast<std::int64_t>(bit_length(M)));
    if (k >= 0)
        shift_left(N, static_cast<std::uint64_t>(k));
    else
        shift_left(M, static_cast<std::uint64_t>(-k));
    big T = M;
    shift_left(T, static_cast<std::uint64_t>(width));
    while (compare(N, T) >= 0) {
        shift_left(M, 1);
        shift_left(T, 1);
        k--;
    }
    T = M;
    shift_left(T, static_cast<std::uint64_t>(width - 1));
    while (compare(N, T) < 0) {
        shift_left(N, 1);
        k++;
    }
    // Long division, one bit a step: N < 2 T holds before each step, so at most one subtraction is
    // needed, and N ends as the remainder.
    std::uint64_t q = 0;
    for (int i = width - 1; i >= 0; i--) {
        if (compare(N, T) >= 0) {
            subtract(N, T);
            q |= std::uint64_t(1) << i;
        }
        shift_right_one(T);
    }
    const bool sticky = !N.empty() || x.truncated;
    // Exponent of the value's leading bit, which is bit width - 1 of q; for the 1 above, 25 + 0 -
    // 25 = 0.
    const std::int64_t e = (width - 1) + s - k;
    // Below emin the unit stays that of the least subnormal, so each missing power of two drops
    // one more bit: a double with e = -1024 drops 4.
    std::int64_t drop = 2;
    if (e < f.emin)
        drop += f.emin - e;
    // q is below 2^55, so here it is under half a unit and rounds to zero; returning also keeps
    // the shifts below 64.
    if (drop > 60)
        return true;
    std::uint64_t kept = q >> drop, rest = q & ((std::uint64_t(1) << drop) - 1);
    std::uint64_t half = std::uint64_t(1) << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1))))
        kept++;
    const std::uint64_t unit = std::uint64_t(1) << (f.p - 1);
    // A rounding carry needs no case of its own. A subnormal that reaches unit becomes exponent
    // field 1 with a zero fraction, the least normal value; a normal one that reaches 2 * unit
    // adds one to the field.
    if (e < f.emin)
        out = kept;
    else
        out = (static_cast<std::uint64_t>(e - f.emin + 1) << (f.p - 1)) + (kept - unit);
    // The bound is the exponent field of all ones, 255 or 2047, so a carry out of the largest
    // finite value is caught here.
    return out < (static_cast<std::uint64_t>(f.emax - f.emin + 2) << (f.p - 1));
}

void strip_zeros(exact& x)
{
    auto& v = x.digits_or_limbs;
    std::size_t lead = 0;
    while (lead < v.size() && v[lead] == 0)
        lead++;
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lead));
    while (!v.empty() && v.back() == 0) {
        v.pop_back();
        x.exponent += x.hex ? 4 : 1;
    }
    if (v.empty())
        x.exponent = 0;
}

// Appends one digit of the integer part (fraction = false) or of the
// fraction, keeping at most kept_digits significant ones.
void take(exact& x, std::uint32_t digit, bool fraction, std::int64_t scale)
{
    auto& v = x.digits_or_limbs;
    // Leading zeros are not stored, but in a fraction they still count their place: 0.05 gives the
    // digit 5 with exponent -2.
    if (v.empty() && digit == 0) {
        if (fraction)
            x.exponent -= scale;
        return;
    }
    if (v.size() < kept_digits) {
        v.push_back(digit);
        if (fraction)
            x.exponent -= scale;
        return;
    }
    // Past the limit a nonzero digit leaves only this mark; a further integer digit still raises
    // the exponent, as it moves the kept ones up a place.
    if (digit != 0)
        x.truncated = true;
    if (!fraction)
        x.exponent += scale;
}

// The limit is far outside the range of both formats, yet small enough that e * 10 + 9 in read()
// and the doubling in square() fit 64 bits.
std::int64_t saturated(std::int64_t e)
{
    const std::int64_t limit = std::int64_t(1) << 40;
    return e > limit ? limit : e < -limit ? -limit : e;
}

// Schoolbook product: sums gather in 64-bit cells, then carries pass from the last cell to the
// first. Decimal 25 times 5 gives cells 0, 10, 25, then 1, 2, 5. The caller supplies the exponent
// and sets the sign.
exact multiply(const exact& x, const std::vector<std::uint32_t>& y, std::int64_t exponent)
{
    exact r;
    r.hex = x.hex;
    r.truncated = x.truncated;
    const std::uint32_t base = x.hex ? 16 : 10;
    const auto& a = x.digits_or_limbs;
    if (a.empty() || y.empty())
        return r;
    std::vector<std::uint64_t> acc(a.size() + y.size(), 0);
    for (std::size_t i = 0; i < a.size(); i++)
        for (std::size_t j = 0; j < y.size(); j++)
            acc[i + j + 1] += std::uint64_t(a[i]) * y[j];
    for (std::size_t i = acc.size(); i-- > 1;) {
        acc[i - 1] += acc[i] / base;
        acc[i] %= base;
    }
    std::vector<std::uint32_t> head;
    for (std::uint64_t top = acc[0]; top; top /= base)
        head.insert(head.begin(), static_cast<std::uint32_t>(top % base));
    r.digits_or_limbs = head;
    for (std::size_t i = 1; i < acc.size(); i++)
        r.digits_or_limbs.push_back(static_cast<std::uint32_t>(acc[i]));
    r.exponent = exponent;
    strip_zeros(r);
    return r;
}

} // namespace

// With trailing, out still holds the number that precedes the leftover text.
status read(const char* first, const char* last, exact& out)
{
    out = exact{};
    if (first == last)
        return status::empty;
    const char* p = first;
    if (*p == '+' || *p == '-')
        out.negative = *p++ == '-';
    if (spelled(p, last, "nan") || spelled(p, last, "inf") || spelled(p, last, "infinity"))
        return status::not_finite;
    bool any = false;
    // The prefix counts only with a hex digit after it, directly or after a point; a bare 0x reads
    // as decimal 0 with the x left over.
    if (last - p >= 2 && p[0] == '0' && lower(p[1]) == 'x' &&
        ((p + 2 < last && hex_value(p[2]) >= 0) || (p + 3 < last && p[2] == '.' && hex_value(p[3]) >= 0))) {
        out.hex = true;
        p += 2;
        for (; p < last && hex_value(*p) >= 0; p++, any = true)
            take(out, static_cast<std::uint32_t>(hex_value(*p)), false, 4);
        if (p < last && *p == '.')
            for (p++; p < last && hex_value(*p) >= 0; p++, any = true)
                take(out, static_cast<std::uint32_t>(hex_value(*p)), true, 4);
    } else {
        for (; p < last && is_digit(*p); p++, any = true)
            take(out, static_cast<std::uint32_t>(*p - '0'), false, 1);
        if (p < last && *p == '.')
            for (p++; p < last && is_digit(*p); p++, any = true)
                take(out, static_cast<std::uint32_t>(*p - '0'), true, 1);
    }
    if (!any)
        return status::not_a_number;
    const char exponent_letter = out.hex ? 'p' : 'e';
    if (p < last && lower(*p) == exponent_letter) {
        const char* q = p + 1;
        bool minus = false;
        if (q < last && (*q == '+' || *q == '-'))
            minus = *q++ == '-';
        // p moves past the exponent only if it has a digit, so 1e+ gives the value 1 and the
        // status trailing.
        if (q < last && is_digit(*q)) {
            std::int64_t e = 0;
            for (; q < last && is_digit(*q); q++)
                e = saturated(e * 10 + (*q - '0'));
            out.exponent = saturated(out.exponent + (minus ? -e : e));
            p = q;
        }
    }
    strip_zeros(out);
    return p == last ? status::ok : status::trailing;
}

// The sign joins after the magnitude is rounded, so a negative zero keeps it. On overflow out is
// left as it was.
status to_single(const exact& x, single& out)
{
    std::uint64_t m;
    if (!round_to(x, single_format, m))
        return status::overflow;
    std::uint32_t b = static_cast<std::uint32_t>(m) | (x.negative ? 0x80000000u : 0u);
    float f;
    std::memcpy(&f, &b, sizeof f);
    out = single(f);
    return status::ok;
}

status to_double(const exact& x, double& out)
{
    std::uint64_t m;
    if (!round_to(x, double_format, m))
        return status::overflow;
    m |= x.negative ? std::uint64_t(1) << 63 : 0;
    std::memcpy(&out, &m, sizeof out);
    return status::ok;
}

exact square(const exact& x)
{
    exact r = multiply(x, x.digits_or_limbs, saturated(2 * x.exponent));
    r.negative = false;
    return r;
}

// Splits k into digits of x's base to suit multiply(): 255 gives 2, 5, 5 in decimal and 15, 15 in
// hexadecimal. k = 0 has no digits, which makes the product zero.
exact times(const exact& x, std::uint32_t k)
{
    std::vector<std::uint32_t> digits;
    const std::uint32_t base = x.hex ? 16 : 10;
    for (; k; k /= base)
        digits.insert(digits.begin(), k % base);
    exact r = multiply(x, digits, x.exponent);
    r.negative = x.negative;
    return r;
}

} // namespace number
