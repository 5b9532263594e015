// The expansion of %name% in the texts of the later .TP2 form: once, when the statement
// that holds the text runs; a name that names no variable stays as written.
#pragma once

#include <string>
#include <string_view>

#include "eval/environment.h"

namespace tazel {

// Texts longer than this are refused: a value can become no file larger than a file may be,
// and a loop that doubles a text fails before it takes the memory.
inline constexpr std::size_t k_max_text_size = 16777211;

// Each %name% whose name (no blank, no "%") is a set variable replaced by the variable's
// text; the result is not scanned again. A "%" that opens no name stays, and the next "%"
// may open one ("50% of %x%"). Linear in the text's length. Fails when the result would be
// longer than k_max_text_size.
std::string expand(std::string_view text, const Environment& environment);

}  // namespace tazel
