// What a command-line tool needs to show its progress: whether standard
// error is a terminal, and a clock that only goes forward.
#pragma once

#include <cstdint>

bool error_is_terminal();

// Milliseconds since some fixed point in the past.
std::uint64_t clock_ms();
