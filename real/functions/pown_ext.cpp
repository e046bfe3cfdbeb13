// The integer power of an extended value, exact then rounded once.
//
// Why it is exact.  A finite nonzero r is m 2^e with m an odd integer below
// 2^64 (the significand with its trailing zeros moved into e).  Then
// r^k = m^k 2^(e k) for k = |n| >= 1: m^k is an integer of at most 64 k
// <= 65536 bits, computed here in full by schoolbook products of 32-bit
// limbs (each limb product and its carries fit in 64 bits), so nothing is
// lost.  For n > 0 the value is that integer times a power of two; its top
// 64 bits, the next 64 bits and whether any bit below them is set are read
// off it exactly.  For n < 0 with m > 1 the value is 2^(-e k) / m^k, and
// the long division of 2^(L + 65) by P = m^k (2^(L-1) < P < 2^L, so the
// quotient has exactly 66 bits) gives 66 exact quotient bits; the remainder
// is never zero (an odd P > 1 divides no power of two), so the sticky bit
// is set.  With m = 1 the value is a power of two, exact.  In each case the
// rounding below sees the exact leading bits and an exact "something
// below" bit: those decide round-to-nearest-even, in the subnormal range
// too, so the result is the correctly rounded value, rounded once.
#include <cstdint>
#include <utility>

#include "real/real.h"

namespace {

const int max_limbs = 2 * 1024 + 2;  // m^1024 for m < 2^64

struct number {
    std::uint32_t d[max_limbs];
    int n;  // limbs in use, the top one nonzero
};

void mul(const number& a, const number& b, number& out)
{
    int n = a.n + b.n;
    for (int k = 0; k < n; k++)
        out.d[k] = 0;
    for (int i = 0; i < a.n; i++) {
        std::uint64_t carry = 0;
        for (int j = 0; j < b.n; j++) {
            std::uint64_t t = std::uint64_t(a.d[i]) * b.d[j] + out.d[i + j] + carry;
            out.d[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        out.d[i + b.n] = static_cast<std::uint32_t>(carry);
    }
    while (n > 1 && out.d[n - 1] == 0)
        n--;
    out.n = n;
}

int bit_length(const number& a)
{
    int b = 32 * (a.n - 1);
    for (std::uint32_t t = a.d[a.n - 1]; t; t >>= 1)
        b++;
    return b;
}

bool bit(const number& a, int i)
{
    return i >= 0 && i / 32 < a.n && ((a.d[i / 32] >> (i % 32)) & 1);
}

// Rounds (hi + lo 2^-64 + sticky 2^-128ish) 2^e, hi's top bit set, to
// extended: nearest, ties to even, subnormals, the Overflow fault.
ext round_ext(bool negative, std::uint64_t hi, std::uint64_t lo, bool sticky, std::int64_t e)
{
    const std::int64_t lsb_min = -16445;  // the smallest subnormal is 2^-16445
    std::uint64_t m;
    std::int64_t k;  // the result is m 2^k
    std::int64_t d = lsb_min - e;
    if (d <= 0) {
        m = hi;
        k = e;
        bool up = (lo >> 63) && ((lo << 1) || sticky || (m & 1));
        if (up && ++m == 0) {
            m = std::uint64_t(1) << 63;
            k++;
        }
    } else if (d >= 65) {
        m = 0;
        k = lsb_min;
    } else {
        // The bits below 2^lsb_min: the round bit and the rest.
        bool round, rest;
        if (d == 64) {
            m = 0;
            round = hi >> 63;
            rest = (hi << 1) || lo || sticky;
        } else {
            m = hi >> d;
            round = (hi >> (d - 1)) & 1;
            rest = (d > 1 && (hi << (65 - d))) || lo || sticky;
        }
        if (round && (rest || (m & 1)))
            m++;
        k = lsb_min;
    }
    ext_bits b;
    b.significand = m;
    std::uint16_t sign = negative ? 0x8000 : 0;
    if (m >> 63) {
        std::int64_t biased = k + 63 + 16383;
        if (biased >= 0x7fff)
            fp_fault(fp_kind::overflow);
        b.sign_exponent = static_cast<std::uint16_t>(sign | biased);
    } else {
        b.sign_exponent = sign;  // subnormal or zero
    }
    return from_bits(b);
}

} // namespace

ext pown_ext(ext r, std::int32_t n)
{
    if (n > 1024 || n < -1024)
        fp_fault(fp_kind::domain);
    ext_bits x = bits(r);
    bool odd = n & 1;
    bool negative = x.sign() && odd;
    std::uint16_t sign = negative ? 0x8000 : 0;
    if (n == 0) {
        return ext(std::int16_t(1));
    }
    unsigned E = x.exponent();
    std::uint64_t m = x.significand;
    if (E == 0x7fff) {
        if (m << 1) {  // a NaN: itself, quieted
            x.significand |= std::uint64_t(1) << 62;
            return from_bits(x);
        }
        ext_bits out;  // an infinity: itself to n > 0, zero to n < 0
        out.significand = n > 0 ? std::uint64_t(1) << 63 : 0;
        out.sign_exponent = static_cast<std::uint16_t>(sign | (n > 0 ? 0x7fff : 0));
        return from_bits(out);
    }
    if (m == 0) {
        if (n < 0)
            fp_fault(fp_kind::divide);
        ext_bits out;
        out.significand = 0;
        out.sign_exponent = sign;
        return from_bits(out);
    }
    // r = m 2^e with m odd.
    std::int64_t e = (E == 0 ? 1 : std::int64_t(E)) - 16383 - 63;
    while (!(m & 1)) {
        m >>= 1;
        e++;
    }
    std::uint32_t k = static_cast<std::uint32_t>(n < 0 ? -n : n);
    std::int64_t ek = n < 0 ? -e * std::int64_t(k) : e * std::int64_t(k);  // the power of two's exponent
    // P = m^k by squaring, from the top bit of k.
    // On the stack, 24 KiB: as thread-local storage they were a block that
    // every thread of every program linking this, and the first before
    // main, had cleared at its start whether it took a power or not.
    number a, b, base;
    base.d[0] = static_cast<std::uint32_t>(m);
    base.d[1] = static_cast<std::uint32_t>(m >> 32);
    base.n = base.d[1] ? 2 : 1;
    number* p = &a;
    number* t = &b;
    p->d[0] = 1;
    p->n = 1;
    int top = 31;
    while (!((k >> top) & 1))
        top--;
    for (int i = top; i >= 0; i--) {
        mul(*p, *p, *t);
        std::swap(p, t);
        if ((k >> i) & 1) {
            mul(*p, base, *t);
            std::swap(p, t);
        }
    }
    int L = bit_length(*p);
    if (n > 0 || L == 1) {
        // P 2^ek (P = 1 when m = 1): the top 128 bits and the rest.
        std::uint64_t hi = 0, lo = 0;
        for (int i = 0; i < 64; i++)
            hi = hi << 1 | (bit(*p, L - 1 - i) ? 1 : 0);
        for (int i = 64; i < 128; i++)
            lo = lo << 1 | (bit(*p, L - 1 - i) ? 1 : 0);
        bool sticky = false;
        for (int i = 0; i < L - 128 && !sticky; i++)
            sticky = bit(*p, i);
        return round_ext(negative, hi, lo, sticky, ek + L - 64);
    }
    // 2^ek / P: the 66 quotient bits of 2^(L+65) / P by long division, the
    // remainder R kept below P (after the first L steps R = 2^(L-1) < P).
    number& R = *t;
    for (int i = 0; i < p->n; i++)
        R.d[i] = 0;
    R.n = p->n;
    R.d[(L - 1) / 32] = std::uint32_t(1) << ((L - 1) % 32);
    std::uint64_t hi = 0, lo = 0;
    for (int step = 0; step < 66; step++) {
        // R = 2R (the dividend's remaining bits are zeros); R < 2P fits in
        // one more limb.
        std::uint32_t carry = 0;
        for (int i = 0; i < R.n; i++) {
            std::uint32_t v = R.d[i];
            R.d[i] = v << 1 | carry;
            carry = v >> 31;
        }
        if (carry)
            R.d[R.n++] = carry;
        // R >= P ?
        bool ge = R.n > p->n;
        if (R.n == p->n) {
            ge = true;
            for (int i = R.n - 1; i >= 0; i--)
                if (R.d[i] != p->d[i]) {
                    ge = R.d[i] > p->d[i];
                    break;
                }
        }
        if (ge) {
            std::int64_t borrow = 0;
            for (int i = 0; i < R.n; i++) {
                std::int64_t v = std::int64_t(R.d[i]) - (i < p->n ? p->d[i] : 0) - borrow;
                borrow = v < 0;
                R.d[i] = static_cast<std::uint32_t>(v + (borrow << 32));
            }
            while (R.n > 1 && R.d[R.n - 1] == 0)
                R.n--;
        }
        if (step < 64)
            hi = hi << 1 | (ge ? 1 : 0);
        else
            lo = lo << 1 | (ge ? 1 : 0);
    }
    // The quotient is (hi 2^2 + lo) with hi's top bit set; lo's two bits go
    // to the top of the next word.  The remainder is nonzero: sticky.
    lo <<= 62;
    return round_ext(negative, hi, lo, true, ek - (L + 65) + 2);
}
