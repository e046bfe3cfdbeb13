// What both programs do around their computation: set-up at the start of
// main, the report line, and the end of the run.
#pragma once

// Floating-point settings and fault handler.  `name` is used in the
// write-error diagnostic.
void program_start(const char* name);

// One report line, " W = %e\n" and the like, handed to the system whole
// before the call returns, so that a fault never loses a line already
// written.
void report(const char* format, double value);

// One line of text of the program's own.
void message(const char* text);

// Line ends as the one byte LF from now on, on every system, for output
// whose bytes are to be the same everywhere (the text lines keep the
// system's own line end).
void lines_end_in_lf();

// Standard input read as the bytes it holds, as a file opened "rb" is read
// (a console's text mode would end it at a Ctrl-Z byte).
void standard_input_as_bytes();

// From now on the first line that cannot be written ends the program at
// once, with the write-error line and status 1: for a tool whose run would
// otherwise go on computing what no one can read.
void write_errors_end_the_run();

// The final key wait, then the exit status: 0, or 1 after a line that could
// not be written (reported on standard error as "<name>: write error: ...").
int program_end();

// The same end without the key wait, for a command-line tool.
int program_finish();

// Memory refused where a run cannot go on without it: what is held of the
// output written, the line "<name>: out of memory" on standard error and
// status 1.  (In a file of its own: the benchmarks link a silent report
// line in place of this file's neighbours.)
[[noreturn]] void out_of_memory();

// The final key wait on its own: one key from a terminal, without echo and
// without signals, the terminal left as it was found; otherwise one byte of
// standard input.  End of input or a read error ends the wait at once.
void key_wait();
