// The script compiler: .BAF text to .BCS bytes, every name resolved through the game's IDS
// files (triggers and actions by their signatures, symbols through the file a parameter or
// an object field names) and every text in a number position turned into a strref.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "script/script_context.h"

namespace tazel {

// Compiles `text` (the whole of a .BAF file called `file_name`), handing the .BCS bytes to
// `out` in pieces, block by block. A syntax error stops at once with the PARSE ERROR message.
// Every other error ("unknown trigger [X]", a symbol not in its IDS file, ...) prints
// "ERROR: [file] line N: text" and where the word stands and which IDS file was searched;
// compiling goes on to report the later ones and then fails with the first. After a
// failure `out` may have been given part of the script: the caller drops it. Returns the
// number of blocks.
std::size_t compile_baf(ScriptContext& context, const std::string& file_name, std::string_view text,
                        const ScriptOutput& out);

// The same, the bytes returned whole.
std::string compile_baf_text(ScriptContext& context, const std::string& file_name,
                             std::string_view text);

}  // namespace tazel
