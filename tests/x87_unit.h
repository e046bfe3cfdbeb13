// The x87 unit on raw encodings, every exception masked, 64-bit precision,
// round to nearest: the reference that the software real is checked
// against.  Operands are loaded with fldt, which takes every encoding as it
// is, and results are stored with fstpt; the flags are the status word's
// invalid, divide-by-zero, overflow, underflow and inexact (the denormal
// operand flag has no counterpart in the software real).
#pragma once

#include <cstdint>
#include <cstring>

#include "real/ext_bits.h"
#include "real/real.h"

namespace x87 {

constexpr unsigned five_flags = 0x3d;

// The unit's settings for the duration of a check.
struct masked_unit {
    std::uint16_t saved;
    masked_unit()
    {
        std::uint16_t cw = 0x037f;
        asm volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(cw));
    }
    ~masked_unit() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved)); }
    masked_unit(const masked_unit&) = delete;
    masked_unit& operator=(const masked_unit&) = delete;
};

// The 80-bit encoding as it lies in memory: significand, then sign and exponent.
struct tbyte {
    std::uint64_t m;
    std::uint16_t se;
};

struct outcome {
    ext_bits r;
    unsigned flags;
};

inline tbyte to_tbyte(ext_bits b)
{
    return tbyte{b.significand, b.sign_exponent};
}

inline outcome arith(char op, ext_bits a, ext_bits b)
{
    tbyte x = to_tbyte(a), y = to_tbyte(b), r{};
    std::uint16_t sw = 0;
#define X87_OP(insn)                                                                               \
    asm volatile("fnclex\n\tfldt %[y]\n\tfldt %[x]\n\t" insn " %%st(1), %%st\n\tfstpt %[r]\n\t"  \
                 "fstp %%st(0)\n\tfnstsw %[sw]"                                                     \
                 : [r] "=m"(r), [sw] "=m"(sw)                                                       \
                 : [x] "m"(x), [y] "m"(y)                                                           \
                 : "st", "st(1)")
    switch (op) {
    case '+':
        X87_OP("fadd");
        break;
    case '-':
        X87_OP("fsub");
        break;
    case '*':
        X87_OP("fmul");
        break;
    default:
        X87_OP("fdiv");
        break;
    }
#undef X87_OP
    return outcome{ext_bits{r.m, r.se}, sw & five_flags};
}

// The software real's operation that arith carries out for `op`.
inline soft::result soft_arith(char op, ext x, ext y)
{
    switch (op) {
    case '+':
        return soft::add(x, y);
    case '-':
        return soft::sub(x, y);
    case '*':
        return soft::mul(x, y);
    default:
        return soft::div(x, y);
    }
}

// The narrowings, as fstps and fstpl store them.
struct single_outcome {
    std::uint32_t bits;
    unsigned flags;
};
struct double_outcome {
    std::uint64_t bits;
    unsigned flags;
};

inline single_outcome to_single(ext_bits a)
{
    tbyte x = to_tbyte(a);
    float f;
    std::uint16_t sw;
    asm volatile("fnclex\n\tfldt %[x]\n\tfstps %[f]\n\tfnstsw %[sw]"
                 : [f] "=m"(f), [sw] "=m"(sw)
                 : [x] "m"(x)
                 : "st");
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return single_outcome{u, sw & five_flags};
}

inline double_outcome to_double(ext_bits a)
{
    tbyte x = to_tbyte(a);
    double d;
    std::uint16_t sw;
    asm volatile("fnclex\n\tfldt %[x]\n\tfstpl %[d]\n\tfnstsw %[sw]"
                 : [d] "=m"(d), [sw] "=m"(sw)
                 : [x] "m"(x)
                 : "st");
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return double_outcome{u, sw & five_flags};
}

// The widenings of single and double encodings, as flds and fldl load them.
inline outcome from_single(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    tbyte r{};
    std::uint16_t sw;
    asm volatile("fnclex\n\tflds %[f]\n\tfstpt %[r]\n\tfnstsw %[sw]"
                 : [r] "=m"(r), [sw] "=m"(sw)
                 : [f] "m"(f)
                 : "st");
    return outcome{ext_bits{r.m, r.se}, sw & five_flags};
}

inline outcome from_double(std::uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    tbyte r{};
    std::uint16_t sw;
    asm volatile("fnclex\n\tfldl %[d]\n\tfstpt %[r]\n\tfnstsw %[sw]"
                 : [r] "=m"(r), [sw] "=m"(sw)
                 : [d] "m"(d)
                 : "st");
    return outcome{ext_bits{r.m, r.se}, sw & five_flags};
}

// The quiet comparison (fucomip): -1 less, 0 equal, 1 greater, 2 unordered.
struct compare_outcome {
    int order;
    unsigned flags;
};

inline compare_outcome compare(ext_bits a, ext_bits b)
{
    tbyte x = to_tbyte(a), y = to_tbyte(b);
    unsigned char zf, pf, cf;
    std::uint16_t sw;
    asm volatile("fnclex\n\tfldt %[y]\n\tfldt %[x]\n\tfucomip %%st(1), %%st\n\t"
                 "setz %[zf]\n\tsetp %[pf]\n\tsetc %[cf]\n\tfstp %%st(0)\n\tfnstsw %[sw]"
                 : [zf] "=q"(zf), [pf] "=q"(pf), [cf] "=q"(cf), [sw] "=m"(sw)
                 : [x] "m"(x), [y] "m"(y)
                 : "st", "st(1)", "cc");
    int order = pf ? 2 : zf ? 0 : cf ? -1 : 1;
    return compare_outcome{order, sw & five_flags};
}

// The software real's order as compare gives it: -1, 0, 1 or 2.
inline int order_code(soft::order o)
{
    return o == soft::order::less ? -1 : o == soft::order::equal ? 0 : o == soft::order::greater ? 1 : 2;
}

} // namespace x87
