// log_ext: the natural logarithm of a double, correctly rounded to the
// extended format (64-bit significand, to nearest, ties to even), in
// integer arithmetic only: the same bits on every platform and both
// backends.
//
// Special arguments.  1 gives +0 exactly; +infinity gives +infinity; a NaN
// gives itself widened and quieted, without a fault; +-0 is the division
// by zero (the Divide fault) and a negative argument, -infinity included,
// the invalid operation (the Domain fault).  Every other result is normal:
// |log u| is at least about 2^-53 (u = 1 - 2^-53) and at most 745.2.
//
// Reduction.  u = v 2^E with v = x 2^-63 in [181/256, 362/256) (x the
// significand with its top bit at 63, shifted right once when v would be
// above), so log u = E ln 2 + log v.  For v in the cell [i/256, (i+1)/256)
// the table gives c = C 2^-10, C the integer nearest 2^18/(i + 1/2) (and
// c = 1 for the two cells about 1), with log c; then v c = 1 + z exactly
// (x 2^-10 C has at most 64 bits), |z| <= 2^-8 (make_tables.py checks
// each cell), and log v = log(1 + z) - log c.
//
// Quick path.  log(1 + z) = z q with q = sum of (-z)^k/(k + 1) for k up
// to 12, nested in s = z^2 (the terms from k = 6 on in one word, the
// others in two), and S = E ln 2 - log c + z q at 2^-116: within 4.2 units
// of 2^-116 (each term's share beside it), and the rounding test allows
// 32.  Where E = 0 and c = 1 (u within 2^-8 of 1) the result is z q
// alone, formed relative to z (exact) so that a tiny result keeps its
// accuracy: within 2^-107.6 of itself, the test allowing 2^-103.
//
// First stage.  Before the quick path, the same reduction with the series
// in one-word arithmetic (z and z^2/2 exact, the rest, z^3 times a
// polynomial of degree 7, in one word at 2^-87): within 2^30.56 units of
// 2^-116, the test allowing 2^31, enough to decide all but about 2^-13 of
// the results of the smallest binade it takes (|log u| >= 2^-8) and far
// fewer elsewhere.  It leaves the two cells about 1 and whatever it cannot
// decide to the quick path.
//
// Rounding test.  The true value lies within err of the computed one;
// rounding to nearest is monotonic, so when both ends of that interval
// round to the same extended value the true value rounds to it too.
// Otherwise the slow path decides.
//
// Slow path: with w = 4, 8, 16 words of fraction in turn, log v by
// Newton's iteration y' = y + v exp(-y) - 1 from the quick path's value
// (within 2^-100): each step squares the error (y = log v + d gives
// d + exp(-d) - 1, between 0 and d^2/2) and adds its own computational
// error; then E ln 2 at the same width, and the rounding test with the
// allowance derived beside each step.  The logarithm of a double other
// than 1 is transcendental (Lindemann), never an extended value or a
// midpoint, so some width decides; the last, 1024 bits, is taken as it
// comes: it would err only for a result within 2^-1000 of a midpoint.
#include <cstdint>

#include "elem_parts.h"
#include "elem_tables.h"
#include "fixed.h"
#include "real/double_bits.h"
#include "real/functions/elem_path.h"
#include "real/fault.h"
#include "real/real.h"
#include "real/w128.h"

namespace {

using std::uint64_t;
using w128::u128;
namespace tb = elem_tables;
using fixed::fx;
using fixed::rounded_ext;

// u = v 2^E, v = x 2^-63 in [181/256, 362/256), of a finite u > 0.
struct parts {
    uint64_t x;
    int E;
};

parts take_apart(uint64_t b)
{
    int biased = static_cast<int>((b >> 52) & 0x7ff);
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    uint64_t m = biased ? f | (uint64_t(1) << 52) : f;
    int e = (biased ? biased : 1) - 1075;
    int c = w128::clz64(m);
    parts p{m << c, e - c + 63};
    // Halved where v would lie above the range, exactly (the low 11 bits
    // are zero), without a branch: for fresh arguments it is a coin toss.
    int above = p.x >= uint64_t(362) << 55;
    p.x >>= above;
    p.E += above;
    return p;
}

u128 neg128(u128 x) { return w128::sub(u128{0, 0}, x); }
bool negative(u128 x) { return x.hi >> 63; }

// All ones where x < 0, else zero.
uint64_t sign_mask(u128 x) { return 0 - (x.hi >> 63); }

// -x where m is all ones, x where it is zero: (x ^ m) - m, without a
// branch (the signs here follow the arguments, which the predictor cannot
// guess).
u128 negate_if(u128 x, uint64_t m) { return w128::sub(u128{x.hi ^ m, x.lo ^ m}, u128{m, m}); }

// a b 2^-128 for unsigned a, b, truncated: short by less than 3 units.
inline u128 mulhi(u128 a, u128 b)
{
    u128 p = w128::mul(a.hi, b.hi);
    u128 c = w128::add(u128{0, w128::mulhi(a.hi, b.lo)}, u128{0, w128::mulhi(a.lo, b.hi)});
    return w128::add(p, c);
}

// y 2^k within err, both ends rounded alike.  With y normalised to v (top
// bit at 127) and err to e by the same shift, f the 64 bits below the
// significand: when |f - 2^63| > e, no midpoint lies within e of v, so
// v - e and v + e round as v does (where v - e falls below the binade,
// by under 2^62 units, it rounds up to the binade's bottom, as v does;
// where v + e carries into the next one, it rounds to its bottom, as v
// does).  The test is one comparison, and it fails only where the ends'
// rounding could differ or an end lies exactly on a midpoint.
inline bool decide(u128 y, u128 err, int k, bool neg, ext_bits& out)
{
    if (!(err < y))
        return false;
    int n = w128::clz(y);
    if (w128::clz(err) <= n + 64)
        return false;  // e >= 2^63
    uint64_t e = w128::shl(err, n).lo;
    u128 v = w128::shl(y, n);
    const uint64_t half = uint64_t(1) << 63;
    uint64_t d = v.lo >= half ? v.lo - half : half - v.lo;
    if (d <= e)
        return false;
    uint64_t sig = v.hi + (v.lo > half);  // rounded, without a branch
    int ex = k + 127 - n;
    if (sig == 0) {  // carried out of 64 bits
        sig = half;
        ex++;
    }
    out = ext_bits{sig, static_cast<std::uint16_t>((neg ? 0x8000 : 0) | (ex + 16383))};
    return true;
}

// The reduction and the polynomial: z, s and R below, with the table's
// row (q itself is formed only where the relative form needs it).  v c = X C 2^-63 with X = x 2^-10 (exact: x has at
// least ten trailing zeros) and C of eleven bits, so Z = X C - 2^63 =
// z 2^63 is exact in a signed word, |Z| <= 2^55.  With s = z^2 (exact in
// two words, S = Z^2 = s 2^126) and a_k = 1/(k + 1), q is nested in s:
//
//   q = 1 - z/2 + s R,  R = a2 - z/4 + s R2,  R2 = a4 - z a5 + s R3,
//   R3 = E - z O,  E = a6 + a8 s + a10 s^2 + a12 s^3,  O = a7 + a9 s + a11 s^2,
//
// the series to k = 12, as before, with a chain of dependent products
// seven deep (s, three in E, then R2, R and z s R in log_v) where the
// product x C, twelve Horner steps and z q made fourteen.  E and O have positive terms only
// (s >= 0): the sign of z enters once in R3 and once in R2 and R, as a
// mask, never as a branch (for fresh arguments it is a coin toss).
//
// Errors, all of them absolute.  R3 at 2^-64 in one word, s by S 2^-62
// truncated (2^-64, times E, O < 1/7 well under a unit): E and O within
// a unit per coefficient and per truncated product, s times the error
// carried, so under 2.2 units each; z O with z 2^64 exact, within 1 + 2^-8
// 2.2; R3 within 3.3 units of 2^-64.  R2 at 2^-127 in two words: a4 short
// by under a unit, z a5 within 1 + 2^-8 units, s R3 within a unit beside
// s 3.3 2^-64 < 2^-78.2: R2 within 3.1 2^-127 + 2^-78.2.  R: a2 (a unit),
// z/4 exact, s R2 by the two-word product (3 units) and s times R2's error:
// within 4.1 2^-127 + 2^-94.2.  q: 1 and z/2 exact, s R within 3 units and
// s times R's error: within 3.1 2^-127 + 2^-110.2 < 2^-110.1.
struct reduced {
    uint64_t Z;  // z 2^63, two's complement
    uint64_t m;  // all ones where z < 0
    u128 S, R;   // s 2^126, exact; R 2^127
    const tb::log_row* row;

    u128 z() const { return u128{Z << 1, 0}; }  // z 2^128, exact
    uint64_t za() const { return (Z ^ m) - m; }  // |z| 2^63
};

inline uint64_t coefficient64(int k)  // 2^64/(k + 1) truncated, k >= 5
{
    return (tb::inv_int[k][0] << 1) | (tb::inv_int[k][1] >> 63);
}

inline u128 inv_int(int k)
{
    return u128{tb::inv_int[k][0], tb::inv_int[k][1]};
}

// a b 2^-64 for a two-word a and a word b, truncated: short by under a
// unit (the low word's product alone is truncated).
inline u128 mul_shr64(u128 a, uint64_t b)
{
    return w128::add(w128::mul(a.hi, b), u128{0, w128::mulhi(a.lo, b)});
}

// The table's row, z and s = z^2, exact: what both stages start from.
inline reduced cell(const parts& p)
{
    const tb::log_row* row = &tb::log_table[(p.x >> 55) - tb::log_first];
    // X C < 2^64: v c <= 1 + 2^-8.
    uint64_t Z = (p.x >> 10) * row->C - (uint64_t(1) << 63);  // two's complement
    uint64_t m = 0 - (Z >> 63);                               // all ones where z < 0
    uint64_t za = (Z ^ m) - m;                                // |Z| <= 2^55
    u128 S = w128::mul(za, za);                               // s 2^126, under 2^110
    return reduced{Z, m, S, u128{0, 0}, row};
}

inline reduced reduce(const parts& p)
{
    reduced r = cell(p);
    const tb::log_row* row = r.row;
    uint64_t Z = r.Z, m = r.m, za = r.za();
    u128 S = r.S;
    uint64_t zh = za << 1;                      // |z| 2^64, exact
    uint64_t s64 = (S.hi << 2) | (S.lo >> 62);  // s 2^64, truncated
    // E and O at 2^-64, side by side.
    uint64_t E = coefficient64(12), O = coefficient64(11);
    E = coefficient64(10) + w128::mulhi(s64, E);
    O = coefficient64(9) + w128::mulhi(s64, O);
    E = coefficient64(8) + w128::mulhi(s64, E);
    O = coefficient64(7) + w128::mulhi(s64, O);
    E = coefficient64(6) + w128::mulhi(s64, E);
    // R3 = E - z O: E + |z| O where z < 0.
    uint64_t zO = w128::mulhi(zh, O);
    uint64_t R3 = E - ((zO ^ m) - m);
    // R2 2^127 = a4 - z a5 + s R3, the signed term z a5 by the mask.
    u128 s127 = w128::shl(S, 1), s128 = w128::shl(S, 2);
    u128 za5 = negate_if(mul_shr64(inv_int(5), zh), m);
    u128 R2 = w128::sub(w128::add(inv_int(4), mul_shr64(s127, R3)), za5);
    // R 2^127 = a2 - z/4 + s R2; z/4 2^127 = Z 2^62, exact.
    u128 z4 = negate_if(w128::shl(u128{0, za}, 62), m);
    u128 R = w128::sub(w128::add(inv_int(2), mulhi(s128, R2)), z4);
    return reduced{Z, m, S, R, row};
}

// q 2^127 = 1 - z/2 + s R; z/2 2^127 = Z 2^63.
inline u128 q_of(const reduced& r)
{
    u128 z2 = negate_if(w128::shl(u128{0, r.za()}, 63), r.m);
    return w128::sub(w128::add(inv_int(0), mulhi(w128::shl(r.S, 2), r.R)), z2);
}

// log(1 + z) 2^127, signed, shifted to 2^-116 (a floor: under a unit)
// less log c (the table's rounded value shifted, within a unit): log v at
// 2^-116.  The magnitude of log c is shifted, its sign put back by a mask:
// no branch on it.
inline u128 less_log_c(u128 zq, const tb::log_row* row)
{
    uint64_t ms = sign_mask(zq);
    u128 zq116{(zq.hi >> 11) | (ms << 53), (zq.hi << 53) | (zq.lo >> 11)};
    u128 lc{row->hi, row->lo};
    uint64_t mc = sign_mask(lc);
    return w128::sub(zq116, negate_if(w128::shr(negate_if(lc, mc), 12), mc));
}

// log v at 2^-116, signed: z q = z - s/2 + z s R without q, so that one
// two-word product follows R where q and z q would be two.  z 2^127 = Z
// 2^64 and s/2 2^127 = S are exact; |z| s 2^128 by |z| 2^64 times s 2^128,
// short by under a unit (at most 2^104, off the chain of R); its product
// with R (under 1/3) within 3 + 1/3 units of 2^-127, R's error times |z|
// s <= 2^-24 under 2^-118.1.  The sum shifted to 2^-116 with its sign
// (a floor: under a unit), beside 2^-9 units and 0.23 units: z q within
// 1.3 units.  -log c: the table's rounded value shifted, within 1 unit
// (the shift of its magnitude, with its sign by a mask: no branch on it).
// The omitted terms, z^13/14 times |z|, below 2^-115.8: 0.6 units.  In
// all within 2.9 units.
inline u128 log_v(const reduced& r)
{
    u128 t = mul_shr64(w128::shl(r.S, 2), r.za() << 1);  // |z| s 2^128
    u128 zsR = negate_if(mulhi(t, r.R), r.m);
    u128 zq = w128::add(w128::sub(u128{r.Z, 0}, r.S), zsR);  // z q 2^127
    return less_log_c(zq, r.row);
}

// |E| ln 2 2^116: |E| <= 1075 times ln 2 2^128 (two words, short by under
// a unit), the 192-bit product shifted by 12: within 1.3 units.
inline u128 e_ln2(int E)
{
    uint64_t a = static_cast<uint64_t>(E < 0 ? -E : E);
    u128 p0 = w128::mul(a, tb::ln2[1]), p1 = w128::mul(a, tb::ln2[0]);
    uint64_t t0 = p0.lo, t1 = p1.lo + p0.hi, t2 = p1.hi + (t1 < p0.hi);
    return u128{(t2 << 52) | (t1 >> 12), (t1 << 52) | (t0 >> 12)};
}

// Where E = 0 and c = 1 (u within 2^-8 of 1): |log u| = |z| q, relative
// to z: |z| = Zn 2^(-128 - n) exactly, and mulhi(Zn, q) = |z| q 2^(127 +
// n), about 2^126, within 3 units, q's error (2^-110.1, q > 0.99) and the
// omitted terms' 2^-107.8 relative: under 2^18.4 units.
inline bool about_one(const parts& p, const reduced& r) { return p.E == 0 && r.row->C == uint32_t(1) << 10; }

inline u128 near_one(const reduced& r, int& n)
{
    u128 Z = w128::shl(u128{0, r.za()}, 65);
    n = w128::clz(Z);
    return mulhi(w128::shl(Z, n), q_of(r));
}

// Elsewhere S = E ln 2 + log v at 2^-116, signed, within 1.3 + 2.9 < 4.2
// units.
inline u128 plus_e_ln2(const parts& p, u128 lv)
{
    u128 L = e_ln2(p.E);
    return w128::add(negate_if(L, 0 - static_cast<uint64_t>(p.E < 0)), lv);
}

inline u128 log_sum(const parts& p, const reduced& r) { return plus_e_ln2(p, log_v(r)); }

bool quick(const parts& p, ext_bits& out, int widen)
{
    reduced r = reduce(p);
    if (about_one(p, r)) {
        // Within 2^18.4 units; the test allows 2^23.
        int n;
        u128 y = near_one(r, n);
        return decide(y, w128::shl(u128{0, 1}, 23 + widen), -127 - n, r.m & 1, out);
    }
    // Within 4.2 units; the test allows 32.
    u128 S = log_sum(p, r);
    uint64_t m = sign_mask(S);
    return decide(negate_if(S, m), w128::shl(u128{0, 1}, 5 + widen), -116, m & 1, out);
}

// The first stage: the same reduction, the series in one-word arithmetic
// to about 2^-85, and its own rounding test; what it cannot decide goes on
// to the accurate evaluation above.  log(1 + z) = z - s/2 + z^3 P with
//
//   P = sum of (-z)^j/(j + 3), j >= 0,  P = Pe - z Po,
//   Pe = 1/3 + s/5 + s^2/7 + s^3/9,  Po = 1/4 + s/6 + s^2/8 + s^3/10,
//
// to j = 7 (z^10 in log), z and s/2 exact in two words as before, and
// z^3 P, at most 2^-25.5, in one word at 2^-87.  Pe and Po have positive
// terms only; the sign of z enters once in P and once in z^3 P, by the
// mask.  The products are single multiplications, the chain five deep (s,
// three in Pe, then z^3 P).
//
// Errors.  P at 2^-65, c_k = 2^65/k truncated (each short by under a
// unit), s by S 2^-62 truncated (short by under 2^-64, so that s x is
// short by under 2 x units of 2^-65: 2/9, 2/7, 2/5 in Pe, 1/5, 1/4, 1/3
// in Po), each product truncated (a unit), the error carried times s <=
// 2^-16: in Pe c9 within 1, then 2.23, 2.29, Pe within 2.41 units; in Po
// 2.2, 2.26, Po within 2.34.  z Po with |z| 2^64 exact: a unit and 2.34
// |z| < 0.01, P within 3.42 units; the omitted terms, alternating and
// falling, below |z|^8/11 <= 2^-64/11: 0.19 units.  P within 3.61 units of
// 2^-65, and at most 1/3 + 2^-10 1.01 < 0.3373 (P 2^65 < 2^63.43).
// |z|^3 as T = s 2^79 (S >> 47, <= 2^63, short by under a unit) times |z|
// 2^71 (exact, <= 2^63), the high word: 2^-86 units, short by under 1 +
// 1/2.  z^3 P as T P 2^-64 at 2^-87: a unit, T's error times P (3 0.3373
// < 1.02 units) and P's times |z|^3 <= 2^-24 (3.61 2^-2 < 0.91 units): in
// all within 2.93 units of 2^-87, that is 2.93 2^29 units of 2^-116.  Then
// as in log_v and log_sum: the shift to 2^-116 (a unit), log c (a unit),
// E ln 2 (1.3 units): S within 2.93 2^29 + 3.3 < 2^30.56 units of 2^-116,
// and the rounding test allows 2^31.  Near 1 (E = 0, c = 1) the absolute
// form would be too coarse for a small result: it is left to the accurate
// evaluation.
inline uint64_t coefficient65(int k)  // 2^65/(k + 1) truncated, k >= 2
{
    return (tb::inv_int[k][0] << 2) | (tb::inv_int[k][1] >> 62);
}

inline u128 first_sum(const parts& p, const reduced& r)
{
    uint64_t za = r.za();
    uint64_t s64 = (r.S.hi << 2) | (r.S.lo >> 62);  // s 2^64, truncated
    uint64_t Pe = coefficient65(8), Po = coefficient65(9);
    Pe = coefficient65(6) + w128::mulhi(s64, Pe);
    Po = coefficient65(7) + w128::mulhi(s64, Po);
    Pe = coefficient65(4) + w128::mulhi(s64, Pe);
    Po = coefficient65(5) + w128::mulhi(s64, Po);
    Pe = coefficient65(2) + w128::mulhi(s64, Pe);
    Po = coefficient65(3) + w128::mulhi(s64, Po);
    uint64_t zPo = w128::mulhi(za << 1, Po);
    uint64_t P = Pe - ((zPo ^ r.m) - r.m);                     // P 2^65: Pe + |z| Po where z < 0
    uint64_t T = w128::mulhi((r.S.hi << 17) | (r.S.lo >> 47), za << 8);  // |z|^3 2^86
    uint64_t Q = w128::mulhi(T, P);                            // |z|^3 P 2^87, under 2^61.5
    u128 z3P = negate_if(u128{Q >> 24, Q << 40}, r.m);         // z^3 P 2^127
    u128 zq = w128::add(w128::sub(u128{r.Z, 0}, r.S), z3P);   // log(1 + z) 2^127
    return plus_e_ln2(p, less_log_c(zq, r.row));
}

bool first(const parts& p, ext_bits& out, int widen)
{
    reduced r = cell(p);
    if (about_one(p, r))
        return false;
    u128 S = first_sum(p, r);
    uint64_t m = sign_mask(S);
    return decide(negate_if(S, m), w128::shl(u128{0, 1}, 31 + widen), -116, m & 1, out);
}

} // namespace

// The quick evaluation's value as a magnitude relative to itself.  Near 1
// (E = 0, c = 1) it is the relative form, within 2^-107.6.  Elsewhere S,
// within 4.2 units of 2^-116, is at least log(257/256) > 2^-8.01 (v outside
// the two cells about 1, or |E| >= 1 and |log v| < 0.347 < ln 2 - 2^-2):
// within 2^-105.9 of itself; shifted left by its leading zeros, exactly.
// (The power's bounds take 2^-103.4, a margin beyond both.)
void log_quick_relative(std::uint64_t b, u128& m, int& s, bool& neg)
{
    parts p = take_apart(b);
    reduced r = reduce(p);
    if (about_one(p, r)) {
        neg = r.m & 1;
        int n;
        u128 y = near_one(r, n);  // |log u| 2^(127 + n)
        int c = w128::clz(y);
        m = w128::shl(y, c);
        s = 127 + n + c;
        return;
    }
    u128 S = log_sum(p, r);
    neg = negative(S);
    u128 a = neg ? neg128(S) : S;
    int c = w128::clz(a);
    m = w128::shl(a, c);
    s = 116 + c;
}

bool log_first_value(std::uint64_t b, u128& S)
{
    parts p = take_apart(b);
    reduced r = cell(p);
    if (about_one(p, r))
        return false;
    S = first_sum(p, r);
    return true;
}

namespace {

struct outcome {
    ext_bits r;
    bool decided;
};

} // namespace

// log u at F = 64 (N - 1) bits of fraction for a finite u > 0 other than 1,
// within err units of 2^-F.
template <int N>
fixed::sfx<N> log_fixed(std::uint64_t b, std::uint64_t& err)
{
    using fixed::sfx;
    constexpr int F = 64 * (N - 1);
    parts p = take_apart(b);
    // v 2^F = x 2^(F - 63), exact.
    fx<N> v{};
    v.w[N - 2] = p.x << 1;
    v.w[N - 1] = p.x >> 63;
    // y = log v from the quick path's value at 2^-116 (within 24 units of
    // it: 2^-111.4), shifted to 2^-F exactly.
    u128 y0 = log_v(reduce(p));
    sfx<N> y{fx<N>{}, negative(y0)};
    {
        u128 a = y.neg ? neg128(y0) : y0;
        // a 2^-116 = a 2^(F - 116) units; F - 116 = 64 (N - 3) + 12.
        y.m.w[N - 3] = a.lo << 12;
        y.m.w[N - 2] = (a.hi << 12) | (a.lo >> 52);
        y.m.w[N - 1] = a.hi >> 52;
    }
    // Newton's steps: with y = log v + d, the step gives d' between 0 and
    // d^2/2, plus its own error: exp(-y) within e units (fixed::exp_small),
    // times v < 1.42 and truncated: under 1.42 e + 1, and the difference
    // exact.  The errors of the earlier steps are squared away; the last
    // one's stays: 1.42 e + 1 units, with 2^-(2 d) of the square beneath.
    uint64_t e = 0;
    for (int dlog = 100; dlog <= F; dlog = 2 * dlog + 1) {
        fx<N> x = fixed::exp_small(y.m, !y.neg, e);
        fx<N> pv = fixed::mul(v, x);
        fx<N> one = fixed::of_int<N>(1);
        sfx<N> d = fixed::less(pv, one) ? sfx<N>{fixed::sub(one, pv), true} : sfx<N>{fixed::sub(pv, one), false};
        y = fixed::add_signed(y, d);
    }
    // E ln 2: within 1 + |E| 2^-64 units.
    sfx<N> eL{fixed::ln2_times<N>(static_cast<uint64_t>(p.E < 0 ? -p.E : p.E)), p.E < 0};
    // In all within 1.42 e + 1 + 2 units (and the square's, below one).
    err = 2 * e + 4;
    return fixed::add_signed(eL, y);
}

template fixed::sfx<3> log_fixed<3>(std::uint64_t, std::uint64_t&);
template fixed::sfx<5> log_fixed<5>(std::uint64_t, std::uint64_t&);
template fixed::sfx<9> log_fixed<9>(std::uint64_t, std::uint64_t&);
template fixed::sfx<17> log_fixed<17>(std::uint64_t, std::uint64_t&);

namespace {

// One width of the slow path: N - 1 = w words of fraction, F = 64 w bits.
template <int N>
outcome slow_step(std::uint64_t b)
{
    constexpr int F = 64 * (N - 1);
    uint64_t e;
    fixed::sfx<N> S = log_fixed<N>(b, e);
    fx<N> err{};
    err.w[0] = e;
    rounded_ext r;
    bool decided = fixed::round_within(S.m, err, -F, S.neg, r);
    return outcome{r.b, decided};
}

outcome slow_at(std::uint64_t b, int words)
{
    switch (words) {
    case 4:
        return slow_step<5>(b);
    case 8:
        return slow_step<9>(b);
    case 16:
        return slow_step<17>(b);
    default:
        return outcome{ext_bits{0, 0}, false};
    }
}

ext_bits slow(std::uint64_t b)
{
    outcome o{};
    for (int words = 4; words <= 16; words *= 2) {
        o = slow_at(b, words);
        if (o.decided)
            break;
    }
    return o.r;
}

// Finite, positive and not 1: what both paths take.
bool in_range(uint64_t b)
{
    return b != 0x3ff0000000000000u && b != 0 && b < 0x7ff0000000000000u;
}

} // namespace

bool log_path::quick(double u, ext_bits& r, int widen)
{
    uint64_t b = bits_of(u);
    return in_range(b) && ::quick(take_apart(b), r, widen);
}

bool log_path::first(double u, ext_bits& r, int widen)
{
    uint64_t b = bits_of(u);
    return in_range(b) && ::first(take_apart(b), r, widen);
}

bool log_path::slow_at(double u, int words, ext_bits& r)
{
    outcome o = ::slow_at(bits_of(u), words);
    r = o.r;
    return o.decided;
}

ext log_ext(double u)
{
    uint64_t b = bits_of(u);
    bool neg = b >> 63;
    unsigned biased = (b >> 52) & 0x7ff;
    uint64_t f = b & ((uint64_t(1) << 52) - 1);
    if (biased == 0x7ff && f != 0)  // a NaN, widened and quieted
        return from_bits(widened_nan(b));
    if (biased == 0 && f == 0)
        fp_fault(fp_kind::divide);
    if (neg)
        fp_fault(fp_kind::domain);
    if (biased == 0x7ff)
        return from_bits(ext_bits{uint64_t(1) << 63, 0x7fff});
    if (b == 0x3ff0000000000000u)
        return from_bits(ext_bits{0, 0});
    parts p = take_apart(b);
    ext_bits r;
    if (!first(p, r, 0) && !quick(p, r, 0))
        r = slow(b);
    return from_bits(r);
}
