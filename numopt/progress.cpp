/*
 * Keeps one status line on standard error, redrawn in place with a carriage return and blanked
 * with spaces; progress_start comes first, since progress_due stays false until it has found a
 * terminal.
 */
#include "numopt/progress.h"

#include <cstdio>
#include <cstring>

#include "number/e_format.h"
#include "system/terminal.h"

namespace {

constexpr std::uint64_t first_after_ms = 500, every_ms = 250;

bool enabled = false;
bool shown = false;
const char* program = "";
std::uint64_t next_ms = 0;
std::size_t shown_width = 0;

} // namespace

void progress_start(const char* name)
{
    program = name;
    enabled = error_is_terminal();
    shown = false;
    if (enabled)
        next_ms = clock_ms() + first_after_ms;
}

bool progress_due()
{
    if (!enabled)
        return false;
    std::uint64_t now = clock_ms();
    if (now < next_ms)
        return false;
    // Counted from now, not from the old deadline, so a long gap brings no burst of rewrites.
    next_ms = now + every_ms;
    return true;
}

void progress_show(std::uint64_t count, const char* what, const char* label, double value)
{
    char number[e_format_max + 1];
    number[e_format(value, number)] = 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "\r%s: %llu %s, %s = %s", program, static_cast<unsigned long long>(count),
                          what, label, number);
    if (n <= 0)
        return;
    // Measured again because n is the untruncated length, which can exceed the 159 characters
    // kept.
    std::size_t width = std::strlen(line);
    std::fputs(line, stderr);
    // Covers a longer earlier line's tail: width 52 after 60 adds 8 spaces.
    for (std::size_t i = width; i < shown_width; i++)
        std::fputc(' ', stderr);
    if (width > shown_width)
        shown_width = width;
    std::fflush(stderr);
    shown = true;
}

void progress_clear()
{
    if (!shown)
        return;
    std::fputc('\r', stderr);
    // From 1, as shown_width also counts the leading carriage return.
    for (std::size_t i = 1; i < shown_width; i++)
        std::fputc(' ', stderr);
    std::fputc('\r', stderr);
    std::fflush(stderr);
    shown = false;
}
