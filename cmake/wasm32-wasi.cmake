# WebAssembly commands for WASI with Debian's clang, wasi-libc, libc++ and
# wasm-ld: the programs' own main() and argv, run by any WASI host (node's
# node:wasi in the tests, the site's own small host in a browser), with no
# runtime glue of a toolchain's own.  There is no x87 unit: the extended
# real is the software one.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_STRIP llvm-strip-14)
# wasi-libc keeps its headers and libraries under the wasm32-wasi multiarch
# directories of /usr, where Debian's clang looks for them.
set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No exceptions in the commands.  Optimised across files at the link, which
# makes the default fit a quarter faster here: the software real's
# operations are small functions in several files, and an ext passed to or
# returned from a call that stays goes through memory in this ABI, so the
# link inlines more than its default (6 % more).  A stack of 1 MiB instead
# of wasm-ld's 64 KiB default.
set(CMAKE_C_FLAGS_INIT "-flto")
set(CMAKE_CXX_FLAGS_INIT "-flto -fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-flto -Wl,--lto-O3 -Wl,-mllvm,-inline-threshold=2000 -Wl,-z,stack-size=1048576")
