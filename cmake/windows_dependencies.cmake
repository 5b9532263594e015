# The libraries of the Windows build, made from Debian's sources for the cross compiler: fmt
# in its header-only form, GoogleTest built from the googletest package's sources, and the GNU
# C library's regex engine from gnulib (the same engine and RE_SYNTAX_EMACS as on Linux); zlib
# is Debian's static build for mingw-w64 (libz-mingw-w64-dev).
set(TAZEL_FMT_INCLUDE_DIR /usr/include CACHE PATH "Folder holding fmt/ (libfmt-dev)")
set(TAZEL_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (googletest)")
set(TAZEL_GNULIB_DIR /usr/share/gnulib CACHE PATH "gnulib sources (gnulib)")

# Every program is linked statically: tazel.exe needs no DLL beside it. The stack protector
# and the checked buffer functions of the hardened build live in GCC's libssp here.
add_link_options(-static)
set(CMAKE_C_STANDARD_LIBRARIES "${CMAKE_C_STANDARD_LIBRARIES} -lssp")
set(CMAKE_CXX_STANDARD_LIBRARIES "${CMAKE_CXX_STANDARD_LIBRARIES} -lssp")

# GCC 12 warns of overlapping copies deep inside std::string where there are none (its bug
# 105329), which the Windows build's optimiser runs into.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)

# fmt: only its headers, found through a folder that holds nothing else of /usr/include.
set(fmt_root ${PROJECT_BINARY_DIR}/deps/fmt)
file(MAKE_DIRECTORY ${fmt_root})
if(NOT EXISTS ${fmt_root}/fmt)
  file(CREATE_LINK ${TAZEL_FMT_INCLUDE_DIR}/fmt ${fmt_root}/fmt SYMBOLIC)
endif()
add_library(tazel_fmt INTERFACE)
target_include_directories(tazel_fmt SYSTEM INTERFACE ${fmt_root})
target_compile_definitions(tazel_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS tazel_fmt)

# GoogleTest, without GoogleMock.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TAZEL_GOOGLETEST_DIR} ${PROJECT_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)

# The regex engine: regex.c includes the rest of it. Its own headers and our config.h are seen
# only while it is compiled; users see regex.h alone.
enable_language(C)
set(regex_root ${PROJECT_BINARY_DIR}/deps/gnu_regex)
configure_file(${TAZEL_GNULIB_DIR}/lib/regex.h ${regex_root}/regex.h COPYONLY)
file(GLOB dynarray_sources ${TAZEL_GNULIB_DIR}/lib/malloc/dynarray_*.c)
add_library(gnu_regex STATIC ${TAZEL_GNULIB_DIR}/lib/regex.c ${dynarray_sources})
target_include_directories(gnu_regex BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/gnu_regex
                                                    ${TAZEL_GNULIB_DIR}/lib)
target_include_directories(gnu_regex SYSTEM INTERFACE ${regex_root})
target_compile_definitions(gnu_regex PRIVATE HAVE_CONFIG_H INTERFACE _GNU_SOURCE)
set_target_properties(gnu_regex PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
target_compile_options(gnu_regex PRIVATE -w)

# zlib: the static library, so that tazel.exe needs no zlib1.dll.
set(TAZEL_ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "zlib (libz-mingw-w64-dev)")
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${TAZEL_ZLIB_LIBRARY}
                                            INTERFACE_INCLUDE_DIRECTORIES /usr/x86_64-w64-mingw32/include)
