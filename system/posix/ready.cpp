/*
 * Sleeps in poll without a time limit; a signal's EINTR only starts the wait again.
 */
#include "../ready.h"

#include <cerrno>
#include <poll.h>

bool wait_ready(int fd, bool for_writing)
{
    pollfd p{fd, static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
    for (;;) {
        int r = poll(&p, 1, -1);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}
