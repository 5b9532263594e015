// Text literals as the D and TRA writers print them, chosen so that the lexer, which has
// no escapes, reads the same text back.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

// ~text~, or "text" when the text holds a tilde but no double quote. A text holding both
// cannot be written so that it reads back; it stays between tildes.
std::string quoted_literal(std::string_view text);

}  // namespace tazel
