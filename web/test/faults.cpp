// A command for the WebAssembly tests: one report line, then the fault
// named by the argument, then a line that must never be written.
#include <cstring>

#include "system/console.h"
#include "real/real.h"

namespace {

volatile double zero = 0.0;
volatile double one = 1.0;
volatile double huge = 1e300;

ext ex(volatile double& v)
{
    return ext(static_cast<double>(v));
}

} // namespace

int main(int argc, char** argv)
{
    program_start("faults");
    report(" before = %e\n", 1.0);
    const char* which = argc > 1 ? argv[1] : "";
    double r = 0.0;
    if (std::strcmp(which, "domain") == 0)
        r = to_double(ex(zero) / ex(zero));
    else if (std::strcmp(which, "divide") == 0)
        r = to_double(ex(one) / ex(zero));
    else if (std::strcmp(which, "overflow") == 0)
        r = to_double(ex(huge) * ex(huge));
    report(" after = %e\n", r);
    return program_end();
}
