# cmake -DLICENSE=<LICENSE> -DOUT=<file> -P copyright.cmake
# Writes the machine-readable Debian copyright file from LICENSE: its
# copyright line gives the Copyright field, the text after it the licence.
file(READ "${LICENSE}" text)
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${LICENSE}: no line \"Copyright (c) <year> <holder>\" before the licence text")
endif()
set(holder "${CMAKE_MATCH_1}")
set(body "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n+$" "" body "${body}")
# A paragraph break is a line holding a full stop; every line is indented.
string(REPLACE "\n\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE "${OUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: numopt

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
