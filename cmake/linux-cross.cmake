# Shared by the cross toolchain files: Debian's cross compiler for
# `cross_triplet`, static linking, and the target's multiarch libraries
# (libmpfr-dev:<arch>) under /usr/lib/<multiarch>. Each file sets
# CMAKE_SYSTEM_PROCESSOR, cross_triplet, cross_multiarch and, where the
# kernel cannot run the programs itself, CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)
set(CMAKE_STRIP ${cross_triplet}-strip)
set(NUMOPT_STATIC ON CACHE BOOL "Link the programs and tests statically")
set(NUMOPT_FORTIFY_SOURCE 2 CACHE STRING "_FORTIFY_SOURCE level of the optimised builds")
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_LIBRARY_ARCHITECTURE ${cross_multiarch})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
