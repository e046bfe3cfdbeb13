#!/usr/bin/env python3
"""Writes elem_tables.h: the constants of exp_ext.cpp, from big-integer
arithmetic alone, each checked exact before it is written (the script
fails otherwise).  Run it with no argument to print the file; the test
suite compares the print with the file kept beside this script.  With the
argument `atan` it prints atan_tables.h instead, the arctangent's."""

import sys

LN2_WORDS = 18          # ln 2 to 18 words of fraction: the widest slow path and a word beyond
GUARD = 64


def atanh_inv(n, prec):
    """atanh(1/n) * 2^prec, truncated term by term: short by less than
    two units a term (the power and the quotient each truncated)."""
    total, k = 0, 0
    power = (1 << prec) // n          # 2^prec / n^(2k+1)
    n2 = n * n
    while power:
        total += power // (2 * k + 1)
        power //= n2
        k += 1
    return total, 2 * (k + 1)


def ln2_fixed(prec):
    """floor(ln 2 * 2^prec), by two independent series that must agree."""
    p = prec + GUARD
    a, ta = atanh_inv(3, p)                            # ln 2 = 2 atanh(1/3)
    a = 2 * a
    b1, t1 = atanh_inv(26, p)                          # = 18 atanh(1/26) - 2 atanh(1/4801) + 8 atanh(1/8749)
    b2, t2 = atanh_inv(4801, p)
    b3, t3 = atanh_inv(8749, p)
    b = 18 * b1 - 2 * b2 + 8 * b3
    # Each is short of ln 2 2^p by at most its count of truncations.
    err = 2 * ta
    lo_a, lo_b = a, b - 2 * t2                         # lower bounds
    hi_a, hi_b = a + err, b + 18 * t1 + 8 * t3         # upper bounds
    lo, hi = max(lo_a, lo_b), min(hi_a, hi_b)
    if not lo <= hi:
        sys.exit("make_tables.py: the two series for ln 2 disagree")
    if lo >> GUARD != hi >> GUARD:
        sys.exit("make_tables.py: ln 2 undecided at %d bits" % prec)
    return lo >> GUARD


def iroot(a, n):
    """floor(a^(1/n)) for integers a >= 0, n >= 1."""
    if a == 0:
        return 0
    x = 1 << ((a.bit_length() + n - 1) // n)           # above the root
    while True:
        y = ((n - 1) * x + a // x ** (n - 1)) // n
        if y >= x:
            break
        x = y
    while x ** n > a:
        x -= 1
    while (x + 1) ** n <= a:
        x += 1
    return x


def log_fixed(C, shift, prec):
    """log(C 2^-shift) * 2^prec for C 2^-shift in [0.7, 1.42], rounded to
    nearest, from 2 atanh(y), y = (C - 2^shift)/(C + 2^shift); checked by
    exponentiating the two neighbours of the result."""
    p = prec + GUARD
    num, den = C - (1 << shift), C + (1 << shift)
    y = (num << p) // den if num >= 0 else -((-num << p) // den)
    y2 = y * y >> p
    total, term, k = 0, y, 0
    while term:
        total += term // (2 * k + 1) if term >= 0 else -((-term) // (2 * k + 1))
        term = term * y2 >> p if term >= 0 else -((-term) * y2 >> p)
        k += 1
    v = 2 * total
    L = (v + (1 << (GUARD - 1))) >> GUARD
    # exp((L -+ 1/2) 2^-prec) must bracket C 2^-shift: by the series at p bits.
    def exp_fixed(a):  # exp(a 2^-p) 2^p, a small; within a few units
        s, t, i = 1 << p, 1 << p, 1
        while t:
            t = t * a >> p if (t >= 0) == (a >= 0) else -((-t) * abs(a) >> p) if t < 0 else -(t * (-a) >> p)
            t = t // i if t >= 0 else -((-t) // i)
            s += t
            i += 1
        return s
    c = C << (p - shift)
    lo = exp_fixed(((2 * L - 1) << GUARD) // 2)
    hi = exp_fixed(((2 * L + 1) << GUARD) // 2)
    if not (lo + 64 < c < hi - 64):
        sys.exit("make_tables.py: log of %d/2^%d not rounded right" % (C, shift))
    return L


def words(v, n):
    return [(v >> (64 * (n - 1 - i))) & (2**64 - 1) for i in range(n)]


def main():
    ln2 = ln2_fixed(64 * LN2_WORDS)                    # floor(ln 2 * 2^(64 W))
    ln2_words = words(ln2, LN2_WORDS)

    # 2^(j/256) * 2^127, truncated: the largest t with t^256 <= 2^(j + 127*256).
    exp2 = []
    for j in range(256):
        a = 1 << (j + 127 * 256)
        t = iroot(a, 256)
        if not (t ** 256 <= a < (t + 1) ** 256):
            sys.exit("make_tables.py: 2^(%d/256) not exact" % j)
        exp2.append(t)

    # 2^63/ln 2, truncated: the largest v with v ln 2 <= 2^63, checked
    # against ln 2's bounds (ln2 and ln2 + 1 in units of 2^-(64 W)).
    P = 64 * LN2_WORDS
    inv = (1 << (63 + P)) // (ln2 + 1)
    if (1 << (63 + P)) // ln2 != inv:
        sys.exit("make_tables.py: 1/ln 2 undecided")

    # 1/k! * 2^127, truncated.
    fact, f = [], 1
    for k in range(0, 8):
        if k:
            f *= k
        fact.append((1 << 127) // f)

    # The logarithm's reduction: for v in [i/256, (i+1)/256), i from 181 to
    # 361, c = C 2^-10 near 1/v (C the nearest integer to 2^18/(i + 1/2),
    # eleven bits, so that v c - 1 is exact in one word), exactly 1 for the
    # two cells about 1; log c 2^128 rounded.  |v c - 1| <= 2^-8 over each
    # cell, checked at its ends (v c - 1 is monotonic in v).
    log_first, log_last = 181, 361
    log_c, log_l = [], []
    for i in range(log_first, log_last + 1):
        C = 1 << 10 if i in (255, 256) else ((1 << 20) + (2 * i + 1)) // (2 * (2 * i + 1))
        for end in (i, i + 1):
            if abs(end * C - (1 << 18)) > 1 << 10:  # |end/256 C/1024 - 1| > 2^-8
                sys.exit("make_tables.py: log cell %d reduces beyond 2^-8" % i)
        log_c.append(C)
        log_l.append(0 if C == 1 << 10 else log_fixed(C, 10, 128))

    # 2^127/(k + 1), truncated, k = 0 .. 12.
    recip = [(1 << 127) // (k + 1) for k in range(13)]

    out = []
    w = out.append
    w("// Generated by make_tables.py; do not edit.")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("")
    w("namespace elem_tables {")
    w("")
    w("// ln 2 as a binary fraction, truncated, most significant word first.")
    w("constexpr int ln2_words = %d;" % LN2_WORDS)
    w("constexpr std::uint64_t ln2[ln2_words] = {")
    for i in range(0, LN2_WORDS, 3):
        w("    " + " ".join("0x%016xu," % v for v in ln2_words[i:i + 3]))
    w("};")
    w("")
    w("// 2^63/ln 2, truncated.")
    w("constexpr std::uint64_t inv_ln2 = 0x%016xu;" % inv)
    w("")
    w("// 2^(j/256) times 2^127, truncated: {hi, lo} pairs.")
    w("constexpr std::uint64_t exp2_256[256][2] = {")
    for t in exp2:
        w("    {0x%016xu, 0x%016xu}," % (t >> 64, t & (2**64 - 1)))
    w("};")
    w("")
    w("// 2^127/k!, truncated, k = 0 .. 7: {hi, lo} pairs.")
    w("constexpr std::uint64_t inv_factorial[8][2] = {")
    for v in fact:
        w("    {0x%016xu, 0x%016xu}," % (v >> 64, v & (2**64 - 1)))
    w("};")
    w("")
    w("// The logarithm's table: for v in [i/256, (i+1)/256), i from %d to %d," % (log_first, log_last))
    w("// c = C 2^-10 near 1/v (1 about v = 1) and log c 2^128 rounded, two's")
    w("// complement {hi, lo}.")
    w("constexpr int log_first = %d, log_last = %d;" % (log_first, log_last))
    w("struct log_row {")
    w("    std::uint32_t C;")
    w("    std::uint64_t hi, lo;")
    w("};")
    w("constexpr log_row log_table[%d] = {" % len(log_c))
    for C, L in zip(log_c, log_l):
        L &= 2**128 - 1
        w("    {0x%03xu, 0x%016xu, 0x%016xu}," % (C, L >> 64, L & (2**64 - 1)))
    w("};")
    w("")
    w("// 2^127/(k + 1), truncated, k = 0 .. 12: {hi, lo} pairs.")
    w("constexpr std::uint64_t inv_int[13][2] = {")
    for v in recip:
        w("    {0x%016xu, 0x%016xu}," % (v >> 64, v & (2**64 - 1)))
    w("};")
    w("")
    w("} // namespace elem_tables")
    print("\n".join(out))


# The arctangent's table: atan(i/32) for i = 0 .. 32 (the last pi/4) to
# ATAN_WORDS words of fraction, the widest slow path and two words beyond.
ATAN_WORDS = 18
ATAN_CELLS = 32
ATAN_TERMS = 10         # the quick path's polynomial: atan t / t to t^18


def atan_ratio(p, q, prec):
    """atan(p/q) 2^prec for 0 <= p <= q, truncated, by the series
    atan x = sum over n of (2n)!!/(2n+1)!! y^n x/(1 + x^2), y = x^2/(1 + x^2)
    <= 1/2 (each term the last times 2n/(2n+1) y, truncated); the caller
    checks the result."""
    g = prec + GUARD
    den = p * p + q * q
    term = (p * q << g) // den
    total, n = 0, 0
    while term:
        total += term
        n += 1
        term = term * (2 * n) * p * p // ((2 * n + 1) * den)
    return total >> GUARD                              # short by n units of 2^-g: at most one of 2^-prec


def pi4_machin(prec):
    """pi/4 2^prec, truncated, from 4 atan(1/5) - atan(1/239) by the plain
    series: an independent check of atan(1/1)."""
    g = prec + GUARD

    def acot(n):
        total, k, power = 0, 0, (1 << g) // n
        while power:
            t = power // (2 * k + 1)
            total += -t if k & 1 else t
            power //= n * n
            k += 1
        return total
    return (4 * acot(5) - acot(239)) >> GUARD


def sin_cos(a, p):
    """sin and cos of a 2^-p (0 <= a 2^-p < 1) times 2^p by their Taylor
    series, each within a few units."""
    s, c, term, k = 0, 0, 1 << p, 0
    while term:
        if k % 4 == 0:
            c += term
        elif k % 4 == 1:
            s += term
        elif k % 4 == 2:
            c -= term
        else:
            s -= term
        k += 1
        term = term * a // (k << p)
    return s, c


def atan_table():
    prec = 64 * ATAN_WORDS
    rows = []
    for i in range(ATAN_CELLS + 1):
        L = atan_ratio(i, ATAN_CELLS, prec)
        # Exact when tan L <= i/32 < tan(L + 1): sin - x cos at both ends,
        # 64 guard bits, a margin far above the series' few units.
        p = prec + GUARD
        for end, sign in ((L, -1), (L + 1, 1)) if i else ():
            s, c = sin_cos(end << GUARD, p)
            d = s * ATAN_CELLS - i * c                 # 32 (sin - (i/32) cos)
            if not (d * sign > 64 * (ATAN_CELLS + i)):
                sys.exit("make_tables.py: atan(%d/%d) not exact" % (i, ATAN_CELLS))
        rows.append(L)
    if rows[ATAN_CELLS] != pi4_machin(prec):
        sys.exit("make_tables.py: pi/4 by two series disagree")

    out = []
    w = out.append
    w("// Generated by make_tables.py atan; do not edit.")
    w("#pragma once")
    w("")
    w("#include <cstdint>")
    w("")
    w("namespace atan_tables {")
    w("")
    w("// atan(i/%d) for i = 0 .. %d (the last pi/4) as binary fractions," % (ATAN_CELLS, ATAN_CELLS))
    w("// truncated, most significant word first.")
    w("constexpr int cells = %d, words = %d;" % (ATAN_CELLS, ATAN_WORDS))
    w("constexpr std::uint64_t atan_c[cells + 1][words] = {")
    for L in rows:
        ws = words(L, ATAN_WORDS)
        w("    {")
        for k in range(0, ATAN_WORDS, 3):
            w("        " + " ".join("0x%016xu," % v for v in ws[k:k + 3]))
        w("    },")
    w("};")
    w("")
    w("// 2^127/(2k + 1), truncated, k = 0 .. %d: {hi, lo} pairs." % (ATAN_TERMS - 1))
    w("constexpr int terms = %d;" % ATAN_TERMS)
    w("constexpr std::uint64_t inv_odd[terms][2] = {")
    for k in range(ATAN_TERMS):
        v = (1 << 127) // (2 * k + 1)
        w("    {0x%016xu, 0x%016xu}," % (v >> 64, v & (2**64 - 1)))
    w("};")
    w("")
    w("} // namespace atan_tables")
    print("\n".join(out))


if __name__ == "__main__":
    if sys.argv[1:] == ["atan"]:
        atan_table()
    else:
        main()
