# The sine's differential target (sine.cpp), for fuzz/CMakeLists.txt to
# include after it defines numopt_fuzz_target: MPFR and GMP found as the
# tests find them on the build machine, carried by an interface library.
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
find_path(MPFR_INCLUDE mpfr.h)
if(MPFR_LIBRARY AND GMP_LIBRARY AND MPFR_INCLUDE)
  if(NOT TARGET numopt_fuzz_mpfr)
    add_library(numopt_fuzz_mpfr INTERFACE)
    target_include_directories(numopt_fuzz_mpfr INTERFACE ${MPFR_INCLUDE})
    target_link_libraries(numopt_fuzz_mpfr INTERFACE ${MPFR_LIBRARY} ${GMP_LIBRARY})
  endif()
  # Seeds in corpus/sine/, dictionary sine.dict.
  numopt_fuzz_target(sine SOURCES ${CMAKE_CURRENT_LIST_DIR}/sine.cpp LIBS platform numopt_fuzz_mpfr)
else()
  message(WARNING "MPFR not found: the sine's fuzz target is not built")
endif()
