// Unsigned fixed point of N 64-bit words for the slow paths of the sine and
// the other functions: w[N-1] the integer part, w[N-2] .. w[0] the
// fraction, the least significant word first.  Sums and differences are
// exact (modulo 2^(64 N)); products and quotients are truncated, each less
// than one unit of w[0] short.
#pragma once

#include <cstdint>

#include "real/w128.h"

namespace fixed {

using std::uint64_t;

template <int N>
struct fx {
    uint64_t w[N];
};

template <int N>
fx<N> of_int(uint64_t v)
{
    fx<N> r{};
    r.w[N - 1] = v;
    return r;
}

template <int N>
bool is_zero(const fx<N>& a)
{
    for (int i = 0; i < N; i++)
        if (a.w[i])
            return false;
    return true;
}

template <int N>
bool less(const fx<N>& a, const fx<N>& b)
{
    for (int i = N - 1; i >= 0; i--)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i];
    return false;
}

template <int N>
fx<N> add(fx<N> a, const fx<N>& b)
{
    uint64_t carry = 0;
    for (int i = 0; i < N; i++) {
        uint64_t s = a.w[i] + carry;
        uint64_t c = s < carry;
        a.w[i] = s + b.w[i];
        carry = c | (a.w[i] < s);
    }
    return a;
}

// a - b for b <= a.
template <int N>
fx<N> sub(fx<N> a, const fx<N>& b)
{
    uint64_t borrow = 0;
    for (int i = 0; i < N; i++) {
        uint64_t d = a.w[i] - borrow;
        uint64_t c = a.w[i] < borrow;
        borrow = c | (d < b.w[i]);
        a.w[i] = d - b.w[i];
    }
    return a;
}

// The product truncated to the fraction, less than one unit short; its
// integer part must fit one word.
template <int N>
fx<N> mul(const fx<N>& a, const fx<N>& b)
{
    uint64_t p[2 * N] = {};
    for (int i = 0; i < N; i++) {
        uint64_t carry = 0;
        for (int k = 0; k < N; k++) {
            w128::u128 t = w128::add(w128::add(w128::mul(a.w[i], b.w[k]), w128::u128{0, p[i + k]}),
                                     w128::u128{0, carry});
            p[i + k] = t.lo;
            carry = t.hi;
        }
        p[i + N] = carry;
    }
    fx<N> r;
    for (int i = 0; i < N; i++)
        r.w[i] = p[i + N - 1];
    return r;
}

// a d for a word d, exact; the integer part must fit one word.
template <int N>
fx<N> mul_word(fx<N> a, uint64_t d)
{
    uint64_t carry = 0;
    for (int i = 0; i < N; i++) {
        w128::u128 t = w128::add(w128::mul(a.w[i], d), w128::u128{0, carry});
        a.w[i] = t.lo;
        carry = t.hi;
    }
    return a;
}

// a / d truncated: less than one unit short.
template <int N>
fx<N> div_word(fx<N> a, uint64_t d)
{
    uint64_t rem = 0;
    for (int i = N - 1; i >= 0; i--)
        a.w[i] = w128::div(w128::u128{rem, a.w[i]}, d, rem);
    return a;
}

// a 2^-s, truncated.
template <int N>
fx<N> shr(const fx<N>& a, int s)
{
    fx<N> r{};
    int ws = s >> 6, b = s & 63;
    for (int i = 0; i + ws < N; i++) {
        uint64_t lo = a.w[i + ws], hi = i + ws + 1 < N ? a.w[i + ws + 1] : 0;
        r.w[i] = b ? (lo >> b) | (hi << (64 - b)) : lo;
    }
    return r;
}

// Bit i (0 the least significant) of a as an integer.
template <int N>
bool bit(const fx<N>& a, int i)
{
    return i >= 0 && i < 64 * N && ((a.w[i >> 6] >> (i & 63)) & 1);
}

// a 2^s for a value whose integer part stays within one word, exact.
template <int N>
fx<N> shl(const fx<N>& a, int s)
{
    fx<N> r{};
    int ws = s >> 6, b = s & 63;
    for (int i = N - 1; i - ws >= 0; i--) {
        uint64_t hi = a.w[i - ws], lo = i - ws - 1 >= 0 ? a.w[i - ws - 1] : 0;
        r.w[i] = b ? (hi << b) | (lo >> (64 - b)) : hi;
    }
    return r;
}

} // namespace fixed
