// The extended real in software: the 80-bit format (explicit integer bit,
// 15-bit exponent), round to nearest with ties to even, subnormals, and the
// three trapped faults detected in software.  Each operation computes its
// exact result and hands it to the one rounding routine (arith.h); every
// fault goes through soft::raise.  Finite normal operands take the inline
// path; zeros, subnormals, infinities, NaNs and the encodings the x87 unit
// does not support go out of line (edges.cpp) and rejoin the same
// arithmetic.
#pragma once

#include <cstdint>

#include "real/ext_bits.h"
#include "real/fault.h"

struct ext;

// The inline paths are the common case; the special ones are kept out of
// them, so that the normal path falls through with no call.
#if defined(__GNUC__)
#define SOFT_LIKELY(c) __builtin_expect(!!(c), 1)
#define SOFT_UNLIKELY(c) __builtin_expect(!!(c), 0)
#define SOFT_COLD __attribute__((cold, noinline))
#define SOFT_INLINE inline __attribute__((always_inline))
#else
#define SOFT_LIKELY(c) (c)
#define SOFT_UNLIKELY(c) (c)
#define SOFT_COLD
#define SOFT_INLINE inline
#endif

namespace soft {

// Exception flags, in the x87 status word's bit order.
enum : unsigned {
    invalid = fp_invalid,
    divide_by_zero = fp_divide_by_zero,
    overflow = fp_overflow,
    underflow = 0x10,
    inexact = 0x20
};

struct result {
    std::uint64_t m;
    std::uint16_t se;
    unsigned flags;
};

struct float_result {
    float v;
    unsigned flags;
};

struct double_result {
    double v;
    unsigned flags;
};

enum class order { less, equal, greater, unordered };

inline result add(ext x, ext y);
inline result sub(ext x, ext y);
inline result mul(ext x, ext y);
inline result div(ext x, ext y);
inline result from_float(float f);
inline result from_double(double d);
inline result from_int16(std::int16_t n);
inline float_result to_float(ext x);
inline double_result to_double(ext x);
inline order compare(ext x, ext y, unsigned& flags);

// The one fault entry point: a trapped flag ends the program, the first of
// invalid, divide-by-zero and overflow being the one named.
inline void raise(unsigned flags)
{
    if (SOFT_UNLIKELY(flags & (invalid | divide_by_zero | overflow)))
        fp_check(flags);
}

} // namespace soft

// Each operation, and each widening of a single or a double, is a call of
// its own: code that reads a constant many times widens it once, and an
// interpreter's dispatch is a small part of a step's cost.
constexpr bool ext_in_unit = false;

struct ext {
    std::uint64_t m;   // significand, integer bit in bit 63
    std::uint16_t se;  // sign in bit 15, biased exponent below

    ext() = default;
    ext(single s) { take(soft::from_float(s.f)); }
    ext(double x) { take(soft::from_double(x)); }
    ext(std::int16_t n) { take(soft::from_int16(n)); }
    ext(soft::result r) { take(r); }

private:
    void take(soft::result r)
    {
        soft::raise(r.flags);
        m = r.m;
        se = r.se;
    }
};

#include "arith.h"

inline ext operator+(ext x, ext y) { return ext(soft::add(x, y)); }
inline ext operator-(ext x, ext y) { return ext(soft::sub(x, y)); }
inline ext operator*(ext x, ext y) { return ext(soft::mul(x, y)); }
inline ext operator/(ext x, ext y) { return ext(soft::div(x, y)); }

// A divisor with the reciprocal of its significand.
struct ext_divisor {
    ext d;
    std::uint64_t v;
};

inline ext_divisor divisor(ext d)
{
    return ext_divisor{d, soft::divisor_reciprocal(d)};
}

inline ext operator/(ext x, ext_divisor d) { return ext(soft::div(x, d.d, d.v)); }

// The operations on widened values, the singles' and doubles' bits
// taken as they are (arith.h).
inline ext mul_widened(single a, double v)
{
    std::uint32_t ua;
    std::uint64_t uv;
    std::memcpy(&ua, &a.f, sizeof ua);
    std::memcpy(&uv, &v, sizeof uv);
    return ext(soft::mul_widened<soft::single_format, true>(ua, uv));
}

inline ext mul_widened(double u, double v)
{
    std::uint64_t uu, uv;
    std::memcpy(&uu, &u, sizeof uu);
    std::memcpy(&uv, &v, sizeof uv);
    return ext(soft::mul_widened<soft::double_format, true>(uu, uv));
}

inline ext sub_widened(double u, ext x)
{
    std::uint64_t uu;
    std::memcpy(&uu, &u, sizeof uu);
    return ext(soft::sub_widened<true>(uu, x));
}

inline ext add_square(ext S, double r)
{
    std::uint64_t u;
    std::memcpy(&u, &r, sizeof u);
    return ext(soft::add_square<true>(S, u));
}

// The square root of a finite double u > 0 by the integer method
// (real/functions/sqrt_ext.cpp): there is no instruction to take it.
ext sqrt_integer(double u);
inline ext sqrt_of_double(double u)
{
    return sqrt_integer(u);
}

// An unordered operand (a NaN) is the Domain fault.
inline bool operator<(ext x, ext y)
{
    if (SOFT_LIKELY(soft::both_finite_normal(x, y)))
        return soft::less_normal(x, y);
    unsigned flags = 0;
    soft::order o = soft::compare(x, y, flags);
    soft::raise(o == soft::order::unordered ? flags | soft::invalid : flags);
    return o == soft::order::less;
}

inline bool operator>(ext x, ext y)
{
    return y < x;
}

inline single to_single(ext x)
{
    soft::float_result r = soft::to_float(x);
    soft::raise(r.flags);
    return single(r.v);
}

inline double to_double(ext x)
{
    soft::double_result r = soft::to_double(x);
    soft::raise(r.flags);
    return r.v;
}

// u - x rounded to extended, then to double, the extended difference
// going to the second rounding unpacked (arith.h).
inline double sub_widened_to_double(double u, ext x)
{
    std::uint64_t uu;
    std::memcpy(&uu, &u, sizeof uu);
    soft::encoded n = soft::sub_widened_narrowed<true>(uu, x);
    soft::raise(n.flags);
    double v;
    std::memcpy(&v, &n.bits, sizeof v);
    return v;
}

inline ext_bits bits(ext x)
{
    return ext_bits{x.m, x.se};
}

inline ext from_bits(ext_bits b)
{
    return ext(soft::result{b.significand, b.sign_exponent, 0});
}

// Nothing to set: the software real rounds to nearest with a 64-bit
// significand and detects its faults itself.
inline void fpu_start()
{
}

inline std::uint16_t fpu_quiet()
{
    return 0;
}

inline void fpu_restore(std::uint16_t)
{
}

inline unsigned fpu_raised()
{
    return 0;
}
