// The tests run with the unit set as the programs set it, so that a fault
// in shipped code shows as the fault it would be in the program.
#include <gtest/gtest.h>

#include "real/real.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    fpu_start();
    return RUN_ALL_TESTS();
}
