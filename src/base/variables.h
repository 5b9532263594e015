// The installer's variables (kit and music numbers, written %NAME% in texts) and their
// substitution into texts.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

// Defines `name` (newest definitions are applied first) with `value`, a replacement
// template in which backslash-digit stands for a group of the name's pattern.
void set_variable(const std::string& name, const std::string& value);

// Every "%NAME%" of every variable replaced by its value, newest variable first; the name
// is matched as a regular expression. A text without "%" comes back unchanged. Fails when
// a name is not a valid pattern.
std::string substitute_variables(std::string_view text);

// Forgets every variable (for tests).
void reset_variables();

}  // namespace tazel
