// The expansion of %name% in the texts of the later .TP2 form: once, when the statement
// that holds the text runs; a name that names no variable stays as written.
#pragma once

#include <string>
#include <string_view>

#include "eval/environment.h"

namespace tazel {

// Each %name% whose name (no blank, no "%") is a set variable replaced by the variable's
// text; the result is not scanned again. A "%" that opens no name stays, and the next "%"
// may open one ("50% of %x%"). Linear in the text's length.
std::string expand(std::string_view text, const Environment& environment);

}  // namespace tazel
