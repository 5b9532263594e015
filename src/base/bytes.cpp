#include "base/bytes.h"

namespace tazel {

std::string to_upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(upper_byte(static_cast<unsigned char>(c)));
  return result;
}

bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(static_cast<unsigned char>(a[i])) != upper_byte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

SplitName split_ext(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string replace_all(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result) {
    if (c == from) c = to;
  }
  return result;
}

}  // namespace tazel
