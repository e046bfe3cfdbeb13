// Standard input as a stream of data, read as it comes.
#pragma once

#include <cstddef>

// Up to n bytes of standard input into `buffer`: the count, 0 at its end,
// or -1 with the cause (an errno value) in `cause`.  Input handed over
// non-blocking is waited for.  A count below n is not the end: on a
// terminal it is one line, and only a 0 (the end-of-file key at the start
// of a line) ends the input, so a caller that stops at the first 0 never
// asks the terminal for a second one.
long read_input(char* buffer, std::size_t n, int& cause);
