// x87 settings; the handler that turns a trapped exception into the
// program's fault is the operating system's part (fpu_trap.h).
#include <cstdint>

#include "fpu_trap.h"
#include "real/fault.h"
#include "real/real.h"

namespace {

// Precision control 64 bits (0x300), round to nearest (0x000); invalid,
// divide-by-zero and overflow unmasked; denormal operand (0x02), underflow
// (0x10) and precision (0x20) masked.
constexpr std::uint16_t control_word = 0x0300 | 0x02 | 0x10 | 0x20;

} // namespace

void fpu_start()
{
    fpu_trap_start();

    std::uint16_t cw = control_word;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
}

std::uint16_t fpu_quiet()
{
    std::uint16_t before;
    asm volatile("fnstcw %0" : "=m"(before) : : "memory");
    // fpu_start's word with invalid (0x01), divide-by-zero (0x04) and
    // overflow (0x08) masked as well.
    std::uint16_t cw = control_word | 0x01 | 0x04 | 0x08;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
    return before;
}

void fpu_restore(std::uint16_t control)
{
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
}

unsigned fpu_raised()
{
    std::uint16_t sw;
    asm volatile("fnstsw %0\n\tfnclex" : "=m"(sw) : : "memory");
    return sw & (fp_invalid | fp_divide_by_zero | fp_overflow);
}
