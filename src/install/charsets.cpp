/*
 * Converts the .tra texts of the default and the chosen language into the character set the game
 * reads, and points later reads at the copies. handle_charsets gathers the arguments, gets each
 * language's charset from language_charset and asks needed_conversion whether anything must
 * change; convert_language then writes the copies and registers a redirect per file. The reload
 * comes last because it asks for the files under their source paths and so depends on those
 * redirects. A language with no known charset, or whose texts already suit the game, is read from
 * its source files.
 */
#include "install/charsets.h"

#include <fmt/printf.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/platform.h"
#include "game/game_id.h"
#include "install/game_files.h"
#include "install/later_files.h"

namespace tazel {
namespace {

constexpr std::string_view k_utf8 = "UTF-8";

struct LanguageCharset {
  std::string_view language;
  std::string_view charset;
};
// The whole folder name must match, so a folder called en_us finds no row here. Its files then
// stay unconverted unless charset_table gives it a charset.
constexpr LanguageCharset k_language_charsets[] = {
    {"english", "CP1252"}, {"american", "CP1252"},  {"french", "CP1252"}, {"german", "CP1252"},
    {"italian", "CP1252"}, {"spanish", "CP1252"},   {"polish", "CP1250"}, {"czech", "CP1250"},
    {"russian", "CP1251"}, {"ukrainian", "CP1251"}, {"chinese", "CP936"}, {"japanese", "CP932"},
    {"korean", "CP949"},
};

// UTF-8 under any of the spellings iconv takes for it (utf8, UTF-8, utf_8).
bool is_utf8(const std::string& charset) {
  // Without hyphens and underscores, utf_8 and UTF-8 both become UTF8. The rest must match
  // exactly: UTF-16 gives UTF16 and is treated as another charset.
  std::string letters;
  for (char c : to_upper(charset))
    if (c != '-' && c != '_') letters += c;
  return letters == "UTF8";
}

// An unset variable and one holding empty text look the same to the callers.
std::string variable_text(const RunContext& ctx, std::string_view name) {
  const Value* value = ctx.script->environment.find(name);
  return value ? value->text() : std::string();
}

// The values of the array `name` in key order.
std::vector<std::string> array_values(const RunContext& ctx, const std::string& name) {
  std::vector<std::string> values;
  // An array parameter that was not given arrives as an empty name and yields no values.
  if (name.empty()) return values;
  const Environment& environment = ctx.script->environment;
  for (const ArrayKey& key : environment.keys(name))
    if (const Value* value = environment.find(element_name(name, key)))
      values.push_back(value->text());
  return values;
}

// The charset charset_table gives the language (its keys in any letter case), else the
// guessed one under infer_charsets, else none.
std::string language_charset(const RunContext& ctx, const std::string& table,
                             const std::string& language, bool infer) {
  if (!table.empty()) {
    const Environment& environment = ctx.script->environment;
    for (const ArrayKey& key : environment.keys(table)) {
      // A key may have several parts; the first one is compared with the language. The first
      // matching entry decides even if its text is empty, and the guess is then not tried.
      if (key.empty() || !equal_upper(key[0], language)) continue;
      if (const Value* value = environment.find(element_name(table, key))) return value->text();
    }
  }
  return infer ? inferred_charset(language) : std::string();
}

// A .tra file's name without its extension, upper-cased, as noconvert_array and
// reload_array name them.
std::string tra_key(const std::string& name) {
  std::string upper = to_upper(name);
  // "setup.tra" and "Setup" both become SETUP, so a script may list files with or without the
  // extension.
  if (upper.ends_with(".TRA")) upper.resize(upper.size() - 4);
  return upper;
}

struct CharsetsCall {
  std::string tra_path;
  std::string out_path;
  std::unordered_set<std::string> unconverted;
  bool verbose = false;
};

// The file is written only when it differs from what is there, so that running the
// function again (ALWAYS runs before every component) records nothing new.
void write_copy(RunContext& ctx, const std::string& file, const std::string& text) {
  const std::string resolved = resolve_path(file);
  if (is_regular_file(resolved) && read_whole_file(resolved) == text) return;
  write_game_file(ctx.transaction.writer(), resolved, text);
}

// Converts each .tra of tra_path/language into out_path/language and sends later reads of
// the source there.
void convert_language(RunContext& ctx, const CharsetsCall& call, const std::string& language,
                      const CharsetConversion& conversion) {
  const std::string source_folder = resolve_path(call.tra_path + "/" + language);
  // A mod need not have a folder for each requested language; a missing one is passed over without
  // a failure.
  if (!is_directory(source_folder)) return;
  std::vector<std::string> names = read_directory(source_folder);
  // Sorting makes the order of writes, log lines and a possible first failure independent of the
  // order the directory is read in.
  std::sort(names.begin(), names.end());
  const std::string out_folder = call.out_path + "/" + language;
  bool folder_made = false;
  for (const std::string& name : names) {
    const std::string source = source_folder + "/" + name;
    if (!to_upper(name).ends_with(".TRA") || !is_regular_file(source)) continue;
    if (call.unconverted.contains(tra_key(name))) continue;
    // The text is converted before the output folder is made, so a failure in the first file
    // leaves no empty folder behind.
    const std::string text = converted_tra_text(read_whole_file(source), conversion, source);
    if (!folder_made) {
      make_directories(resolve_path(out_folder));
      folder_made = true;
    }
    const std::string copy = out_folder + "/" + name;
    write_copy(ctx, copy, text);
    // Done whether or not write_copy had to write, so a rerun that finds its copies up to date
    // still reads from them.
    ctx.script->translation_copies.redirect(source, resolve_path(copy));
    const char* format = "Converted [%s] from %s to %s as [%s]\n";
    if (call.verbose)
      log_and_print(format, source, conversion.from, conversion.to, copy);
    else
      log_only(format, source, conversion.from, conversion.to, copy);
  }
}

}  // namespace

std::string inferred_charset(std::string_view language) {
  for (const LanguageCharset& entry : k_language_charsets)
    if (equal_upper(entry.language, language)) return std::string(entry.charset);
  return {};
}

std::optional<CharsetConversion> needed_conversion(const std::string& charset, ModText mod,
                                                   GameText game) {
  // With no charset there is nothing to convert from or to, and UTF-8 as the language's own
  // charset would make both sides the same.
  if (charset.empty() || is_utf8(charset)) return std::nullopt;
  if (mod == ModText::InLanguageCharset && game == GameText::Utf8)
    return CharsetConversion{charset, std::string(k_utf8)};
  if (mod == ModText::Utf8 && game == GameText::CodePage)
    return CharsetConversion{std::string(k_utf8), charset};
  // Both sides already agree: code page texts on a code page game, or UTF-8 texts on a UTF-8 game.
  return std::nullopt;
}

std::string converted_tra_text(std::string_view text, const CharsetConversion& conversion,
                               const std::string& file) {
  // The mark has to go before the conversion, since a code page such as CP1252 has no character
  // for it and the text would be refused.
  if (is_utf8(conversion.from) && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string converted;
  std::size_t failed_at = 0;
  switch (convert_encoding(text, conversion.from, conversion.to, converted, failed_at)) {
    case EncodingOutcome::Converted:
      return converted;
    case EncodingOutcome::UnknownCharset:
      throw Failure(fmt::sprintf("HANDLE_CHARSETS: cannot convert from %s to %s: unknown charset",
                                 conversion.from, conversion.to));
    case EncodingOutcome::InvalidText:
      break;
  }
  // The line is one more than the line feeds before the failing byte: for "a\nb\n" followed by a
  // bad byte, failed_at is 4, two line feeds precede it and the result is 3. A CR LF pair counts
  // once. The min keeps the end of the range inside the text.
  const auto line =
      1 + std::count(text.begin(),
                     text.begin() + static_cast<std::ptrdiff_t>(std::min(failed_at, text.size())),
                     '\n');
  throw Failure(fmt::sprintf("HANDLE_CHARSETS: [%s] line %d cannot be converted from %s to %s",
                             file, line, conversion.from, conversion.to));
}

void handle_charsets(RunContext& ctx, const BuiltinArguments& arguments) {
  CharsetsCall call;
  call.tra_path = arguments.text("tra_path", "");
  if (call.tra_path.empty()) throw Failure("HANDLE_CHARSETS: tra_path is required");
  call.out_path = arguments.text("out_path", "tazel-work/lang/" + variable_text(ctx, "MOD_FOLDER"));
  call.verbose = arguments.integer("verbose", 0) != 0;
  for (const std::string& name : array_values(ctx, arguments.text("noconvert_array", "")))
    call.unconverted.insert(tra_key(name));

  std::string language = variable_text(ctx, "LANGUAGE");
  // The folder of the language chosen for the run stands in when the script sets no LANGUAGE.
  if (language.empty() && ctx.current_language) language = ctx.current_language->directory;
  const std::string default_language = arguments.text("default_language", "");
  std::vector<std::string> languages;
  // Left out when it is the chosen language in other letter case, so that one folder is not
  // converted and reloaded twice.
  if (!default_language.empty() && !equal_upper(default_language, language))
    languages.push_back(default_language);
  if (!language.empty()) languages.push_back(language);

  const bool infer = arguments.integer("infer_charsets", 0) != 0;
  const std::string table = arguments.text("charset_table", "");
  const ModText mod =
      arguments.integer("from_utf8", 0) != 0 ? ModText::Utf8 : ModText::InLanguageCharset;
  const GameText game = is_enhanced_edition(ctx.game) ? GameText::Utf8 : GameText::CodePage;
  for (const std::string& each : languages) {
    const std::optional<CharsetConversion> conversion =
        needed_conversion(language_charset(ctx, table, each, infer), mod, game);
    if (conversion) convert_language(ctx, call, each, *conversion);
  }

  // The default language first, so that the chosen one's entries win where both have one.
  for (const std::string& name : array_values(ctx, arguments.text("reload_array", "")))
    for (const std::string& each : languages)
      load_translations(ctx, call.tra_path + "/" + each + "/" +
                                 (to_upper(name).ends_with(".TRA") ? name : name + ".tra"));
}

}  // namespace tazel
