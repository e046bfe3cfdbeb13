// The floating-point fault: the one way a program ends abnormally.
#pragma once

enum class fp_kind { domain, divide, overflow };

// Writes "Floating point error: <kind>." and "Abnormal program termination"
// on standard error and ends the process with status 3 at once: no exit
// handlers, no flushing of standard output, no key wait.  Safe to call from
// a signal handler.
[[noreturn]] void fp_fault(fp_kind kind);
