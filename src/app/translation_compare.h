// The comparison of translation files: which numbers one defines and the other lacks.
#pragma once

#include <string>

#include "base/output.h"

namespace tazel {

// --tcmp-from/--tcmp-to: the translation numbers one file defines and the other lacks; with
// a directory, each of its files against the file of the same name in the other.
void compare_translations(const std::string& from, const std::string& to, OutputChannel& out);

}  // namespace tazel
