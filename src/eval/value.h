// The one value of the later .TP2 language: an integer or a text. A variable's value, an
// expression's result and a function's argument are all one Value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tazel {

class Value {
 public:
  // The empty text.
  Value() = default;
  explicit Value(std::int64_t number) : value_(number) {}
  explicit Value(std::string text) : value_(std::move(text)) {}

  bool is_integer() const { return std::holds_alternative<std::int64_t>(value_); }
  // The text: an integer's decimal digits, or the text as it is.
  std::string text() const;
  // The integer: an integer, or a text that reads as one (read_integer); nothing else.
  std::optional<std::int64_t> integer() const;

  friend bool operator==(const Value& a, const Value& b) { return a.text() == b.text(); }

 private:
  std::variant<std::string, std::int64_t> value_;
};

// The integer a text writes in the notation of .TP2 integers (an optional "-", an optional
// 0x, 0o or 0b prefix in either case, digits), taken modulo 2^64; nothing for any other text.
std::optional<std::int64_t> read_integer(std::string_view text);

}  // namespace tazel
