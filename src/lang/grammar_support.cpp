#include "lang/grammar_support.h"

#include "base/error.h"
#include "base/messages.h"
#include "lang/lexer.h"

namespace tazel {
namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

int base_of_prefix(char letter) {
  switch (letter) {
    case 'x':
    case 'X':
      return 16;
    case 'o':
    case 'O':
      return 8;
    case 'b':
    case 'B':
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void report_parse_error(const std::string& message) {
  const SourcePosition& pos = source_position();
  log_and_print("[%s] PARSE ERROR at line %d column %d-%d\nNear Text: %s\n\t%s\n", pos.file_name,
                pos.line, pos.column - pos.token_length, pos.column - 1, near_text(), message);
  throw ParseError();
}

std::int32_t number_value(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && base_of_prefix(text[1]) != 0) {
    base = base_of_prefix(text[1]);
    text.remove_prefix(2);
  }
  if (text.empty()) report_parse_error("Not An Integer");
  std::uint32_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c);
    if (digit >= base) report_parse_error("Not An Integer");
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::optional<std::string>& current_unit() {
  static std::optional<std::string> unit;
  return unit;
}

void reset_current_unit() { current_unit().reset(); }

}  // namespace tazel
