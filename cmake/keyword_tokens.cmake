# Writes OUTPUT: the grammar GRAMMAR with its "@KEYWORD_TOKENS@" placeholder replaced by the
# keywords of the TAZEL_KEYWORD_TOKENS list in LEXER and of the TAZEL_TP2_KEYWORD_TOKENS list
# in TP2_KEYWORDS, so that a keyword is written only there. Run as a build step:
# cmake -DLEXER=... -DTP2_KEYWORDS=... -DGRAMMAR=... -DOUTPUT=... -P this file.

# The names of the list `macro` defined in `header`.
function(keyword_list header macro result)
  file(READ "${header}" text)
  string(FIND "${text}" "#define ${macro}(X)" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${header} has no ${macro} list")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  # The list is the #define line and its continuation lines, each ending in a backslash.
  string(REGEX MATCH "#define ${macro}\\(X\\)([^\n]*\\\\\n)*[^\n]*" list "${text}")
  string(REPLACE "#define ${macro}(X)" "" list "${list}")
  string(REGEX MATCHALL "X\\([A-Z0-9_]+\\)" entries "${list}")
  if(NOT entries)
    message(FATAL_ERROR "the ${macro} list of ${header} is empty")
  endif()
  set(keywords "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "X\\(([A-Z0-9_]+)\\)" "\\1" name "${entry}")
    string(APPEND keywords " ${name}")
  endforeach()
  set(${result} "${keywords}" PARENT_SCOPE)
endfunction()

keyword_list("${LEXER}" TAZEL_KEYWORD_TOKENS shared)
keyword_list("${TP2_KEYWORDS}" TAZEL_TP2_KEYWORD_TOKENS later)
set(keywords "${shared}${later}")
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
