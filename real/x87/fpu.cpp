// x87 settings; the handler that turns a trapped exception into the
// program's fault is the operating system's part (fpu_trap.h).
#include <cstdint>

#include "fpu_trap.h"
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
