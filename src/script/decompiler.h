// The script decompiler: .BCS bytes to .BAF text in one canonical layout, every id and value
// named through the game's IDS files where a name reads back to it, numbers elsewhere, so
// that the text compiles back to the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/bcs.h"
#include "script/script_context.h"

namespace tazel {

// Writes the text of every block of `bytes` (a .BCS file called `file_name`) to `out`, block
// by block. Fails on bytes that are no script (naming the offset) and on an id that no
// signature of TRIGGER.IDS or ACTION.IDS has ("unknown trigger id N"); a record whose
// values no signature of its id can hold is printed with the first one and a warning
// ("parameters lost in X"). Returns the number of blocks.
std::size_t decompile_bcs(ScriptContext& context, const std::string& file_name,
                          std::string_view bytes, const ScriptOutput& out);

// The same, the text returned whole.
std::string decompile_bcs_text(ScriptContext& context, const std::string& file_name,
                               std::string_view bytes);

// The text of one block: IF, its triggers indented 2 (those of an OR group 4), THEN, each
// RESPONSE #n indented 2 with its actions indented 4, END and a blank line.
void decompile_block(ScriptContext& context, const BlockRecord& block, std::string& out);

}  // namespace tazel
