# MPFR and GMP for the reference model, as the interface library
# numopt_mpfr: the target's own when cross-compiling (Debian's multiarch
# packages, libmpfr-dev:arm64 and the like, linked statically), else the
# machine's.  numopt_mpfr exists only where both are found; Debian has none
# for MinGW.
include_guard(GLOBAL)
if(WIN32)
  return()
elseif(CMAKE_CROSSCOMPILING)
  set(multiarch /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  find_library(MPFR_LIBRARY NAMES libmpfr.a HINTS ${multiarch} NO_CMAKE_FIND_ROOT_PATH)
  find_library(GMP_LIBRARY NAMES libgmp.a HINTS ${multiarch} NO_CMAKE_FIND_ROOT_PATH)
  find_path(MPFR_INCLUDE mpfr.h HINTS /usr/include NO_CMAKE_FIND_ROOT_PATH)
else()
  find_library(MPFR_LIBRARY mpfr)
  find_library(GMP_LIBRARY gmp)
  find_path(MPFR_INCLUDE mpfr.h)
endif()
if(MPFR_LIBRARY AND GMP_LIBRARY AND MPFR_INCLUDE)
  add_library(numopt_mpfr INTERFACE)
  target_include_directories(numopt_mpfr INTERFACE ${MPFR_INCLUDE})
  target_link_libraries(numopt_mpfr INTERFACE ${MPFR_LIBRARY} ${GMP_LIBRARY})
endif()
