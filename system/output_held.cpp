// The report lines handed over to the system's write: on a terminal each
// line as it is made, for a user who watches a long run; elsewhere (a file,
// a pipe) the lines are held in one buffer and handed over when it fills,
// at the end of the run, before the key wait, before standard input is
// read and from the fault handler, so that a grid or a trace costs one
// write per buffer, not one per line.  The system's side is in
// held_output.h.
#include "output.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "held_output.h"

namespace {

output_writer writer = held_output::system_write;
bool line_by_line = true;
bool first = true;

// The held lines are held[sent, used): whole lines only, in order.  The
// fault handler may read both counts in signal context, so each is a
// volatile word changed by one store, and the order of the stores is what
// makes its view safe:
// - an append copies the line's bytes beyond `used` first and only then
//   moves `used` past them (a signal fence between, so the compiler keeps
//   that order): a handler sees the line whole or not at all, never a part,
//   and a line not yet counted has not been "written" (output_line has not
//   returned);
// - a hand-over moves `sent` past each write's count once the write has
//   returned, and at its end sets `used` to 0 before `sent`: in between
//   sent >= used, and the handler writes nothing, where the other order
//   would let it write the whole buffer a second time.
// What is left is the moment between a write's return and the move of
// `sent`: a handler there would write those bytes twice.  No fault reaches
// the handler there: the faults are the arithmetic's own (a trap raised by
// a floating-point instruction of this thread, which is synchronous, or a
// check made by ordinary code between two steps), the writer does no
// floating-point arithmetic, and the interrupt signals' handlers only
// record a number.
constexpr std::size_t capacity = 1 << 16;
char held[capacity];
volatile std::size_t sent = 0;
volatile std::size_t used = 0;

// The cause of a failed hand-over made where no caller takes it (before a
// read of standard input), returned by the next output call.
int deferred = 0;

int send(const char* text, std::size_t n, volatile std::size_t* progress)
{
    int e = 0;
    while (n > 0) {
        long k = writer(text, n);
        if (k <= 0) {
            if (held_output::again(k))
                continue;
            e = held_output::failure(k);
            break;
        }
        text += k;
        n -= static_cast<std::size_t>(k);
        if (progress)
            *progress = *progress + static_cast<std::size_t>(k);
    }
    return held_output::settled(e);
}

// Every held byte handed over; on a failure the rest is dropped (the
// output takes no more) and the cause returned.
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
    line_by_line = held_output::start();
    first = true;
}

void output_write_with(output_writer w)
{
    // What is held goes through the writer it was written for.
    deferred = hand_over();
    writer = w ? w : held_output::system_write;
}

int output_line(const char* text, std::size_t n)
{
    // The first line goes at once, wherever the output is: an output that
    // takes nothing (a full disk, a closed pipe) is known before the run's
    // work, and a reader waiting on the output sees the run begin.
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
    return held_output::ended(hand_over());
}

void output_before_input()
{
    int e = hand_over();
    if (e && !deferred)
        deferred = e;
}

// Async-signal-safe: the system's own write on the held bytes, nothing else.
void output_hand_over_at_fault()
{
    const std::size_t a = sent, b = used;
    if (a < b)
        held_output::write_at_fault(held + a, b - a);
    used = 0;
    sent = 0;
}
