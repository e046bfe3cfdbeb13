# armhf Linux (ARMv7, hard float; long double is double), statically linked, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triplet arm-linux-gnueabihf)
set(cross_multiarch arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes that the ABI for passing some aggregates changed in GCC 7.1;
# every object of this static build comes from the one compiler.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
