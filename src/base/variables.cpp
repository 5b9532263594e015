/*
 * Keeps the defined names in order and rewrites a text once per name, compiling a name's pattern
 * when it is first needed.
 */
#include "base/variables.h"

#include "base/regexp.h"

namespace tazel {

void OlderFormVariables::define(const std::string& name) {
  names_.push_back(Name{name, nullptr});
}

const Regexp& OlderFormVariables::pattern_of(const Name& name) const {
  if (!name.pattern) name.pattern = std::make_shared<Regexp>("%" + name.name + "%", false);
  return *name.pattern;
}

std::string OlderFormVariables::substitute(std::string_view text, const Lookup& value_of) const {
  std::string result(text);
  if (result.find('%') == std::string::npos) return result;
  for (auto name = names_.rbegin(); name != names_.rend(); ++name) {
    const std::optional<std::string> value = value_of(name->name);
    // The result feeds the next, older name, so a value that contains "%OLD%" is expanded too when
    // OLD was defined earlier.
    if (value) result = replace_matches(pattern_of(*name), result, *value);
  }
  return result;
}

}  // namespace tazel
