// The final key wait.
//
// On a terminal: non-canonical, no echo, no signal keys, no flow control, so
// that any key ends the wait; a key that sends several bytes is taken whole;
// the settings found are put back on every way out, a signal from outside
// included.  Otherwise: the next byte of standard input, if there is one.
//
// The signal handlers only note what arrived.  Every signal they catch is
// blocked except inside pselect, and the loop in next_byte, after pselect
// returns, is the only code that changes the terminal, puts it back, stops
// the program or ends it by a signal.  So no signal can come in the middle
// of a change of settings, and none that comes after the last one can
// undo it.
#include "system/console.h"
#include "key_decoder.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#ifndef NSIG
#define NSIG 65
#endif

namespace {

constexpr int tty = STDIN_FILENO;

// How long the rest of a key may take to arrive after its first byte.  A
// lone Esc ends the wait after this pause.
constexpr int rest_of_key_ms = 50;

// The signals whose default action ends the process, as far as this system
// has them; the real-time ones are added at run time.  SIGIO and SIGPWR end
// a process only on Linux (elsewhere SIGIO is ignored by default).
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGUSR1, SIGUSR2,
    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef __linux__
    SIGIO, SIGPWR,
#endif
};

constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

volatile sig_atomic_t arrived[NSIG];
volatile sig_atomic_t any_arrived = 0;

void note(int sig)
{
    arrived[sig] = 1;
    any_arrived = 1;
}

struct sigaction previous[NSIG];
bool caught[NSIG];   // the wait has its own handler for it
sigset_t blocked;    // blocked outside pselect: every caught signal and SIGCONT
sigset_t start_mask; // the mask the program came with, in force inside pselect

termios found;        // the settings to put back
bool wait_mode = false;  // the wait mode is in force, set by this wait

void catch_signal(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = note;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void default_action(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void take_over(int sig)
{
    if (sig <= 0 || sig >= NSIG || caught[sig])
        return;
    if (sigaction(sig, nullptr, &previous[sig]) != 0)
        return;
    // A signal that the program was started to ignore stays ignored.
    if (previous[sig].sa_handler == SIG_IGN)
        return;
    caught[sig] = true;
    sigaddset(&blocked, sig);
    arrived[sig] = 0;
    catch_signal(sig);
}

void install_handlers()
{
    sigemptyset(&blocked);
    // SIGCONT is blocked even if ignored: while blocked it stays pending, which
    // tells a stop that really happened from one that was discarded.
    sigaddset(&blocked, SIGCONT);
    sigprocmask(SIG_BLOCK, &blocked, &start_mask);
    for (int sig : ending_signals)
        take_over(sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        take_over(sig);
#endif
    for (int sig : stop_signals)
        take_over(sig);
    take_over(SIGCONT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    any_arrived = 0;
}

void remove_handlers()
{
    for (int sig = 1; sig < NSIG; sig++) {
        if (caught[sig]) {
            sigaction(sig, &previous[sig], nullptr);
            caught[sig] = false;
        }
    }
    // Whatever came after the last look is delivered now, to the program's
    // own dispositions, with the terminal already as it was found.
    sigprocmask(SIG_SETMASK, &start_mask, nullptr);
}

// Lets every signal that came while blocked reach its handler.
void take_pending()
{
    for (;;) {
        sigset_t p;
        sigpending(&p);
        bool any = false;
        for (int sig = 1; sig < NSIG; sig++)
            if (caught[sig] && sigismember(&p, sig) && !sigismember(&start_mask, sig))
                any = true;
        if (!any)
            return;
        sigset_t inside;
        sigprocmask(SIG_SETMASK, &start_mask, &inside);
        sigprocmask(SIG_SETMASK, &inside, nullptr);
    }
}

// The program may change the terminal: it is in the foreground of its
// controlling terminal, or the terminal is not the controlling one, where no
// job control applies.
bool foreground()
{
    pid_t fg = tcgetpgrp(tty);
    return fg < 0 ? errno == ENOTTY : fg == getpgrp();
}

void set_wait_mode()
{
    termios t = found;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | IGNCR | INLCR | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &t);
}

// Puts the settings back, if the wait mode is in force and the terminal is
// still the program's to change; in the background it belongs to the job in
// the foreground, whose shell has set it as it wants.
void restore()
{
    if (wait_mode && foreground())
        tcsetattr(tty, TCSANOW, &found);
    wait_mode = false;
}

// Stops the program by `sig` with its default action.  True if it stopped
// and was continued; false if the stop was discarded, as it is for a process
// group without a shell to continue it.
bool stop(int sig)
{
    default_action(sig);
    raise(sig);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);  // stopped here
    sigprocmask(SIG_BLOCK, &one, nullptr);
    catch_signal(sig);
    // A stop signal discards any SIGCONT pending before it, so one pending
    // now is the one that continued the program.
    sigset_t p;
    sigpending(&p);
    return sigismember(&p, SIGCONT);
}

// Ends the program by `sig`, as its default action does, so that the parent
// sees it.  Returns if that action does not end the process after all.
void end_by(int sig)
{
    restore();
    default_action(sig);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    sigprocmask(SIG_BLOCK, &one, nullptr);
    catch_signal(sig);
}

void act_on_signals()
{
    any_arrived = 0;
    for (int sig = 1; sig < NSIG; sig++) {
        bool stops = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
        if (arrived[sig] && sig != SIGCONT && !stops) {
            arrived[sig] = 0;
            end_by(sig);
        }
    }
    for (int sig : stop_signals) {
        if (arrived[sig]) {
            arrived[sig] = 0;
            restore();
            stop(sig);
        }
    }
    if (arrived[SIGCONT]) {
        arrived[SIGCONT] = 0;
        // Continued after a stop that the program could not see (SIGSTOP):
        // the shell may have put its own settings meanwhile.
        if (wait_mode && foreground())
            set_wait_mode();
    }
}

timespec deadline_after(int ms)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec++;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// The time left until `deadline`, false if none.
bool time_left(const timespec& deadline, timespec& left)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
        left.tv_sec--;
        left.tv_nsec += 1000000000L;
    }
    return left.tv_sec >= 0;
}

enum class got { byte, timeout, over };

// One byte of a key, waiting at most `ms` milliseconds (-1: for ever), with
// the terminal in the wait mode whenever the program may change it.  `over`:
// end of input or an error, as a read in the background of an orphaned
// process group gets.
got next_byte(unsigned char& c, int ms)
{
    timespec deadline = deadline_after(ms < 0 ? 0 : ms);
    for (;;) {
        if (any_arrived) {
            act_on_signals();
            continue;
        }
        if (!foreground()) {
            // A read here would stop the program with SIGTTIN: stop it so,
            // with the terminal untouched, once what came meanwhile is seen.
            wait_mode = false;
            take_pending();
            if (any_arrived)
                continue;
            if (!caught[SIGTTIN] || !stop(SIGTTIN))
                return got::over;
            continue;
        }
        if (!wait_mode) {
            // Entering the foreground: the settings are whatever the shell
            // handed over now.
            if (tcgetattr(tty, &found) != 0)
                return got::over;
            set_wait_mode();
            wait_mode = true;
        }
        timespec left;
        if (ms >= 0 && !time_left(deadline, left))
            return got::timeout;
        fd_set in;
        FD_ZERO(&in);
        FD_SET(tty, &in);
        int n = pselect(tty + 1, &in, nullptr, nullptr, ms < 0 ? nullptr : &left, &start_mask);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return got::over;
        if (n == 0)
            continue;  // the deadline, seen at the top
        ssize_t k = read(tty, &c, 1);
        if (k == 1)
            return got::byte;
        if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return got::over;
    }
}

// The bytes of a key after its first, each within the pause a key's bytes
// may take.
bool next_key_byte(void*, unsigned char& c)
{
    return next_byte(c, rest_of_key_ms) == got::byte;
}

void wait_on_terminal()
{
    install_handlers();
    unsigned char c;
    if (next_byte(c, -1) == got::byte) {
        byte_source rest{next_key_byte, nullptr};
        take_rest_of_key(c, rest);
    }
    restore();
    remove_handlers();
}

// Redirected: the next byte, if any.  End of input, a closed descriptor or a
// read error ends the wait at once; an interruption is retried, and input
// that would block (O_NONBLOCK) is waited for.
void wait_on_stream()
{
    unsigned char c;
    for (;;) {
        ssize_t n = read(tty, &c, 1);
        if (n >= 0)
            return;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{tty, POLLIN, 0};
            poll(&p, 1, -1);
        } else if (errno != EINTR) {
            return;
        }
    }
}

} // namespace

void key_wait()
{
    termios t;
    if (isatty(tty) && tcgetattr(tty, &t) == 0)
        wait_on_terminal();
    else
        wait_on_stream();
}
