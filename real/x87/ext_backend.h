// The extended real on the x87 unit: each operation is one x87 instruction,
// written out here so that neither compiler chooses, folds or moves it.  The
// trailing fwait makes a trapped exception strike at the instruction that
// raised it; the "memory" clobber keeps every operation in its place among
// the calls around it, so that no line is written after a faulting step.
#pragma once

#include <cstdint>
#include <cstring>

#include "real/ext_bits.h"
#include "real/fault.h"

static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "the x87 backend needs the 80-bit long double");

struct ext {
    long double v;

    ext() = default;
    ext(single s) : v(s.f) {}
    ext(double x) : v(x) {}
    ext(std::int16_t n) : v(n) {}

    struct raw {};
    ext(raw, long double x) : v(x) {}
};

// Each operation is one instruction of the unit, inline, and a single or a
// double widens as the unit loads it: code that reads a constant many
// times keeps it narrow, and an interpreter's dispatch is a large part of
// a step's cost.
constexpr bool ext_in_unit = true;

inline ext operator+(ext x, ext y)
{
    long double r;
    asm volatile("fadd %%st(1), %%st\n\tfwait" : "=t"(r) : "0"(x.v), "u"(y.v) : "memory");
    return ext(ext::raw{}, r);
}

inline ext operator-(ext x, ext y)
{
    long double r;
    asm volatile("fsub %%st(1), %%st\n\tfwait" : "=t"(r) : "0"(x.v), "u"(y.v) : "memory");
    return ext(ext::raw{}, r);
}

inline ext operator*(ext x, ext y)
{
    long double r;
    asm volatile("fmul %%st(1), %%st\n\tfwait" : "=t"(r) : "0"(x.v), "u"(y.v) : "memory");
    return ext(ext::raw{}, r);
}

inline ext operator/(ext x, ext y)
{
    long double r;
    asm volatile("fdiv %%st(1), %%st\n\tfwait" : "=t"(r) : "0"(x.v), "u"(y.v) : "memory");
    return ext(ext::raw{}, r);
}

// A divisor is its value: the unit's division has nothing to do ahead.
struct ext_divisor {
    ext d;
};

inline ext_divisor divisor(ext d)
{
    return ext_divisor{d};
}

inline ext operator/(ext x, ext_divisor d)
{
    return x / d.d;
}

// The named operations on widened values: on the unit, the widenings are
// its loads and the product is its own.
inline ext mul_widened(single a, double v)
{
    return ext(a) * ext(v);
}

inline ext mul_widened(double u, double v)
{
    return ext(u) * ext(v);
}

inline ext sub_widened(double u, ext x)
{
    return ext(u) - x;
}

inline ext add_square(ext S, double r)
{
    return S + mul_widened(r, r);
}

// The square root of a finite double u > 0, correctly rounded: u widens to
// extended exactly, and fsqrt, one of the unit's basic operations, rounds
// the exact root once at the precision in force (64 bits, to nearest, set
// by fpu_start and fpu_quiet).  For u > 0 it raises no trapped exception.
inline ext sqrt_of_double(double u)
{
    long double r;
    asm volatile("fsqrt\n\tfwait" : "=t"(r) : "0"(ext(u).v) : "memory");
    return ext(ext::raw{}, r);
}

// The unordered case is tested first with a quiet compare, so the outcome
// does not depend on whether the compiler emits a signalling or a quiet
// compare for the ordered test that follows.
inline bool unordered(ext x, ext y)
{
    return __builtin_isunordered(x.v, y.v);
}

inline bool operator<(ext x, ext y)
{
    if (unordered(x, y))
        fp_fault(fp_kind::domain);
    return x.v < y.v;
}

inline bool operator>(ext x, ext y)
{
    return y < x;
}

inline single to_single(ext x)
{
    float f;
    asm volatile("fsts %0\n\tfwait" : "=m"(f) : "t"(x.v) : "memory");
    return single(f);
}

inline double to_double(ext x)
{
    double d;
    asm volatile("fstl %0\n\tfwait" : "=m"(d) : "t"(x.v) : "memory");
    return d;
}

// The difference on the unit, then its store to double.
inline double sub_widened_to_double(double u, ext x)
{
    return to_double(sub_widened(u, x));
}

inline ext_bits bits(ext x)
{
    ext_bits b;
    std::memcpy(&b.significand, &x.v, 8);
    std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&x.v) + 8, 2);
    return b;
}

inline ext from_bits(ext_bits b)
{
    // Loaded straight from two whole words: no zeroed long double stored
    // first and then patched, whose three stores under one load cost a
    // nanosecond or two on every result built.
    struct alignas(16) {
        std::uint64_t significand, sign_exponent;
    } w{b.significand, b.sign_exponent};
    long double v;
    asm("fldt %1" : "=t"(v) : "m"(w));
    return ext(ext::raw{}, v);
}
