/*
 * Reports parse errors at the lexer's shared source position and holds the one current dialogue
 * that all parses share.
 */
#include "lang/grammar_support.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "lang/lexer.h"

namespace tazel {

void report_parse_error(const std::string& message) {
  const SourcePosition& pos = source_position();
  // The column is already past the token: column 12 with token length 5 prints 7-11.
  log_and_print("[%s] PARSE ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", pos.file_name,
                pos.line, pos.column - pos.token_length, pos.column - 1, near_text(), message);
  throw ParseError();
}

std::int32_t number_value(std::string_view text) {
  const std::optional<std::int32_t> value = parse_wrapping_int32(text);
  // The report throws, so the dereference below always has a value.
  if (!value) report_parse_error("Not An Integer");
  return *value;
}

std::optional<std::string>& current_unit() {
  static std::optional<std::string> unit;
  return unit;
}

void reset_current_unit() {
  current_unit().reset();
}

}  // namespace tazel
