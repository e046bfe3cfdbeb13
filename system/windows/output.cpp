// Report lines through the C runtime's text stream, which writes each line
// end as CR LF.  On a console each line is flushed as it is made; elsewhere
// the lines are held in one buffer of our own and handed to the stream when
// it fills, at the end of the run, before the key wait, before standard
// input is read and from the fault handler (see posix/output.cpp for why
// the handler's view of the two counts is safe: the same order of stores
// holds here, and the fault arrives on the faulting thread, from an
// arithmetic instruction, never from the writer).
#include "../output.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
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
bool line_by_line = true;
bool first = true;

constexpr std::size_t capacity = 1 << 16;
char held[capacity];
volatile std::size_t sent = 0;
volatile std::size_t used = 0;
int deferred = 0;

int send(const char* text, std::size_t n, volatile std::size_t* progress)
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
        if (progress)
            *progress = *progress + static_cast<std::size_t>(k);
    }
    if (e == 0)
        e = cause(false);
    // The runtime takes _IOLBF for full buffering: the flush is needed, and
    // it leaves the stream's own buffer empty for the fault handler's
    // write(2) to come after.
    int f = cause(std::fflush(stdout) != 0);
    return e ? e : f;
}

int hand_over()
{
    int e = sent < used ? send(held + sent, used - sent, &sent) : 0;
    used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    sent = 0;
    int d = deferred;
    deferred = 0;
    return e ? e : d;
}

// A run ended by exit() between its lines (memory refused in the middle of
// a run) still hands over what it holds; after output_end it holds nothing.
void hand_over_at_exit()
{
    hand_over();
}

} // namespace

void output_start()
{
    static bool registered = false;
    if (!registered)
        registered = std::atexit(hand_over_at_exit) == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    line_by_line = _isatty(_fileno(stdout)) != 0;
    first = true;
}

void output_write_with(output_writer w)
{
    deferred = hand_over();
    writer = w ? w : system_write;
}

int output_line(const char* text, std::size_t n)
{
    // The first line goes at once: an output that takes nothing is known
    // before the run's work.
    if (line_by_line || first) {
        first = false;
        int d = deferred;
        deferred = 0;
        int e = send(text, n, nullptr);
        return d ? d : e;
    }
    int e = 0;
    if (n > capacity - used)
        e = hand_over();
    if (n >= capacity) {
        int f = send(text, n, nullptr);
        return e ? e : f;
    }
    std::memcpy(held + used, text, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    used = used + n;
    return e;
}

int output_end()
{
    int e = hand_over();
    int f = cause(std::fflush(stdout) != 0);
    return e ? e : f;
}

void output_before_input()
{
    int e = hand_over();
    if (e && !deferred)
        deferred = e;
}

// The runtime's write on the descriptor, which makes the same line ends as
// the stream; the stream's buffer is empty after every hand-over.
void output_hand_over_at_fault()
{
    std::size_t a = sent;
    const std::size_t b = used;
    while (a < b) {
        int k = _write(_fileno(stdout), held + a, static_cast<unsigned>(b - a));
        if (k <= 0)
            break;
        a += static_cast<std::size_t>(k);
    }
    used = 0;
    sent = 0;
}

void output_lf()
{
    deferred = hand_over();
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// In the runtime's default text mode a read ends at a Ctrl-Z byte (0x1a),
// which would drop the rest of a data stream without a word.
void input_bytes()
{
    _setmode(_fileno(stdin), _O_BINARY);
}
