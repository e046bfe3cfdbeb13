// The machinery that sin_ext, cos_ext and tan_ext share: the argument's
// reduction modulo pi/2 (quick and slow), the sine and cosine of the reduced
// argument, the rounding tests and the fixed-point arithmetic of the slow
// path.  The error bounds are derived beside each step; sin_ext.cpp and
// tan_ext.cpp sum them into their allowances.  Internal to real/sine/.
#pragma once

#include <cstdint>

#include "real/ext_bits.h"
#include "real/fixed.h"
#include "real/w128.h"
#include "sin_tables.h"

namespace trig {

using std::uint64_t;
using w128::u128;
namespace tb = sine_tables;

constexpr uint64_t top_bit = uint64_t(1) << 63;

// A double taken apart: |u| = m 2^e, m < 2^53.
struct parts {
    bool neg;
    uint64_t m;
    int e;
    bool below_pio4;  // |u| < pi/4
};

inline parts take_apart(uint64_t b)
{
    int biased = static_cast<int>((b >> 52) & 0x7ff);
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    // 0x3fe921fb54442d18 is the double just below pi/4.
    return parts{(b >> 63) != 0, biased ? f | (uint64_t(1) << 52) : f, (biased ? biased : 1) - 1075,
                 (b & ~top_bit) <= 0x3fe921fb54442d18u};
}

// The significand rounded to 64 bits and the unbiased exponent of a value.
struct rounded {
    uint64_t sig;
    int exp;
};

inline bool operator==(rounded x, rounded y) { return x.sig == y.sig && x.exp == y.exp; }

inline ext_bits pack(bool neg, rounded r)
{
    return ext_bits{r.sig, static_cast<std::uint16_t>((neg ? 0x8000 : 0) | (r.exp + 16383))};
}

// y 2^k for y > 0, rounded to nearest, ties to even.
inline rounded round_u128(u128 y, int k)
{
    int n = w128::clz(y);
    u128 v = w128::shl(y, n);
    rounded r{v.hi, k + 127 - n};
    if (v.lo > top_bit || (v.lo == top_bit && (r.sig & 1))) {
        if (++r.sig == 0) {
            r.sig = top_bit;
            r.exp++;
        }
    }
    return r;
}

// The rounding test: the true value lies in [y - err, y + err] (times 2^k)
// and rounding is monotonic, so equal roundings of the two ends are the
// rounding of the true value.
inline bool decide_by_ends(u128 y, u128 err, int k, rounded& r)
{
    u128 lo = w128::sub(y, err), hi = w128::add(y, err);
    if (!(err < y) || hi < y)
        return false;
    r = round_u128(lo, k);
    return r == round_u128(hi, k);
}

// The same for err = 2^elog, mostly settled at once: when the bits below
// the significand lie farther than err from the midpoint and from either
// end, the significand stays, and so does the binade.
inline bool decide(u128 y, int k, int elog, rounded& r)
{
    int n = y.hi ? w128::clz64(y.hi) : 64;
    if (elog + n < 62) {
        uint64_t hi = n ? (y.hi << n) | (y.lo >> (64 - n)) : y.hi, lo = y.lo << n;
        uint64_t e = uint64_t(1) << (elog + n), w = lo & (top_bit - 1);
        if (w - e - 1 < top_bit - 2 * e - 1) {
            r = rounded{hi + (lo >> 63), k + 127 - n};
            if (r.sig == 0)
                r = rounded{top_bit, r.exp + 1};
            return true;
        }
    }
    return decide_by_ends(y, w128::shl(u128{0, 1}, elog), k, r);
}

// a b 2^-128, truncated: short of the exact value by less than 3 units.
inline u128 mulhi(u128 a, u128 b)
{
    u128 p = w128::mul(a.hi, b.hi);
    u128 c = w128::add(u128{0, w128::mulhi(a.hi, b.lo)}, u128{0, w128::mulhi(a.lo, b.hi)});
    return w128::add(p, c);
}

inline uint64_t mulhi(uint64_t a, uint64_t b) { return w128::mulhi(a, b); }

// Word i of the bits of 2/pi from bit position p of the table on.
inline uint64_t two_over_pi_word(int p, int i)
{
    int w = (p >> 6) + i, s = p & 63;
    uint64_t a = tb::two_over_pi[w];
    return s ? (a << s) | (tb::two_over_pi[w + 1] >> (64 - s)) : a;
}

// The remainder of |u| 2/pi modulo 4, from W words of 2/pi: the low W
// words of m times the window of 2/pi that starts at bit e - 1 (the earlier
// bits make multiples of 4).  The top two bits are the quadrant, the rest
// the fraction, short of the exact by less than m 2^(2 - 64 W) < 2^(55 - 64 W).
template <int W>
void reduce(uint64_t m, int e, uint64_t (&out)[W])
{
    int p = e - 1 + 127;  // bit 1 of 2/pi is bit 128 of the table, after two zero words
    uint64_t carry = 0;
    for (int i = W - 1; i >= 0; i--) {
        u128 t = w128::add(w128::mul(m, two_over_pi_word(p, i)), u128{0, carry});
        out[i] = t.lo;
        carry = t.hi;
    }
}

// The quadrant, and the fraction folded into [-1/2, 1/2): the magnitude in
// place of the fraction and the sign returned.
template <int W>
bool fold(uint64_t (&f)[W], unsigned& q)
{
    q = static_cast<unsigned>(f[0] >> 62);
    f[0] &= ~(uint64_t(3) << 62);
    uint64_t half = (f[0] >> 61) & 1, mask = 0 - half;
    q = (q + static_cast<unsigned>(half)) & 3;
    // Negated when above 1/2, without a branch: (f ^ mask) - mask.
    uint64_t carry = half;
    for (int i = W - 1; i >= 0; i--) {
        uint64_t v = (f[i] ^ mask) + carry;
        carry = v < carry;
        f[i] = v;
    }
    f[0] &= ~(uint64_t(3) << 62);
    return half;
}

// Leading zero bits of a W-word number; 64 W when it is zero.
template <int W>
int leading_zeros(const uint64_t (&f)[W])
{
    for (int i = 0; i < W; i++)
        if (f[i])
            return 64 * i + w128::clz64(f[i]);
    return 64 * W;
}

// Bits [p, p + 64) of the W-word number f shifted left by s, counted from
// the top (bit 0 is the most significant of f << s).
template <int W>
uint64_t word_at(const uint64_t (&f)[W], int s, int i)
{
    int p = s + 64 * i, w = p >> 6, b = p & 63;
    uint64_t a = w < W ? f[w] : 0, c = w + 1 < W ? f[w + 1] : 0;
    return b ? (a << b) | (c >> (64 - b)) : a;
}

// The slow path's fixed point (real/fixed.h).
using fixed::add;
using fixed::bit;
using fixed::fx;
using fixed::is_zero;
using fixed::less;
using fixed::mul;
using fixed::sub;

// y 2^k for y > 0 as an integer, rounded to nearest, ties to even.
template <int N>
rounded round_fx(const fx<N>& y, int k)
{
    int top = N - 1;
    while (!y.w[top])
        top--;
    int msb = 64 * top + 63 - w128::clz64(y.w[top]);
    uint64_t sig = 0;
    for (int i = 0; i < 64; i++)
        sig = (sig << 1) | bit(y, msb - i);
    bool half = bit(y, msb - 64), sticky = false;
    for (int i = msb - 65; i >= 0 && !sticky; i--)
        sticky = bit(y, i);
    rounded r{sig, k + msb};
    if (half && (sticky || (sig & 1)) && ++r.sig == 0) {
        r.sig = top_bit;
        r.exp++;
    }
    return r;
}

// The quick reduction: r 2^128 truncated, 0 <= r <= pi/4 + 2^-54, with
// |u| = (q + 4 n) pi/2 + r, or - r when r_neg; errors in units of 2^-128.
struct quick_reduced {
    u128 rf;
    unsigned q;
    bool r_neg;
};

inline quick_reduced reduce_quick(const parts& x)
{
    quick_reduced a{{0, 0}, 0, false};
    if (x.below_pio4) {
        // r = |u|, exact.
        a.rf = w128::shl(u128{0, x.m}, x.e + 128);
    } else if (x.e < 5 - 52) {
        // |u| < 2^5: r = |u| - q pi/2 at 2^-122, q <= 20 the nearest integer
        // to |u| 2/pi from the top words, or one off it where |u| 2/pi lies
        // within 2^-56 of a half, so that |r| <= pi/4 + 2^-54.  |u| 2^122 is
        // exact and pi/2 2^122 truncated (short by less than one unit of
        // 2^-122), so r is within 20 units of 2^-122: under 2^11 units once
        // shifted by 6.
        u128 U = w128::shl(u128{0, x.m}, x.e + 122);
        unsigned q = static_cast<unsigned>((w128::mulhi(U.hi, tb::two_over_pi[2]) + (uint64_t(1) << 57)) >> 58);
        u128 P{tb::pio4[0] >> 5, (tb::pio4[0] << 59) | (tb::pio4[1] >> 5)};  // pi/2 2^122
        u128 d = w128::sub(U, w128::add(w128::mul(q, P.lo), u128{q * P.hi, 0}));
        uint64_t d_sign = 0 - (d.hi >> 63);
        d = w128::sub(u128{d.hi ^ d_sign, d.lo ^ d_sign}, u128{d_sign, d_sign});
        a.r_neg = d_sign != 0;
        a.q = q & 3;
        a.rf = w128::shl(d, 6);
    } else {
        // W = 3: 2 |phi| 2^128 (the fraction's top bits, short by less than
        // 2^-137 + 2^-129) times pi/4 truncated to 128 bits, the product
        // truncated: within 5 units.
        uint64_t f[3];
        reduce(x.m, x.e, f);
        a.r_neg = fold(f, a.q);
        // 2 |fraction| 2^128 = f >> 61, times pi/4.
        u128 phi2{(f[0] << 3) | (f[1] >> 61), (f[1] << 3) | (f[2] >> 61)};
        a.rf = mulhi(phi2, u128{tb::pio4[0], tb::pio4[1]});
    }
    return a;
}

// r relative to itself, for r < 2^-9 + 2^-54: r = R 2^k with R
// normalised.  Below pi/4 R is exact; above, from W = 4 (the fraction short
// by 2^-201, relative 2^-136 when |phi| >= 2^-65, else false: the slow
// path decides), its top 128 bits, pi/4 and the product truncated: relative
// 2^-124.  q and r_neg by the longer window.
struct small_reduced {
    u128 R;
    int k;
    unsigned q;
    bool r_neg;
};

inline bool reduce_small(const parts& x, small_reduced& a)
{
    a.q = 0;
    a.r_neg = false;
    if (x.below_pio4) {
        int c = w128::clz64(x.m);
        a.R = u128{x.m << c, 0};
        a.k = x.e - c - 64;
        return true;
    }
    uint64_t f[4];
    reduce(x.m, x.e, f);
    a.r_neg = fold(f, a.q);
    int s = leading_zeros(f);
    if (s > 66)
        return false;
    u128 phi{word_at(f, s, 0), word_at(f, s, 1)};  // |fraction| = phi 2^(-126 - s)
    u128 p = mulhi(phi, u128{tb::pio4[0], tb::pio4[1]});
    int n = w128::clz(p);
    a.R = w128::shl(p, n);
    a.k = -125 - s - n;
    return true;
}

// r split at the nearest j/256 (j <= 201, within the table): t = r - j/256,
// |t| <= 2^-9, with r's error, its magnitude in t and its sign in t_sign
// (all ones when negative).  t2 = t^2 2^128 (3 units short); h = t^2 2^81
// and h4 = t^4 2^98 are kept in one word each, so t^4 is within 2^-97.9.
struct split_r {
    unsigned j;
    u128 t;
    uint64_t t_sign;
    u128 t2;
    uint64_t h, h4;
};

// j, t and its sign alone (t2, h and h4 zero): what sin_or_cos_limbs takes.
inline split_r split_t(u128 rf)
{
    split_r p{};
    p.j = static_cast<unsigned>((rf.hi + (uint64_t(1) << 55)) >> 56);
    u128 t = w128::sub(rf, u128{uint64_t(p.j) << 56, 0});
    p.t_sign = 0 - (t.hi >> 63);
    p.t = w128::sub(u128{t.hi ^ p.t_sign, t.lo ^ p.t_sign}, u128{p.t_sign, p.t_sign});
    return p;
}

inline split_r split(u128 rf)
{
    split_r p = split_t(rf);
    p.t2 = mulhi(p.t, p.t);
    p.h = w128::shl(p.t2, 17).hi;
    p.h4 = mulhi(p.h, p.h);
    return p;
}

// sin r for j = 0, relative to r = R 2^k: the result is Y 2^k, Y below 2^128.
// sin r = r (1 - G), G = t^2/3! - t^4 L with t = r, L = (1/5! - t^2/7! +
// t^4/9!) 2^70 (within 2^-68.4).  Omitted t^10/11! < 2^-115; t^2/6 within 4
// units, t^4 L within 2^-103.5, so G within 2^-103.4 (t's own error of 5
// units moves G by t/3 of it, nothing).  With R's relative 2^-124 and the
// truncated product (2^-125) Y's relative error is below 2^-103.3, under
// 2^24.7 units of its 128-bit significand.
inline u128 sin_small(u128 R, const split_r& p)
{
    uint64_t L = tb::l5 - (mulhi(p.h, tb::l7 - (mulhi(p.h, tb::l9) >> 17)) >> 17);
    u128 G = w128::sub(mulhi(p.t2, u128{tb::sixth_hi, tb::sixth_lo}), w128::shl(u128{0, mulhi(p.h4, L)}, 24));
    return w128::sub(R, mulhi(R, G));
}

// sin r, or cos r, times 2^127: within 2^-89 (2^38 units) of the exact,
// r's 2^11 units below 2^5 included.
inline u128 sin_or_cos(const split_r& p, bool cosine)
{
    // K = (1/4! - t^2/6! + t^4/8!) 2^68, A = (1/3! - t^2/5! + t^4/7!)
    // 2^66, each within 2 units of its scale.
    uint64_t K = tb::k4 - (mulhi(p.h, tb::k6 - (mulhi(p.h, tb::k8) >> 17)) >> 17);
    uint64_t A = tb::a3 - (mulhi(p.h, tb::a5 - (mulhi(p.h, tb::a7) >> 17)) >> 17);
    // t^3 2^89 from h and t 2^72, within 2^-88 (t's truncation times
    // t^2, h's times t, the product's); t^3 A 2^91; t^4 K 2^102.
    uint64_t t3A = mulhi(mulhi(p.h, w128::shl(p.t, 8).hi), A);
    uint64_t t4K = mulhi(p.h4, K);
    // sin(c + t) = S - S t^2/2 + S t^4 K + C t - C t^3 A, cos(c + t) alike
    // with S and C exchanged and t negated; S = sin c, C = cos c at 2^127
    // (within 2^-128).  The small terms take the top word of S and C.
    // Omitted: t^9/9! < 2^-99.5 and t^10/10! < 2^-111.8.  S t^2/2 and
    // C t are within 3 units of 2^-127 each, and r's 5 units; C t^3 A
    // within 2^-90.6 (t^3) + 2^-92 (A) + 2^-91 (the word t^3 A 2^91) +
    // 2^-63 of its 2^-29.6 (the top word of C) < 2^-89.3; S t^4 K within
    // 2^-102.5 + 2^-101 + 2^-102.  In all below 2^-89 (r's 2^11 units
    // below 2^5 add 2^-117).
    const uint64_t* row = tb::sin_cos[p.j];
    int o = cosine ? 2 : 0;
    u128 S{row[o], row[o + 1]}, C{row[2 - o], row[3 - o]};
    u128 Y = w128::add(w128::sub(S, w128::shr(mulhi(S, p.t2), 1)), w128::shr(w128::mul(S.hi, t4K), 38));
    u128 Ct = w128::sub(mulhi(C, p.t), w128::shr(w128::mul(C.hi, t3A), 27));
    uint64_t minus = p.t_sign ^ (0 - uint64_t(cosine));  // C sin t is subtracted
    return w128::add(Y, w128::sub(u128{Ct.hi ^ minus, Ct.lo ^ minus}, u128{minus, minus}));
}

// The table's step again for targets without a 64 x 64 -> 128-bit product
// (WebAssembly, the 32-bit targets), where each of sin_or_cos's takes four
// 32 x 32-bit ones: the same series, summed as
//   S cos t + C sin t = S - S (t^2/2 - t^4 K) + C (t - t^3 A)
// so that S and C each meet one product, formed from 32-bit limbs
// (mulhi_limbs, six multiplications where mulhi takes twelve), and the
// innermost products of K and A from 32-bit halves (one multiplication
// each: their error is multiplied by t^2 before it counts).

// a b 2^-128 from the top three 32-bit limbs of each: the six products of
// limbs whose weight is at least one unit, summed exactly.  With a =
// a1 2^96 + a2 2^64 + a3 2^32 + a4 (b alike), a1 <= 2^31 and b1 < 2^24
// (a.hi <= 2^63, b.hi < 2^56), the products left out are those of weight
// 2^-32 and below: a1 b4 + a2 b3 + a3 b2 + a4 b1 < 2^63 + 2^64 + 2^64 +
// 2^56 of them, and below 3 units for the rest, so the result is short by
// less than 2^31 + 2^33 + 2^24 + 3 < 2^33.33 units.  No sum below
// overflows: a1 b2 + a2 b1 and a1 b3 + a3 b1 are each below 2^63 + 2^56.
inline u128 mulhi_limbs(u128 a, u128 b)
{
    const uint64_t m = 0xffffffffu;
    uint64_t a1 = a.hi >> 32, a2 = a.hi & m, a3 = a.lo >> 32;
    uint64_t b1 = b.hi >> 32, b2 = b.hi & m, b3 = b.lo >> 32;
    uint64_t mid = a1 * b2 + a2 * b1;
    uint64_t s = a1 * b3 + a3 * b1, lo = s + a2 * b2;
    return w128::add(u128{a1 * b1 + (mid >> 32) + (lo < s), lo}, u128{0, mid << 32});
}

// t^2 2^-128 the same way for t.hi < 2^56, the two middle products each
// taken once and doubled (four multiplications): short by less than
// 2 t1 t4 + 2 t2 t3 < 2^56 + 2^65 of weight 2^-32, and 3 units, below
// 2^33.01 units.
inline u128 square_limbs(u128 t)
{
    const uint64_t m = 0xffffffffu;
    uint64_t t1 = t.hi >> 32, t2 = t.hi & m, t3 = t.lo >> 32;
    uint64_t mid = 2 * (t1 * t2);            // below 2^56
    uint64_t s = 2 * (t1 * t3), lo = s + t2 * t2;  // s below 2^56
    return w128::add(u128{t1 * t1 + (mid >> 32) + (lo < s), lo}, u128{0, mid << 32});
}

// sin r, or cos r, times 2^127 as sin_or_cos gives it, from p.j, p.t and
// p.t_sign alone (split_t): within 2^-89.3 (2^37.7 units of 2^-127) of
// the exact, r's 2^11 units below 2^5 included.  Errors in units of the
// scale named, all the truncations short; T = t 2^128 <= 2^119, so t's
// top limb is at most 2^23, and t^2 2^81, t 2^72 are at most 2^63.
//   Q = t^2 2^128 (square_limbs), short by < 2^33.01; h = Q 2^-47 =
// t^2 2^81, short by < 1 + 2^-14 = 1.0001; hh = h 2^-32.
//   K = (1/4! - t^2/6! + t^4/8!) 2^68 and A = (1/3! - t^2/5! + t^4/7!)
// 2^66, each within 1.51 units: the last term hh (k8 2^-21) 2^-28 (A:
// hh (a7 2^-22) 2^-27) is short by less than (2^32 + 1.0001) k8 2^-81 +
// t^2 2^21 + 1 < 23 units (44 for A), which the next product multiplies by
// t^2 <= 2^-18; that product h X 2^-81 is short by less than 1 + 1.0001
// X 2^-81 < 1.0003, and k4, a3 are rounded to nearest (1/2).
//   t^3 2^89 = h t72 2^-64, short by < 1 + 1.0001/2 + 1/2 = 2.0001 (h's
// and t72's shortfalls times the other factor, at most 2^63 of 2^64);
// t^3 A 2^91 = t3 A 2^-64 within 1 + 2.0001 A 2^-64 + 1.51 t3 2^-64 <
// 1 + 1.3334 + 0.3775 < 2.72 (A <= 2^63.42, t3 <= 2^62).
//   t^4 2^98 = h^2 2^-64, short by < 2.0001; t^4 K 2^102 within 1 +
// 2.0001 K 2^-64 + 1.51 h4 2^-64 < 2.72, 2^27.45 units of 2^-128.
//   D = (t - t^3 A) 2^128 within 2.72 2^37 = 2^38.45 units, below 2^119
// (t^3 A <= t^3/6 is far below t); E = (t^2/2 - t^4 K) 2^128, within
// 2^32.003 + 1 + 2^27.45 < 2^32.06 (the halving of Q), below 2^109.
//   C D, S E (mulhi_limbs: S, C <= 2^127, D and E below 2^119) are each
// short by < 2^33.33 units of 2^-127; D's error, times C <= 1, adds
// 2^37.45 units, E's times S 2^31.06; omitted: t^9/9! < 2^-99.47 (2^27.53
// units) and t^10/10! < 2^-111.8; S and C rounded (1 unit); r's 2^11
// units of 2^-128 below 2^5 add 2^10.  In all below 2^37.64 units.
inline u128 sin_or_cos_limbs(const split_r& p, bool cosine)
{
    u128 Q = square_limbs(p.t);
    uint64_t h = (Q.hi << 17) | (Q.lo >> 47), hh = h >> 32;
    uint64_t K = tb::k4 - (mulhi(h, tb::k6 - ((hh * (tb::k8 >> 21)) >> 28)) >> 17);
    uint64_t A = tb::a3 - (mulhi(h, tb::a5 - ((hh * (tb::a7 >> 22)) >> 27)) >> 17);
    uint64_t t3A = mulhi(mulhi(h, w128::shl(p.t, 8).hi), A);
    uint64_t t4K = mulhi(mulhi(h, h), K);
    u128 D = w128::sub(p.t, u128{t3A >> 27, t3A << 37});
    u128 E = w128::sub(w128::shr(Q, 1), u128{t4K >> 38, t4K << 26});
    const uint64_t* row = tb::sin_cos[p.j];
    int o = cosine ? 2 : 0;
    u128 S{row[o], row[o + 1]}, C{row[2 - o], row[3 - o]};
    u128 Y = w128::sub(S, mulhi_limbs(S, E)), CD = mulhi_limbs(C, D);
    uint64_t minus = p.t_sign ^ (0 - uint64_t(cosine));  // C sin t is subtracted
    return w128::add(Y, w128::sub(u128{CD.hi ^ minus, CD.lo ^ minus}, u128{minus, minus}));
}

// The 32-bit inner products need the coefficients' top bits in one word.
static_assert((tb::k8 >> 21) < (uint64_t(1) << 32) && (tb::a7 >> 22) < (uint64_t(1) << 32),
              "k8 and a7 as 32-bit halves");

// The slow reduction at w = N - 1 words of fraction (F = 64 w bits, a unit
// 2^-F), from W = 2 w words of 2/pi: r = Rm 2^-z, 1/2 <= Rm < 1 (Rm 2^F an
// integer), with a relative error below dr = 2^dr_log units: below pi/4 r
// is |u| itself; above, 8 units (the fraction, pi/4 and their product each
// truncated) plus the window's shortfall.  `trusted` when that error is
// small enough for a rounding test; `empty` when no bit of the fraction lies
// in the window, which no double comes near: r = 0 as far as this width
// sees.
template <int N>
struct slow_reduced {
    fx<N> Rm;
    int z;
    unsigned q;
    bool r_neg, trusted, empty;
    int dr_log;
};

template <int N>
slow_reduced<N> reduce_slow(const parts& x)
{
    constexpr int F = 64 * (N - 1);
    constexpr int W = 2 * (N - 1);
    slow_reduced<N> a{};
    a.trusted = true;
    a.dr_log = 3;
    if (x.below_pio4) {
        int c = w128::clz64(x.m);
        a.Rm.w[N - 2] = x.m << c;
        a.z = c - 64 - x.e;
        a.dr_log = 0;
        return a;
    }
    uint64_t f[W];
    reduce(x.m, x.e, f);
    a.r_neg = fold(f, a.q);
    int s = leading_zeros(f);
    if (s >= 64 * W) {
        a.empty = true;
        a.trusted = false;
        return a;
    }
    // The window's shortfall 2^(55 - 64 W) against |fraction| >= 2^(1 - s),
    // s its leading zeros: relative 2^window_log units.
    int window_log = 54 - 64 * W + s + F;
    a.trusted = window_log <= F - 80;
    if (window_log + 1 > a.dr_log)
        a.dr_log = window_log + 1;
    fx<N> phi{};
    for (int i = 0; i < N - 1; i++)
        phi.w[N - 2 - i] = word_at(f, s, i);
    fx<N> pio4{};
    for (int i = 0; i < N - 1; i++)
        pio4.w[N - 2 - i] = tb::pio4[i];
    a.Rm = mul(phi, pio4);  // r = Rm 2^(3 - s)
    a.z = s - 3;
    if (!(a.Rm.w[N - 2] >> 63)) {
        a.Rm = add(a.Rm, a.Rm);
        a.z++;
    }
    return a;
}

// sin r = Y 2^(-F - z) or cos r = Y 2^-F, r = Rm 2^-z, Y below 2^(F+1).
// sin r = r sum (-r^2)^k/(2k+1)! and cos r = sum (-r^2)^k/(2k)!: each term
// the last times r^2 over the next two integers, truncated twice (2
// units), with the error carried from the last divided by at least 2:
// under 3 units a term, 4 for the first omitted one, and 1 for r^2 and for
// the final product.  Y is within 4 terms + 64 units of the exact value
// for this r (terms counted in `terms`).
template <int N>
fx<N> sin_cos_series(const fx<N>& Rm, int z, bool cosine, int& terms)
{
    constexpr int F = 64 * (N - 1);
    fx<N> r2 = 2 * z >= F ? fx<N>{} : fixed::shr(mul(Rm, Rm), 2 * z);
    fx<N> sum = fixed::of_int<N>(1), term = sum;
    terms = 0;
    for (uint64_t n = cosine ? 1 : 2;; n += 2) {
        term = fixed::div_word(mul(term, r2), n * (n + 1));
        if (is_zero(term))
            break;
        sum = terms % 2 ? add(sum, term) : sub(sum, term);
        terms++;
    }
    return cosine ? sum : mul(Rm, sum);
}

} // namespace trig
