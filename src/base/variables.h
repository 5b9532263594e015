// The installer's variables as the older .TP2 form writes them in texts (kit and music
// numbers, %NAME%): the names a run defined, and their substitution into texts with the
// values looked up in the run's one table of variables.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

class Regexp;

class OlderFormVariables {
 public:
  // The value text of a variable by name; nullopt when it is not set.
  using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

  // `name` is defined: the newest names are applied first.
  void define(const std::string& name);

  // Every "%NAME%" of every name defined replaced by its value, newest name first; a name
  // without a value is passed over. The name is matched as a regular expression, and the
  // value is a replacement template in which backslash-digit stands for a group of the
  // name's pattern. A text without "%" comes back unchanged. Fails when a name is not a
  // valid pattern.
  std::string substitute(std::string_view text, const Lookup& value_of) const;

 private:
  struct Name {
    std::string name;
    // Compiled on first use, so a definition never fails and each pattern compiles once.
    mutable std::shared_ptr<Regexp> pattern;
  };
  const Regexp& pattern_of(const Name& name) const;

  std::vector<Name> names_;  // oldest first
};

}  // namespace tazel
