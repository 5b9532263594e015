// The comparison jobs of the command line that emit installer patch text.
#pragma once

#include <string>

#include "base/output.h"

namespace tazel {

// --cmp-from/--cmp-to: WRITE_BYTE lines that turn one file into another of the same size.
void compare_bytes(const std::string& from, const std::string& to, OutputChannel& out);

}  // namespace tazel
