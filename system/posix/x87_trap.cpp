// The trapped x87 exception as SIGFPE, its status word read from Linux's
// signal context.
#include <csignal>
#include <ucontext.h>

#include "real/x87/fpu_trap.h"
#include "real/fault.h"

namespace {

void on_sigfpe(int, siginfo_t* info, void* context)
{
    // Sent by a process (kill, sigqueue, tgkill: a code of 0 or below), not
    // raised by an operation: the sender's signal, to end the program by it
    // and not as a fault of the computation.  Blocked while this handler
    // runs, it is taken with its default action as the handler returns.
    if (info->si_code <= 0) {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGFPE, &sa, nullptr);
        raise(SIGFPE);
        return;
    }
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

void fpu_trap_start()
{
    // A SIGFPE blocked by the parent would turn a trapped fault into a
    // silent death by that signal, without the fault's message.
    sigset_t fpe;
    sigemptyset(&fpe);
    sigaddset(&fpe, SIGFPE);
    sigprocmask(SIG_UNBLOCK, &fpe, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = on_sigfpe;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
}
