# What the Debian packages need to know about this build: the maintainer
# and the target's Debian architecture.

set(NUMOPT_MAINTAINER "" CACHE STRING
    "Maintainer named in the packages, \"Name <address>\"")
set(placeholder "numopt maintainers <numopt@localhost>")
if(NUMOPT_MAINTAINER STREQUAL "")
  message(NOTICE "NUMOPT_MAINTAINER is not set: the packages name the "
                 "placeholder maintainer \"${placeholder}\"")
  set(NUMOPT_PACKAGE_MAINTAINER "${placeholder}")
elseif(NUMOPT_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+>$")
  set(NUMOPT_PACKAGE_MAINTAINER "${NUMOPT_MAINTAINER}")
else()
  message(FATAL_ERROR "NUMOPT_MAINTAINER must read \"Name <address>\", "
                      "not \"${NUMOPT_MAINTAINER}\"")
endif()

# The multiarch triplet names the architecture best; the processor alone
# is the fallback.
function(numopt_debian_arch out)
  set(triplets
    x86_64-linux-gnu amd64      i386-linux-gnu i386       i686-linux-gnu i386
    aarch64-linux-gnu arm64     arm-linux-gnueabihf armhf arm-linux-gnueabi armel
    powerpc64le-linux-gnu ppc64el                         s390x-linux-gnu s390x
    riscv64-linux-gnu riscv64)
  set(processors
    x86_64 amd64  AMD64 amd64  i386 i386  i486 i386  i586 i386  i686 i386
    aarch64 arm64  arm64 arm64  armv7l armhf  armv7-a armhf  armhf armhf
    ppc64le ppc64el  powerpc64le ppc64el  s390x s390x  riscv64 riscv64)
  foreach(pair triplets:CMAKE_LIBRARY_ARCHITECTURE processors:CMAKE_SYSTEM_PROCESSOR)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 table)
    list(GET pair 1 var)
    list(FIND ${table} "${${var}}" i)
    if(i GREATER_EQUAL 0 AND NOT "${${var}}" STREQUAL "")
      math(EXPR i "${i} + 1")
      list(GET ${table} ${i} arch)
      set(${out} ${arch} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
