// HANDLE_CHARSETS: the .tra files of a mod's language folders converted into the character
// set the game reads (UTF-8 on the Enhanced Editions, a code page on the older games), the
// later reads of those files sent to the converted copies, and chosen files read again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "install/builtin_functions.h"
#include "install/run_context.h"

namespace tazel {

// The character set a language folder's texts are written in, guessed from its name in any
// letter case (english → CP1252, polish → CP1250, russian → CP1251, chinese → CP936, ...);
// empty for a name the table lacks.
std::string inferred_charset(std::string_view language);

// Which texts the mod's files hold: in their language's charset, or UTF-8 (from_utf8).
enum class ModText { InLanguageCharset, Utf8 };
// Which texts the game reads: UTF-8 (the Enhanced Editions) or its language's code page.
enum class GameText { Utf8, CodePage };

struct CharsetConversion {
  std::string from;
  std::string to;
};

// The conversion a language whose charset is `charset` needs, or nothing when the game reads
// the files as they are.
std::optional<CharsetConversion> needed_conversion(const std::string& charset, ModText mod,
                                                   GameText game);

// The text of the .tra file `file` converted; a text that cannot be converted fails naming
// the file and its line. A UTF-8 byte-order mark at the start of a UTF-8 text is dropped.
std::string converted_tra_text(std::string_view text, const CharsetConversion& conversion,
                               const std::string& file);

// LAF HANDLE_CHARSETS: INT_VAR infer_charsets, from_utf8, verbose; STR_VAR tra_path
// (required), out_path (default tazel-work/lang/MOD_FOLDER), default_language, charset_table,
// noconvert_array, reload_array. The copies are written through the component's
// transaction, so that uninstalling takes them away again.
void handle_charsets(RunContext& context, const BuiltinArguments& arguments);

}  // namespace tazel
