/*
 * Each line passes through put_line to the system's output, and the first errno that comes back
 * stays in write_errno until the end of the run turns it into a diagnostic and status 1.
 * program_start sets up the output and the floating-point unit, so it comes before the first line.
 * After write_errors_end_the_run a failure exits from note_error itself.
 */
#include "system/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number/e_format.h"
#include "real/real.h"
#include "memory.h"
#include "output.h"

namespace {

const char* program_name = "";
int write_errno = 0;  // the cause of the first line that could not be written
bool end_at_error = false;

int write_status()
{
    if (write_errno == 0)
        return 0;
    std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(write_errno));
    return 1;
}

void note_error(int e)
{
    if (e != 0 && write_errno == 0) {
        write_errno = e;
        if (end_at_error)
            std::exit(write_status());
    }
}

void put_line(const char* text, std::size_t n)
{
    note_error(output_line(text, n));
}

} // namespace

void program_start(const char* name)
{
    program_name = name;
    memory_program_name = name;
    output_start();
    fpu_start();
}

// The format's text with its one "%e" replaced by the value ("%%" gives a
// percent sign), written as one line.
void report(const char* format, double value)
{
    char line[256];
    std::size_t n = 0;
    for (const char* f = format; *f; f++) {
        // Room for a whole value is kept before each step, so neither a number nor a plain
        // character can overrun; longer text goes out in pieces.
        if (n + e_format_max > sizeof line) {
            put_line(line, n);
            n = 0;
        }
        if (f[0] == '%' && f[1] == 'e') {
            n += e_format(value, line + n);
            f++;
        } else {
            if (f[0] == '%' && f[1] == '%')
                f++;
            line[n++] = *f;
        }
    }
    put_line(line, n);
}

void message(const char* text)
{
    put_line(text, std::strlen(text));
}

void write_errors_end_the_run()
{
    end_at_error = true;
}

void lines_end_in_lf()
{
    output_lf();
}

void standard_input_as_bytes()
{
    input_bytes();
}

int program_end()
{
    // Held lines go out before the wait, and the status is taken last so that it counts their
    // failure.
    note_error(output_end());
    key_wait();
    return write_status();
}

int program_finish()
{
    note_error(output_end());
    return write_status();
}
