/*
 * Keeps a process-wide list of definitions and runs a text through them one after another, each
 * pass working on the result of the one before. A value can therefore bring in the %NAME% of an
 * older variable and have it replaced, but not that of a newer one.
 */
#include "base/variables.h"

#include <memory>
#include <vector>

#include "base/regexp.h"

namespace tazel {
namespace {

struct Variable {
  std::string name;
  std::string value;
  // Compiled on first use, so a definition never fails and each pattern compiles once.
  std::shared_ptr<Regexp> pattern;
};

// Newest first.
std::vector<Variable>& variables() {
  static std::vector<Variable> list;
  return list;
}

const Regexp& pattern_of(Variable& variable) {
  if (!variable.pattern)
    variable.pattern = std::make_shared<Regexp>("%" + variable.name + "%", false);
  return *variable.pattern;
}

}  // namespace

void set_variable(const std::string& name, const std::string& value) {
  auto& list = variables();
  // An older definition of the same name stays in the list but normally finds nothing left to
  // match.
  list.insert(list.begin(), Variable{name, value, nullptr});
}

std::string substitute_variables(std::string_view text) {
  std::string result(text);
  if (result.find('%') == std::string::npos) return result;
  for (Variable& variable : variables())
    result = replace_matches(pattern_of(variable), result, variable.value);
  return result;
}

void reset_variables() { variables().clear(); }

}  // namespace tazel
