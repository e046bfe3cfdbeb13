# 32-bit x86 Linux, statically linked. No emulator: the x86-64 kernel runs
# i386 programs itself, and the x87 unit's traps reach them, which they do not
# under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triplet i686-linux-gnu)
set(cross_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
