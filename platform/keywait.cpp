// The final key wait.
//
// On a terminal: non-canonical, no echo, no signal keys, no flow control, so
// that any key ends the wait; a key that sends several bytes is taken whole;
// the settings found are put back on every way out, a signal from outside
// included.  Otherwise: the next byte of standard input, if there is one.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int tty = STDIN_FILENO;

// How long the rest of a key may take to arrive after its first byte.  A
// lone Esc ends the wait after this pause.
constexpr int rest_of_key_ms = 50;

termios found;  // the settings as the wait found them
volatile sig_atomic_t waiting = 0;  // the wait mode is (to be) in force

void set_wait_mode()
{
    termios t = found;
    t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~(IXON | BRKINT);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &t);
}

void restore()
{
    tcsetattr(tty, TCSANOW, &found);
}

bool in_foreground()
{
    return tcgetpgrp(tty) == getpgrp();
}

void unblock(int sig)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// SIGTERM, SIGHUP, SIGINT, SIGQUIT: put the terminal back, then die of the
// same signal so that the parent sees it.
void on_end_signal(int sig)
{
    if (waiting)
        restore();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
}

void catch_signal(int sig);

// SIGTSTP: put the terminal back and stop; when continued, wait on.
void on_stop_signal(int sig)
{
    int saved_errno = errno;
    if (waiting)
        restore();
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    // Continued here, or not stopped at all: a process group without a
    // shell to continue it (an orphaned one) discards the stop.
    catch_signal(sig);
    if (waiting && in_foreground())
        set_wait_mode();
    errno = saved_errno;
}

// SIGCONT: after any stop, in the foreground again, the wait mode returns.
// In the background the read stops the process until it is brought back.
void on_continue(int)
{
    int saved_errno = errno;
    if (waiting && in_foreground())
        set_wait_mode();
    errno = saved_errno;
}

constexpr int handled[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT};
constexpr unsigned n_handled = sizeof handled / sizeof handled[0];
struct sigaction previous[n_handled];

void catch_signal(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = sig == SIGTSTP ? on_stop_signal : sig == SIGCONT ? on_continue : on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (int other : handled)
        sigaddset(&sa.sa_mask, other);
    if (sig == SIGTSTP)
        sigdelset(&sa.sa_mask, SIGCONT);  // the continuation runs while the stop handler waits
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

void install_handlers()
{
    for (unsigned i = 0; i < n_handled; i++) {
        sigaction(handled[i], nullptr, &previous[i]);
        // A signal that the program was started to ignore stays ignored.
        if (previous[i].sa_handler != SIG_IGN)
            catch_signal(handled[i]);
    }
}

void remove_handlers()
{
    for (unsigned i = 0; i < n_handled; i++)
        sigaction(handled[i], &previous[i], nullptr);
}

// One byte, waiting at most `ms` milliseconds (-1: for ever).  False at a
// timeout, at end of input and on an error.
bool next_byte(unsigned char& c, int ms)
{
    for (;;) {
        if (ms >= 0) {
            pollfd p{tty, POLLIN, 0};
            int n = poll(&p, 1, ms);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
        }
        ssize_t n = read(tty, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1;
    }
}

bool is_continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// The bytes that follow the first byte `c` of one key.
void rest_of_key(unsigned char c)
{
    unsigned char n;
    if (c == 0x1b) {
        // Esc alone, or the start of a sequence, or Alt with a key.
        if (!next_byte(n, rest_of_key_ms))
            return;
        if (n == 0x1b && !next_byte(n, rest_of_key_ms))  // Alt with a sequence
            return;
        if (n == '[') {
            // Control sequence: parameters up to a final byte in @ .. ~; the
            // Linux console's function keys add one letter after "[[".
            if (!next_byte(n, rest_of_key_ms))
                return;
            if (n == '[') {
                next_byte(n, rest_of_key_ms);
                return;
            }
            while (!(n >= 0x40 && n <= 0x7e))
                if (!next_byte(n, rest_of_key_ms))
                    return;
            return;
        }
        if (n == 'O') {
            next_byte(n, rest_of_key_ms);
            return;
        }
        c = n;  // Alt with a character, possibly a multi-byte one
    }
    int more = c >= 0xf0 && c < 0xf8 ? 3 : c >= 0xe0 && c < 0xf0 ? 2 : c >= 0xc0 && c < 0xe0 ? 1 : 0;
    while (more-- > 0) {
        if (!next_byte(n, rest_of_key_ms) || !is_continuation(n))
            return;
    }
}

void wait_on_terminal()
{
    install_handlers();
    waiting = 1;
    set_wait_mode();
    unsigned char c;
    if (next_byte(c, -1))
        rest_of_key(c);
    restore();
    waiting = 0;
    remove_handlers();
}

} // namespace

void key_wait()
{
    if (isatty(tty) && tcgetattr(tty, &found) == 0) {
        wait_on_terminal();
        return;
    }
    // Redirected: the next byte, if any.  End of input, a closed descriptor
    // or a read error ends the wait at once; only an interruption is retried.
    unsigned char c;
    while (read(tty, &c, 1) < 0 && errno == EINTR) {
    }
}
