// A long run's progress on standard error, when it is a terminal: one line,
// rewritten at most four times a second from half a second on, and erased
// before any other line is written and at the end.
#pragma once

#include <cstdint>

void progress_start(const char* name);

// True when the line is to be written now; then progress_show writes it:
// the count so far (evaluations of W, or chords) and the value to show.
bool progress_due();
void progress_show(std::uint64_t count, const char* what, const char* label, double value);

// Erases the line, if one is shown.
void progress_clear();
