# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix, the
# variant whose C++ library has std::thread and std::mutex). The programs built run here
# under wine64, which also lists the tests of the unit-test programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tazel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tazel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tazel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tazel_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tazel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAZEL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TAZEL_WINE64 NAMES wine64)
if(TAZEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAZEL_WINE64})
endif()
