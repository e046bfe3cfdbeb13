// For the searches of hard arguments: how near a correctly rounded result
// comes to a midpoint of the extended format, where rounding is hardest to
// decide.
#pragma once

#include <gmp.h>
#include <mpfr.h>

// |s 2^-exponent - nearest midpoint| in units of the 64-bit last place, for
// a value s of the function computed to 400 bits (s is used up).
inline double distance_from_midpoint(mpfr_t s)
{
    mpfr_t t;
    mpfr_init2(t, 400);
    mpfr_abs(s, s, MPFR_RNDN);
    // s scaled to [2^63, 2^64): the fraction's distance from 1/2.
    mpfr_mul_2si(s, s, 64 - mpfr_get_exp(s), MPFR_RNDN);
    mpfr_floor(t, s);
    mpfr_sub(s, s, t, MPFR_RNDN);
    mpfr_sub_d(s, s, 0.5, MPFR_RNDN);
    mpfr_abs(s, s, MPFR_RNDN);
    double d = mpfr_get_d(s, MPFR_RNDN);
    mpfr_clear(t);
    return d;
}

// The same for f(u), f one of MPFR's functions of one argument.
inline double distance_from_midpoint(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double u)
{
    mpfr_t x, s;
    mpfr_inits2(400, x, s, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, u, MPFR_RNDN);
    f(s, x, MPFR_RNDN);
    double d = distance_from_midpoint(s);
    mpfr_clears(x, s, static_cast<mpfr_ptr>(nullptr));
    return d;
}
