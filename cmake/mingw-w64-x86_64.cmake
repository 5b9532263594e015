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

# The tests run under wine64 through scripts/wine_run.sh, which starts a program again when
# Wine fails to start it at all.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh)
endif()
