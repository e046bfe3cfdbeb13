// The C runtime's SIGINT (Ctrl-C), SIGBREAK (Ctrl-Break) and SIGTERM; its
// handler runs on a thread of its own and only notes the signal.
#include "system/interrupt.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile sig_atomic_t first = 0;

void note(int sig)
{
    if (first == 0)
        first = sig;
    // The runtime puts the default action back before each call.
    std::signal(sig, note);
}

} // namespace

void interrupts_catch()
{
    for (int sig : {SIGINT, SIGBREAK, SIGTERM}) {
        if (std::signal(sig, note) == SIG_IGN)
            std::signal(sig, SIG_IGN);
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
    case SIGBREAK:
        return "SIGBREAK";
    case SIGTERM:
        return "SIGTERM";
    }
    return "a signal";
}
