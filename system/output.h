// The system's side of the report lines, one file per system: what is set
// at the start, one line taken whole (handed over at once on a terminal,
// or held with the lines before it), and every held line handed over at
// the end.  A result is 0, or the cause (an errno value) of a failed write.
#pragma once

#include <cstddef>

void output_start();
int output_line(const char* text, std::size_t n);
int output_end();

// The call output_line hands its bytes to, for a test that needs a short
// write or a busy descriptor (null puts the system's back): as write(2) on
// standard output, the count taken, perhaps fewer than n, or -1 with errno
// set.
using output_writer = long (*)(const char* text, std::size_t n);
void output_write_with(output_writer w);

// The held lines handed over before standard input is read (a failure is
// returned by the next output call).
void output_before_input();

// The held lines written with write(2) alone, from the fault handler before
// its own lines: safe in signal context.
void output_hand_over_at_fault();

// From now on a line end is written as the one byte LF on every system.
void output_lf();

// Standard input read as its bytes, with no line ends translated and no
// end-of-file byte.
void input_bytes();
