/*
 * Both functions fail the same way: the message is built from the lexer's last token, then
 * ParseError carries that token's span to the caller.
 */
#include "lang/grammar_support.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"

namespace tazel {

void report_parse_error(const Lexer& lexer, const std::string& message) {
  const SourceSpan where = lexer.last_token_span();
  log_and_print("[%s] PARSE ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", where.file_name,
                where.line, where.first_column, where.last_column, lexer.near_text(), message);
  throw ParseError(where);
}

std::int32_t number_value(const Lexer& lexer, std::string_view text) {
  const std::optional<std::int32_t> value = parse_wrapping_int32(text);
  // The report throws and never returns, so the dereference below always has a value.
  if (!value) report_parse_error(lexer, "Not An Integer");
  return *value;
}

}  // namespace tazel
