// The page's and node's hosts block in every read and write: a descriptor
// is never busy, and there is nothing to wait on.
#include "../ready.h"

bool wait_ready(int, bool)
{
    return false;
}
