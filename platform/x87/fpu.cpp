// x87 settings and the handler that turns a trapped exception into the
// program's fault.
#include <csignal>
#include <cstdint>
#include <ucontext.h>

#include "platform/real.h"

namespace {

// Precision control 64 bits (0x300), round to nearest (0x000); invalid,
// divide-by-zero and overflow unmasked; denormal operand (0x02), underflow
// (0x10) and precision (0x20) masked.
constexpr std::uint16_t control_word = 0x0300 | 0x02 | 0x10 | 0x20;

void on_sigfpe(int, siginfo_t* info, void* context)
{
    // Several exceptions may be pending at once: the status word at the
    // trap tells them all.
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    if (uc && uc->uc_mcontext.fpregs) {
#if defined(__i386__)
        fp_check(uc->uc_mcontext.fpregs->sw);
#else
        fp_check(uc->uc_mcontext.fpregs->swd);
#endif
    }
    switch (info->si_code) {
    case FPE_FLTDIV:
    case FPE_INTDIV:
        fp_fault(fp_kind::divide);
    case FPE_FLTOVF:
        fp_fault(fp_kind::overflow);
    default:
        fp_fault(fp_kind::domain);
    }
}

} // namespace

void fpu_start()
{
    struct sigaction sa {};
    sa.sa_sigaction = on_sigfpe;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);

    std::uint16_t cw = control_word;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
}
