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

long system_write(const char* text, std::size_t n)
{
    std::size_t k = std::fwrite(text, 1, n, stdout);
    return k == 0 && n > 0 ? -1 : static_cast<long>(k);
}

output_writer writer = system_write;

} // namespace

void output_start()
{
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void output_write_with(output_writer w)
{
    writer = w ? w : system_write;
}

int output_line(const char* text, std::size_t n)
{
    int e = 0;
    while (n > 0 && e == 0) {
        long k = writer(text, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            e = cause(true);
            break;
        }
        text += k;
        n -= static_cast<std::size_t>(k);
    }
    if (e == 0)
        e = cause(false);
    // The runtime takes _IOLBF for full buffering: the flush is needed.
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
