// Report lines through the C runtime's text stream, which writes each line
// end as CR LF.  On a console each line is flushed as it is made; elsewhere
// the lines are held (output_held.cpp) and handed to the stream, which is
// flushed after every hand-over, so that its own buffer is empty for the
// fault handler's write to come after (the fault arrives on the faulting
// thread, from an arithmetic instruction, never from the writer).
#include "../output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "../held_output.h"

namespace {

// The error indicator as well as the result: one C runtime reports success
// for a line whose write failed, with errno and the indicator set.
int cause(bool failed)
{
    if (!failed && !std::ferror(stdout))
        return 0;
    return errno ? errno : EIO;
}

} // namespace

namespace held_output {

long system_write(const char* text, std::size_t n)
{
    std::size_t k = std::fwrite(text, 1, n, stdout);
    return k == 0 && n > 0 ? -1 : static_cast<long>(k);
}

bool again(long k)
{
    return k < 0 && errno == EINTR;
}

int failure(long)
{
    return cause(true);
}

int settled(int e)
{
    if (e == 0)
        e = cause(false);
    // The runtime takes _IOLBF for full buffering: the flush is needed.
    int f = cause(std::fflush(stdout) != 0);
    return e ? e : f;
}

int ended(int e)
{
    int f = cause(std::fflush(stdout) != 0);
    return e ? e : f;
}

bool start()
{
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return _isatty(_fileno(stdout)) != 0;
}

// The runtime's write on the descriptor, which makes the same line ends as
// the stream.
void write_at_fault(const char* text, std::size_t n)
{
    while (n > 0) {
        int k = _write(_fileno(stdout), text, static_cast<unsigned>(n));
        if (k <= 0)
            return;
        text += k;
        n -= static_cast<std::size_t>(k);
    }
}

} // namespace held_output

void output_lf()
{
    // What is held goes with the line ends it was written for.
    output_before_input();
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// In the runtime's default text mode a read ends at a Ctrl-Z byte (0x1a),
// which would drop the rest of a data stream without a word.
void input_bytes()
{
    _setmode(_fileno(stdin), _O_BINARY);
}
