// The trapped x87 exception as a Windows exception, taken by a vectored
// handler before any frame-based handler or the C runtime's SIGFPE can see it.
#include <windows.h>

#include "real/x87/fpu_trap.h"
#include "real/fault.h"

namespace {

LONG CALLBACK on_exception(EXCEPTION_POINTERS* e)
{
    switch (e->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
        break;
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // The status word saved at the trap holds every pending exception; the
    // exception code names only one of them.
    fp_check(e->ContextRecord->FltSave.StatusWord);
    switch (e->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        fp_fault(fp_kind::divide);
    case EXCEPTION_FLT_OVERFLOW:
        fp_fault(fp_kind::overflow);
    default:
        fp_fault(fp_kind::domain);
    }
}

} // namespace

void fpu_trap_start()
{
    static PVOID handler = nullptr;
    if (!handler)
        handler = AddVectoredExceptionHandler(1, on_exception);
}
