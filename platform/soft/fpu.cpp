// Nothing to set: the software extended real rounds to nearest with a
// 64-bit significand and detects its faults itself.
#include "platform/real.h"

void fpu_start()
{
}
