// Text literals as the D and TRA writers print them, chosen so that the lexer, which has
// no escapes, reads the same text back.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

// ~text~, or "text" when the text holds a tilde but no double quote, or ~~~~~text~~~~~ when
// it holds both. That last form does not read back for a text ending in a tilde or holding
// five in a row; no literal can carry such a text (see literal_can_hold).
std::string quoted_literal(std::string_view text);
// Whether some literal reads back as `text`: false only for a text holding both a tilde and
// a double quote that ends in a tilde or holds five tildes in a row.
bool literal_can_hold(std::string_view text);
// The delimiter quoted_literal puts on each side of `text`.
std::string_view literal_delimiter(std::string_view text);

}  // namespace tazel
