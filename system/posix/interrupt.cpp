/*
 * Keeps the number of the first signal caught in a flag that the program polls; the handler does
 * nothing but store it.
 */
#include "system/interrupt.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile sig_atomic_t first = 0;

void note(int sig)
{
    if (first == 0)
        first = sig;
}

} // namespace

void interrupts_catch()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal ignored at the start, as under nohup, stays ignored.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = note;
        // A read or write cut short by the handler resumes instead of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

int interrupted()
{
    return first;
}

const char* signal_name(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}
