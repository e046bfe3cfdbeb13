// Waiting on a descriptor that was handed over non-blocking: a read or a
// write that would block waits here until it can go on.
#pragma once

// True once `fd` can be read (or written), or has an error or an end for
// the next call to report; false where the system cannot wait.
bool wait_ready(int fd, bool for_writing);
