// What the grammar's actions use: the PARSE ERROR report and the integers written as words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lang/lexer.h"

namespace tazel {

// Prints the PARSE ERROR message (console and log) at the lexer's position and throws
// ParseError.
[[noreturn]] void report_parse_error(const Lexer& lexer, const std::string& message);

// The integer written in `text`: an optional "-", an optional base prefix 0x, 0o or 0b (either
// case), then digits of that base. Anything else reports "Not An Integer" at the lexer's
// position. Values too large for 32 bits wrap around.
std::int32_t number_value(const Lexer& lexer, std::string_view text);

}  // namespace tazel
