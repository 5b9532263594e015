// What the grammar's actions use: the PARSE ERROR report, the integers written as words,
// and the dialogue that GOTO and SAY chains refer to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tazel {

// Prints the PARSE ERROR message (console and log) at the current source position and
// throws ParseError.
[[noreturn]] void report_parse_error(const std::string& message);

// The integer written in `text`: an optional "-", an optional base prefix 0x, 0o or 0b (either
// case), then digits of that base. Anything else reports "Not An Integer". Values too large
// for 32 bits wrap around.
std::int32_t number_value(std::string_view text);

// The dialogue that GOTO, SAY chains and CHAIN2 refer to; kept from one parse to the next.
std::optional<std::string>& current_unit();
void reset_current_unit();

}  // namespace tazel
