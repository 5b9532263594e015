/*
 * Picks a delimiter by which of tilde and double quote the text lacks; quoting and the can-hold
 * check both build on that choice.
 */
#include "lang/literals.h"

namespace tazel {

std::string_view literal_delimiter(std::string_view text) {
  const bool tilde = text.find('~') != std::string_view::npos;
  const bool quote = text.find('"') != std::string_view::npos;
  return !tilde ? "~" : !quote ? "\"" : "~~~~~";
}

bool literal_can_hold(std::string_view text) {
  if (literal_delimiter(text) != "~~~~~") return true;
  // Only a text holding both characters gets here, so back() never meets an empty text.
  return text.back() != '~' && text.find("~~~~~") == std::string_view::npos;
}

std::string quoted_literal(std::string_view text) {
  const std::string_view delimiter = literal_delimiter(text);
  std::string out;
  out.reserve(text.size() + 2 * delimiter.size());
  out += delimiter;
  out += text;
  out += delimiter;
  return out;
}

}  // namespace tazel
