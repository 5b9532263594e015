// The reader of .TRA files, which hold one form only: entries "@N = text", one after another.
// It reads the tokens of the one lexer and builds the entries straight from them, without the
// grammar's stack and value pools, the literal texts of a file sharing a few blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/dialogue.h"
#include "lang/text_hooks.h"

namespace tazel {

// One entry of a .TRA file: @number = text.
struct TraEntry {
  int number = 0;
  TlkString text;
};

// The entries of a whole .TRA file in file order, each text handed to `hooks` as it is
// built. Reads exactly what the grammar's .TRA start point reads, with the same values and
// the same messages: a lexer or syntax error prints its message and throws ParseError.
std::vector<TraEntry> scan_tra(const std::string& file_name, std::string_view text,
                               const TextHooks& hooks);

}  // namespace tazel
