// The handler for trapped x87 exceptions, one per operating system
// (posix/x87_trap.cpp, windows/x87_trap.cpp): it reads the status word at
// the trap, so that of several pending exceptions the first of invalid,
// divide-by-zero and overflow is named (fp_check).
#pragma once

void fpu_trap_start();
