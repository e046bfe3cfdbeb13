// Report lines through the C runtime's text stream, which writes each line
// end as CR LF.
#include "../output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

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

void output_start()
{
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

int output_line(const char* text, std::size_t n)
{
    // The runtime takes _IOLBF for full buffering: the flush is needed.
    int e = cause(std::fwrite(text, 1, n, stdout) != n);
    int f = cause(std::fflush(stdout) != 0);
    return e ? e : f;
}

int output_end()
{
    return cause(std::fflush(stdout) != 0);
}

void output_lf()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// In the runtime's default text mode a read ends at a Ctrl-Z byte (0x1a),
// which would drop the rest of a data stream without a word.
void input_bytes()
{
    _setmode(_fileno(stdin), _O_BINARY);
}
