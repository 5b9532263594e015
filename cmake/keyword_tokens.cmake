# Writes OUTPUT: the grammar GRAMMAR with its "@KEYWORD_TOKENS@" placeholder replaced by the
# keywords of the TAZEL_KEYWORD_TOKENS list in LEXER, so that a keyword is written only
# there. Run as a build step: cmake -DLEXER=... -DGRAMMAR=... -DOUTPUT=... -P this file.
file(READ "${LEXER}" lexer)
string(FIND "${lexer}" "#define TAZEL_KEYWORD_TOKENS(X)" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LEXER} has no TAZEL_KEYWORD_TOKENS list")
endif()
string(SUBSTRING "${lexer}" ${start} -1 lexer)
# The list is the #define line and its continuation lines, each ending in a backslash.
string(REGEX MATCH "#define TAZEL_KEYWORD_TOKENS\\(X\\)([^\n]*\\\\\n)*[^\n]*" list "${lexer}")
string(REPLACE "#define TAZEL_KEYWORD_TOKENS(X)" "" list "${list}")
string(REGEX MATCHALL "X\\([A-Z0-9_]+\\)" entries "${list}")
if(NOT entries)
  message(FATAL_ERROR "the TAZEL_KEYWORD_TOKENS list of ${LEXER} is empty")
endif()
set(keywords "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "X\\(([A-Z0-9_]+)\\)" "\\1" name "${entry}")
  string(APPEND keywords " ${name}")
endforeach()
string(STRIP "${keywords}" keywords)

file(READ "${GRAMMAR}" grammar)
string(REGEX MATCHALL "@KEYWORD_TOKENS@" placeholders "${grammar}")
list(LENGTH placeholders count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${GRAMMAR} must hold @KEYWORD_TOKENS@ exactly once")
endif()
string(REPLACE "@KEYWORD_TOKENS@" "${keywords}" grammar "${grammar}")
# Rewritten only when it changes, so that an unrelated edit of the lexer header does not
# run Bison again.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL grammar)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${grammar}")
