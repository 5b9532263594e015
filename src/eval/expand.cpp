/*
 * Replaces %name% with the variable's text in one pass from left to right, copying the stretches
 * between replacements unchanged. Inserted text is never searched, so a value that holds %x% stays
 * as it is.
 */
#include "eval/expand.h"

#include <algorithm>

#include <fmt/printf.h>

#include "base/error.h"

namespace tazel {
namespace {

bool can_be_name(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  });
}

}  // namespace

std::string expand(std::string_view text, const Environment& environment) {
  std::size_t open = text.find('%');
  if (open == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  while (open != std::string_view::npos) {
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const Value* value = can_be_name(name) ? environment.find(name) : nullptr;
    if (!value) {
      // The closing "%" is tried as the next opening one: in "50% of %x%" the name " of " has
      // blanks, so its second "%" goes on to open x.
      open = close;
      continue;
    }
    result.append(text.substr(copied, open - copied));
    result += value->text();
    if (result.size() > k_max_text_size)
      throw Failure(fmt::sprintf("a text would be longer than %d bytes", k_max_text_size));
    copied = close + 1;
    open = text.find('%', copied);
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace tazel
