// The tests run with the unit set as the programs set it, so that a fault
// in shipped code shows as the fault it would be in the program.  In a child
// started by run_child the body ends the process; a child that returns from
// the tests never reached it.
#include <gtest/gtest.h>

#include "real/real.h"
#include "support_windows.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    bool child = child_start(argc, argv);
    fpu_start();
    int r = RUN_ALL_TESTS();
    return child ? 126 : r;
}
