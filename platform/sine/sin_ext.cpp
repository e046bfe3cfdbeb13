// sin_ext: the sine of a double, correctly rounded to the extended format
// (64-bit significand, to nearest, ties to even), in integer arithmetic
// only, so that every platform and both backends give the same bits.
//
// Special arguments.  +-0 gives +-0.  An infinity gives the invalid result
// (sign 1, exponent 0x7fff, significand 0xC000000000000000) and a NaN itself
// widened and quieted, both without a fault: the callers' next comparison
// raises it.  The argument's bits are taken as an integer, never through
// a floating-point load (bits_of).  For 0 < |u| < 2^-32 the result is u:
// sin u lies below |u| by less than |u|^3/6 < 2^-66 |u|, less than half the
// gap below u (at least 2^-65 |u|, even at a power of two), and u has 53
// bits, so u is the nearest extended value.  The result is never an
// extended subnormal: u is at least 2^-1074, and elsewhere |sin u| > 2^-64
// (below).
//
// Reduction.  |u| = m 2^e with m < 2^53.  For |u| >= pi/4, |u| 2/pi modulo
// 4 from W words of 2/pi (reduce) gives the quadrant q and the fraction
// phi; a fraction above 1/2 is folded to phi - 1 and q + 1; then
// r = phi pi/2, |r| <= pi/4, and sin |u| is sin r, cos r, -sin r, -cos r
// for q = 0, 1, 2, 3.  A double comes no nearer a multiple of pi/2 than
// about 2^-61 (the classical continued-fraction search over every
// exponent), so |phi| > 2^-62 and |sin u| > 2^-64; the code does not rely
// on it: a fraction below 2^-64 goes to the slow path, and the slow path's
// own error bound grows with the fraction's leading zeros.  Below pi/4,
// r = |u| exactly; for pi/4 <= |u| < 2^5 the quick path takes
// r = |u| - q pi/2 directly.
//
// Quick path.  r = j/256 + t with |t| <= 2^-9, and the sine or cosine of r
// from the tabled sine and cosine at j/256 and short series in t; for a
// sine with j = 0, relative to r.  Its error is below 2^-89 (relative
// 2^-103.3 with j = 0); the rounding test allows 2^-88 (2^28 units of the
// 128-bit significand with j = 0).  Each step's share is derived beside it.
//
// Rounding test.  The true value lies in [Y - E, Y + E].  Rounding to
// nearest is monotonic, so when Y - E and Y + E round to the same extended
// value the true value rounds to it too, ties or not; when the bits of Y
// below its 64-bit significand lie farther than E from the midpoint and
// from both ends, Y - E and Y + E visibly share that rounding.  Otherwise
// the slow path decides (the quick path's margin of 2^-88 against a
// rounding unit of 2^-64 for most results, 2^-73 at the smallest, 2^-9,
// makes that rare).
//
// Slow path: the same reduction with 2 w words of 2/pi and fixed point of
// w words of fraction, w = 4, 8, 16 in turn (slow_step; the error of r and
// of the series, and the allowance that sums them, beside each step).  The
// sine of a nonzero double is transcendental, never an extended value or a
// midpoint, so some width decides it; the last width, 1024 bits, is taken
// as it comes: it would err only for a sine within 2^-1000 of a midpoint.
#include <cstdint>
#include <cstring>

#include "platform/double_bits.h"
#include "platform/real.h"
#include "platform/sine_path.h"
#include "platform/w128.h"
#include "sin_tables.h"

namespace {

using std::uint64_t;
using w128::u128;
namespace tb = sine_tables;

const uint64_t top_bit = uint64_t(1) << 63;

// A double taken apart: |u| = m 2^e, m < 2^53.
struct parts {
    bool neg;
    uint64_t m;
    int e;
    bool below_pio4;  // |u| < pi/4
};

parts take_apart(uint64_t b)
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

bool operator==(rounded x, rounded y) { return x.sig == y.sig && x.exp == y.exp; }

ext_bits pack(bool neg, rounded r)
{
    return ext_bits{r.sig, static_cast<std::uint16_t>((neg ? 0x8000 : 0) | (r.exp + 16383))};
}

// y 2^k for y > 0, rounded to nearest, ties to even.
rounded round_u128(u128 y, int k)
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
bool decide_by_ends(u128 y, u128 err, int k, rounded& r)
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

// The quick path, inline in sin_ext; errors in units of 2^-128 unless said.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool quick(uint64_t b, ext_bits& out, int widen)
{
    parts x = take_apart(b);
    // r 2^128 truncated, 0 <= r <= pi/4; sin |u| = +-sin r or +-cos r.
    u128 rf;
    unsigned q = 0;
    bool r_neg = false;
    if (x.below_pio4) {
        // r = |u|, exact.
        rf = w128::shl(u128{0, x.m}, x.e + 128);
    } else if (x.e < 5 - 52) {
        // |u| < 2^5: r = |u| - q pi/2 at 2^-122, q <= 20 the nearest integer
        // to |u| 2/pi from the top words, or one off it where |u| 2/pi lies
        // within 2^-56 of a half, so that |r| <= pi/4 + 2^-54.  |u| 2^122 is
        // exact and pi/2 2^122 truncated (short by less than one unit of
        // 2^-122), so r is within 20 units of 2^-122: under 2^11 units once
        // shifted by 6.
        u128 U = w128::shl(u128{0, x.m}, x.e + 122);
        q = static_cast<unsigned>((w128::mulhi(U.hi, tb::two_over_pi[2]) + (uint64_t(1) << 57)) >> 58);
        u128 P{tb::pio4[0] >> 5, (tb::pio4[0] << 59) | (tb::pio4[1] >> 5)};  // pi/2 2^122
        u128 d = w128::sub(U, w128::add(w128::mul(q, P.lo), u128{q * P.hi, 0}));
        uint64_t d_sign = 0 - (d.hi >> 63);
        d = w128::sub(u128{d.hi ^ d_sign, d.lo ^ d_sign}, u128{d_sign, d_sign});
        r_neg = d_sign != 0;
        q &= 3;
        rf = w128::shl(d, 6);
    } else {
        // W = 3: 2 |phi| 2^128 (the fraction's top bits, short by less than
        // 2^-137 + 2^-129) times pi/4 truncated to 128 bits, the product
        // truncated: within 5 units.
        uint64_t f[3];
        reduce(x.m, x.e, f);
        r_neg = fold(f, q);
        // 2 |fraction| 2^128 = f >> 61, times pi/4.
        u128 phi2{(f[0] << 3) | (f[1] >> 61), (f[1] << 3) | (f[2] >> 61)};
        rf = mulhi(phi2, u128{tb::pio4[0], tb::pio4[1]});
    }
    bool cosine = q & 1;
    bool neg = x.neg ^ (q >= 2) ^ (r_neg && !cosine);

    // The nearest j/256 (j <= 201, within the table); t = r - j/256,
    // |t| <= 2^-9, with r's error.
    unsigned j = static_cast<unsigned>((rf.hi + (uint64_t(1) << 55)) >> 56);
    u128 t = w128::sub(rf, u128{uint64_t(j) << 56, 0});
    uint64_t t_sign = 0 - (t.hi >> 63);  // all ones when t < 0: then t = -t
    t = w128::sub(u128{t.hi ^ t_sign, t.lo ^ t_sign}, u128{t_sign, t_sign});

    // t2 = t^2 2^128 (3 units short); h = t^2 2^81 and h4 = t^4 2^98 are
    // kept in one word each, so t^4 is within 2^-97.9.
    u128 t2 = mulhi(t, t);
    uint64_t h = w128::shl(t2, 17).hi;
    uint64_t h4 = mulhi(h, h);

    rounded r;
    if (!cosine && j == 0) {
        // r = R 2^k with R normalised, for a result relative to r.  Below
        // pi/4 R is exact; above, from W = 4 (the fraction short by 2^-201,
        // relative 2^-136 when |phi| >= 2^-65, else the slow path), its top
        // 128 bits, pi/4 and the product truncated: relative 2^-124.
        u128 R;
        int k;
        if (x.below_pio4) {
            int c = w128::clz64(x.m);
            R = u128{x.m << c, 0};
            k = x.e - c - 64;
        } else {
            uint64_t f[4];
            reduce(x.m, x.e, f);
            bool r4_neg = fold(f, q);
            neg = x.neg ^ (q >= 2) ^ r4_neg;  // the sign of r by the longer window
            int s = leading_zeros(f);
            if (s > 66)
                return false;
            u128 phi{word_at(f, s, 0), word_at(f, s, 1)};  // |fraction| = phi 2^(-126 - s)
            u128 p = mulhi(phi, u128{tb::pio4[0], tb::pio4[1]});
            int n = w128::clz(p);
            R = w128::shl(p, n);
            k = -125 - s - n;
        }
        // sin r = r (1 - G), G = t^2/3! - t^4 L with t = r, L = (1/5! -
        // t^2/7! + t^4/9!) 2^70 (within 2^-68.4).  Omitted t^10/11! < 2^-115;
        // t^2/6 within 4 units, t^4 L within 2^-103.5, so G within 2^-103.4
        // (t's own error of 5 units moves G by t/3 of it, nothing).  With
        // R's relative 2^-124 and the truncated product (2^-125) Y's
        // relative error is below 2^-103.3, under 2^24.7 units of its 128-bit
        // significand: the test allows 2^28.
        uint64_t L = tb::l5 - (mulhi(h, tb::l7 - (mulhi(h, tb::l9) >> 17)) >> 17);
        u128 G = w128::sub(mulhi(t2, u128{tb::sixth_hi, tb::sixth_lo}),
                           w128::shl(u128{0, mulhi(h4, L)}, 24));
        u128 Y = w128::sub(R, mulhi(R, G));
        if (!decide(Y, k, 28 + widen, r))
            return false;
    } else {
        // K = (1/4! - t^2/6! + t^4/8!) 2^68, A = (1/3! - t^2/5! + t^4/7!)
        // 2^66, each within 2 units of its scale.
        uint64_t K = tb::k4 - (mulhi(h, tb::k6 - (mulhi(h, tb::k8) >> 17)) >> 17);
        uint64_t A = tb::a3 - (mulhi(h, tb::a5 - (mulhi(h, tb::a7) >> 17)) >> 17);
        // t^3 2^89 from h and t 2^72, within 2^-88 (t's truncation times
        // t^2, h's times t, the product's); t^3 A 2^91; t^4 K 2^102.
        uint64_t t3A = mulhi(mulhi(h, w128::shl(t, 8).hi), A);
        uint64_t t4K = mulhi(h4, K);
        // sin(c + t) = S - S t^2/2 + S t^4 K + C t - C t^3 A, cos(c + t) alike
        // with S and C exchanged and t negated; S = sin c, C = cos c at 2^127
        // (within 2^-128).  The small terms take the top word of S and C.
        // Omitted: t^9/9! < 2^-99.5 and t^10/10! < 2^-111.8.  S t^2/2 and
        // C t are within 3 units of 2^-127 each, and r's 5 units; C t^3 A
        // within 2^-90.6 (t^3) + 2^-92 (A) + 2^-91 (the word t^3 A 2^91) +
        // 2^-63 of its 2^-29.6 (the top word of C) < 2^-89.3; S t^4 K within
        // 2^-102.5 + 2^-101 + 2^-102.  In all below 2^-89 (r's 2^11 units
        // below 2^5 add 2^-117): the test allows 2^-88 (2^39 at 2^-127).
        const uint64_t* row = tb::sin_cos[j];
        int o = cosine ? 2 : 0;
        u128 S{row[o], row[o + 1]}, C{row[2 - o], row[3 - o]};
        u128 Y = w128::add(w128::sub(S, w128::shr(mulhi(S, t2), 1)), w128::shr(w128::mul(S.hi, t4K), 38));
        u128 Ct = w128::sub(mulhi(C, t), w128::shr(w128::mul(C.hi, t3A), 27));
        uint64_t minus = t_sign ^ (0 - uint64_t(cosine));  // C sin t is subtracted
        Y = w128::add(Y, w128::sub(u128{Ct.hi ^ minus, Ct.lo ^ minus}, u128{minus, minus}));
        if (!decide(Y, -127, 39 + widen, r))
            return false;
    }
    out = pack(neg, r);
    return true;
}

// N-word fixed point: w[N-1] the integer part, w[N-2] .. w[0] the fraction.
template <int N>
struct fx {
    uint64_t w[N];
};

template <int N>
fx<N> fx_int(uint64_t v)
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
fx<N> add(fx<N> a, const fx<N>& b)
{
    uint64_t carry = 0;
    for (int i = 0; i < N; i++) {
        uint64_t s = a.w[i] + b.w[i];
        uint64_t c = s < a.w[i];
        a.w[i] = s + carry;
        carry = c | (a.w[i] < s);
    }
    return a;
}

template <int N>
fx<N> sub(fx<N> a, const fx<N>& b)
{
    uint64_t borrow = 0;
    for (int i = 0; i < N; i++) {
        uint64_t d = a.w[i] - b.w[i];
        uint64_t c = a.w[i] < b.w[i];
        a.w[i] = d - borrow;
        borrow = c | (d < borrow);
    }
    return a;
}

// The product truncated to the fraction: less than one unit short.  The
// integer part of the product must fit one word.
template <int N>
fx<N> mul(const fx<N>& a, const fx<N>& b)
{
    uint64_t p[2 * N] = {};
    for (int i = 0; i < N; i++) {
        uint64_t carry = 0;
        for (int k = 0; k < N; k++) {
            u128 t = w128::add(w128::add(w128::mul(a.w[i], b.w[k]), u128{0, p[i + k]}), u128{0, carry});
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

// a / d truncated: less than one unit short.
template <int N>
fx<N> div(fx<N> a, uint64_t d)
{
    uint64_t rem = 0;
    for (int i = N - 1; i >= 0; i--)
        a.w[i] = w128::div(u128{rem, a.w[i]}, d, rem);
    return a;
}

template <int N>
fx<N> shift_right(const fx<N>& a, int s)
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
    return i >= 0 && ((a.w[i >> 6] >> (i & 63)) & 1);
}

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

// One step of the slow path: w = N - 1 words of fraction (F = 64 w bits, a
// unit 2^-F) and an integer word, from W = 2 w words of 2/pi.  The result
// rounded in out, and true when the rounding test at this width vouches
// for it.
template <int N>
bool slow_step(const parts& x, ext_bits& out)
{
    constexpr int F = 64 * (N - 1);
    constexpr int W = 2 * (N - 1);
    // r = Rm 2^-z, 1/2 <= Rm < 1, with a relative error below dr units:
    // below pi/4 r is |u| itself; above, 8 units (the fraction, pi/4 and
    // their product each truncated) plus the window's shortfall.
    fx<N> Rm{};
    int z;
    unsigned q = 0;
    bool r_neg = false;
    bool trusted = true;  // r's error small enough for the rounding test
    int dr_log = 3;       // dr = 2^dr_log
    if (x.below_pio4) {
        int c = w128::clz64(x.m);
        Rm.w[N - 2] = x.m << c;
        z = c - 64 - x.e;
        dr_log = 0;
    } else {
        uint64_t f[W];
        reduce(x.m, x.e, f);
        r_neg = fold(f, q);
        int s = leading_zeros(f);
        if (s >= 64 * W) {
            // No bit of the fraction in the window, which no double comes
            // near (see the top): r = 0 as far as this width sees, undecided.
            std::uint16_t sign = (x.neg ^ (q >= 2)) ? 0x8000 : 0;
            out = q & 1 ? ext_bits{top_bit, static_cast<std::uint16_t>(sign | 16383)} : ext_bits{0, sign};
            return false;
        }
        // The window's shortfall 2^(55 - 64 W) against |fraction| >=
        // 2^(1 - s), s its leading zeros: relative 2^window_log units.
        int window_log = 54 - 64 * W + s + F;
        trusted = window_log <= F - 80;
        if (window_log + 1 > dr_log)
            dr_log = window_log + 1;
        fx<N> phi{};
        for (int i = 0; i < N - 1; i++)
            phi.w[N - 2 - i] = word_at(f, s, i);
        fx<N> pio4{};
        for (int i = 0; i < N - 1; i++)
            pio4.w[N - 2 - i] = tb::pio4[i];
        Rm = mul(phi, pio4);  // r = Rm 2^(3 - s)
        z = s - 3;
        if (!(Rm.w[N - 2] >> 63)) {
            Rm = add(Rm, Rm);
            z++;
        }
    }
    bool cosine = q & 1;
    bool neg = x.neg ^ (q >= 2) ^ (r_neg && !cosine);

    // sin r = r sum (-r^2)^k/(2k+1)! and cos r = sum (-r^2)^k/(2k)!: each
    // term the last times r^2 over the next two integers, truncated twice
    // (2 units), with the error carried from the last divided by at least 2:
    // under 3 units a term, 4 for the first omitted one, and 1 for r^2 and
    // for the final product.
    fx<N> r2 = 2 * z >= F ? fx<N>{} : shift_right(mul(Rm, Rm), 2 * z);
    fx<N> sum = fx_int<N>(1), term = sum;
    int terms = 0;
    for (uint64_t n = cosine ? 1 : 2;; n += 2) {
        term = div(mul(term, r2), n * (n + 1));
        if (is_zero(term))
            break;
        sum = terms % 2 ? add(sum, term) : sub(sum, term);
        terms++;
    }
    fx<N> Y = cosine ? sum : mul(Rm, sum);
    int k = cosine ? -F : -F - z;
    rounded r = round_fx(Y, k);
    out = pack(neg, r);
    if (!trusted)
        return false;

    // The allowance: 4 units per term and 64 beside, with twice r's
    // relative error (the sine and cosine change by at most their own
    // size times it).
    fx<N> err{};
    err.w[0] = 4 * uint64_t(terms) + 64;
    if (dr_log > 64 * N - 2)
        dr_log = 64 * N - 2;
    fx<N> dr{};
    dr.w[dr_log >> 6] = uint64_t(1) << (dr_log & 63);
    err = add(err, add(dr, dr));
    return round_fx(sub(Y, err), k) == r && round_fx(add(Y, err), k) == r;
}

bool slow_at(const parts& x, int words, ext_bits& out)
{
    switch (words) {
    case 4:
        return slow_step<5>(x, out);
    case 8:
        return slow_step<9>(x, out);
    case 16:
        return slow_step<17>(x, out);
    default:
        return false;
    }
}

ext_bits slow(const parts& x, int& words)
{
    ext_bits r;
    for (words = 4; words < 16; words *= 2)
        if (slow_at(x, words, r))
            return r;
    slow_at(x, words, r);
    return r;
}

} // namespace

bool sine_path::quick(double u, ext_bits& r, int widen)
{
    return ::quick(bits_of(u), r, widen);
}

bool sine_path::slow_at(double u, int words, ext_bits& r)
{
    return ::slow_at(take_apart(bits_of(u)), words, r);
}

ext_bits sine_path::slow(double u, int& words)
{
    return ::slow(take_apart(bits_of(u)), words);
}

ext sin_ext(double u)
{
    uint64_t b = bits_of(u);
    std::uint16_t sign = (b >> 63) ? 0x8000 : 0;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff) {
        // The invalid result for an infinity; a NaN widened and quieted.
        if (f == 0)
            return from_bits(ext_bits{uint64_t(3) << 62, 0xffff});
        return from_bits(ext_bits{(uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>(sign | 0x7fff)});
    }
    if (biased == 0 && f == 0)
        return from_bits(ext_bits{0, sign});
    if (biased < 1023 - 32) {
        // |u| < 2^-32: sin u = u within |u|^3/6, below half a unit of u.
        parts x = take_apart(b);
        int c = w128::clz64(x.m);
        return from_bits(pack(x.neg, rounded{x.m << c, x.e + 63 - c}));
    }
    ext_bits r;
    if (!quick(b, r, 0)) {
        int words;
        r = slow(take_apart(b), words);
    }
    return from_bits(r);
}
