#include "lang/literals.h"

namespace tazel {

std::string quoted_literal(std::string_view text) {
  bool tilde = text.find('~') != std::string_view::npos;
  bool quote = text.find('"') != std::string_view::npos;
  const char delimiter = tilde && !quote ? '"' : '~';
  std::string out;
  out.reserve(text.size() + 2);
  out += delimiter;
  out += text;
  out += delimiter;
  return out;
}

}  // namespace tazel
