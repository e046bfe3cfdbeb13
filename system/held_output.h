// What each system gives the held report lines (output_held.cpp): its own
// write, what a failed write means there, and how its stream is settled.
// One file per system defines them: posix/output.cpp, windows/output.cpp.
#pragma once

#include <cstddef>

namespace held_output {

// The system's write of report bytes on standard output, as write(2): the
// count taken, perhaps fewer than n, or -1 with errno set.
long system_write(const char* text, std::size_t n);

// After a write of k <= 0 bytes: true where the write should simply be
// made again (an interrupt; a busy descriptor that has room now).
bool again(long k);

// The cause (an errno value) of a write of k <= 0 bytes that is not made
// again.
int failure(long k);

// After the writes of one hand-over, e the cause of their failure or 0:
// the cause, with whatever the system's stream adds to it.
int settled(int e);

// At the end of a run, e the cause of a failed hand-over or 0.
int ended(int e);

// Set up standard output at the start of a run; true if it is a terminal,
// where each line goes as it is made.
bool start();

// Every one of the n bytes written with the system's own call, as far as
// it takes them, safe in signal context.
void write_at_fault(const char* text, std::size_t n);

} // namespace held_output
