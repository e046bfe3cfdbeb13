// The differential check shared by the sine, cosine and tangent targets
// (the arctangent's uses its oracle and its report):
// the function against MPFR's result rounded once to a 64-bit significand,
// its quick path against its slow path, and the slow path against MPFR.
// Each 9 bytes of the input are one case: a double (the first byte its
// lowest) and a widening of the quick path's error allowance, 0 to 24 (a
// wider allowance only decides less often, never otherwise).  A difference
// aborts with the argument and both results.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <mpfr.h>

#include "real/real.h"

namespace trig_fuzz {

struct function {
    const char* name;
    ext (*f)(double);
    int (*oracle)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    bool (*quick)(double, ext_bits&, int);
    ext_bits (*slow)(double, int&);
};

inline double double_of(std::uint64_t b)
{
    double u;
    std::memcpy(&u, &b, sizeof u);
    return u;
}

struct oracle_state {
    mpfr_t x, s;
    mpz_t z;
    oracle_state()
    {
        mpfr_init2(x, 53);
        mpfr_init2(s, 64);
        mpz_init(z);
    }
};

// The correctly rounded result of a finite u as an extended value, for a
// function whose nonzero results are never extended subnormals (|sin u|,
// |cos u|, |tan u| and |atan u| are at least 2^-1075 here).
inline ext_bits mpfr_result(const function& fn, double u)
{
    static oracle_state o;
    mpfr_set_d(o.x, u, MPFR_RNDN);
    fn.oracle(o.s, o.x, MPFR_RNDN);
    std::uint16_t sign = mpfr_signbit(o.s) ? 0x8000 : 0;
    if (mpfr_zero_p(o.s))
        return ext_bits{0, sign};
    // |s| = 0.1... 2^e: the significand s 2^(64 - e), an integer.
    long e = mpfr_get_exp(o.s);
    mpfr_abs(o.s, o.s, MPFR_RNDN);
    mpfr_mul_2si(o.s, o.s, 64 - e, MPFR_RNDN);
    mpfr_get_z(o.z, o.s, MPFR_RNDN);
    std::uint64_t sig = 0;
    std::size_t words = 0;
    mpz_export(&sig, &words, -1, sizeof sig, 0, 0, o.z);
    return ext_bits{sig, static_cast<std::uint16_t>(sign | (e - 1 + 16383))};
}

[[noreturn]] inline void differ(const function& fn, const char* what, double u, ext_bits got, ext_bits want)
{
    std::fprintf(stderr, "%s: %s(%a): %04x:%016llx, not %04x:%016llx\n", what, fn.name, u, got.sign_exponent,
                 static_cast<unsigned long long>(got.significand), want.sign_exponent,
                 static_cast<unsigned long long>(want.significand));
    std::abort();
}

inline void check(const function& fn, std::uint64_t b, int widen)
{
    double u = double_of(b);
    ext_bits got = bits(fn.f(u));
    if (!std::isfinite(u)) {
        // The invalid result for an infinity; a NaN widened and quieted.
        std::uint64_t f = b & ((std::uint64_t(1) << 52) - 1);
        ext_bits want = f ? ext_bits{(std::uint64_t(3) << 62) | (f << 11), static_cast<std::uint16_t>((b >> 63 ? 0x8000 : 0) | 0x7fff)}
                          : ext_bits{std::uint64_t(3) << 62, 0xffff};
        if (!(got == want))
            differ(fn, "not finite", u, got, want);
        return;
    }
    ext_bits want = mpfr_result(fn, u);
    if (!(got == want))
        differ(fn, "against MPFR", u, got, want);
    if (std::fabs(u) < 0x1p-32)
        return;  // u itself, or 1: neither path is taken
    int words;
    ext_bits slow = fn.slow(u, words);
    ext_bits quick;
    if (fn.quick(u, quick, widen) && !(quick == slow))
        differ(fn, "quick path against slow path", u, quick, slow);
    if (!(slow == want))
        differ(fn, "slow path against MPFR", u, slow, want);
}

inline int run(const function& fn, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 8 <= size; i += 9) {
        std::uint64_t b = 0;
        for (int k = 7; k >= 0; k--)
            b = (b << 8) | data[i + k];
        check(fn, b, i + 8 < size ? data[i + 8] % 25 : 0);
    }
    return 0;
}

} // namespace trig_fuzz
