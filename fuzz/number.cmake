# The number reader's and the printers' fuzz targets, both against MPFR.
find_library(MPFR_LIBRARY mpfr)
find_library(GMP_LIBRARY gmp)
find_path(MPFR_INCLUDE mpfr.h)
if(MPFR_LIBRARY AND GMP_LIBRARY AND MPFR_INCLUDE)
  numopt_fuzz_target(number_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/number_read.cpp
    LIBS platform ${MPFR_LIBRARY} ${GMP_LIBRARY})
  numopt_fuzz_target(printers SOURCES ${CMAKE_CURRENT_LIST_DIR}/printers.cpp
    LIBS platform ${MPFR_LIBRARY} ${GMP_LIBRARY})
else()
  message(WARNING "MPFR not found: the number and printer fuzz targets are not built")
endif()
