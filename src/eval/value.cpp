/*
 * Converts a variable's value on request: a stored number prints as decimal digits, and stored
 * text is parsed again each time an integer is wanted.
 */
#include "eval/value.h"

#include "base/bytes.h"

namespace tazel {

std::string Value::text() const {
  if (const auto* number = std::get_if<std::int64_t>(&value_)) return std::to_string(*number);
  return std::get<std::string>(value_);
}

std::optional<std::int64_t> Value::integer() const {
  if (const auto* number = std::get_if<std::int64_t>(&value_)) return *number;
  return read_integer(std::get<std::string>(value_));
}

std::optional<std::int64_t> read_integer(std::string_view text) {
  return parse_wrapping_int64(text);
}

}  // namespace tazel
