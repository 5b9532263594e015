/*
 * Decides which dialog.tlk and dialogf.tlk a game uses and, when saving, which file a requested
 * name stands for. The list of language folders drives the choice: when it is empty the tables
 * come from the game folder, otherwise from one chosen language folder, unless a path was given.
 * The source recorded with each table matters later, because saving redirects a name only for a
 * table that came from a language folder.
 */
#include "game/languages.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "game/game.h"

namespace tazel {
namespace {

constexpr const char* k_main_name = "dialog.tlk";
constexpr const char* k_female_name = "dialogf.tlk";
// The language taken when there are several and none was asked for.
constexpr const char* k_default_language = "en_US";

const char* table_name(TableKind kind) {
  return kind == TableKind::Main ? k_main_name : k_female_name;
}

std::string join(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

std::string lang_dir_of(const std::string& game_dir) {
  return resolve_path(join(game_dir, "lang"));
}

// The folder of `codes` that is `wanted`: spelled exactly, else in another letter case.
std::optional<std::string> matching_code(const std::vector<std::string>& codes,
                                         const std::string& wanted) {
  // The whole list is searched for the exact spelling first. Where EN_US and en_US both exist,
  // EN_US sorts earlier and would otherwise be taken for en_US.
  if (std::find(codes.begin(), codes.end(), wanted) != codes.end()) return wanted;
  for (const std::string& code : codes) {
    // Returns the folder's own spelling, since the result becomes part of a path.
    if (equal_upper(code, wanted)) return code;
  }
  return std::nullopt;
}

void list_codes(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) log_and_print("\t%s\n", code);
}

// The language folder to load from, or a Failure after its error lines.
std::string choose_language(const std::string& game_dir, const std::vector<std::string>& codes,
                            const std::optional<std::string>& asked) {
  const std::string lang_dir = lang_dir_of(game_dir);
  // A language asked for is found or refused; it does not fall back to the only folder or to
  // en_US.
  if (asked) {
    if (codes.empty()) {
      log_and_print("\nERROR: --lang %s was given, but [%s] holds no language folders\n", *asked,
                    lang_dir);
      throw Failure("No language folders in " + lang_dir);
    }
    if (std::optional<std::string> code = matching_code(codes, *asked)) return *code;
    log_and_print("\nERROR: No language [%s] in [%s], which holds:\n", *asked, lang_dir);
    list_codes(codes);
    throw Failure("Unknown language " + *asked);
  }
  // Without a language asked for, the caller comes here only when there are folders, so front()
  // has an element. A single folder is taken whatever its name.
  if (codes.size() == 1) return codes.front();
  if (std::optional<std::string> code = matching_code(codes, k_default_language)) return *code;
  log_and_print("\nERROR: Several languages in [%s]; choose one with --lang:\n", lang_dir);
  list_codes(codes);
  throw Failure("Several languages: choose one with --lang");
}

// Whether a given table path means the language folder's table (see choose_tables).
bool names_language_table(const std::optional<std::string>& given, TableKind kind,
                          bool has_languages) {
  // The whole text is compared, so a name with a folder in front of it stays a path of its own. A
  // file of size 0 in the current folder counts as absent.
  return given && has_languages && equal_upper(*given, table_name(kind)) && file_size(*given) <= 0;
}

TableChoice table_in(const std::string& folder, TableKind kind, TableSource source) {
  // The spelling on disk, so that messages name the real file (dialogF.tlk, DIALOG.TLK).
  return {resolve_path(join(folder, table_name(kind))), source};
}

}  // namespace

std::vector<std::string> language_folders(const std::string& game_dir) {
  const std::string lang_dir = lang_dir_of(game_dir);
  std::vector<std::string> codes;
  if (!is_directory(lang_dir)) return codes;
  for (const std::string& name : read_directory(lang_dir)) {
    // Plain files inside lang are not languages and are passed over.
    if (is_directory(join(lang_dir, name))) codes.push_back(name);
  }
  // Sorting makes the printed list, and the pick among spellings that differ only in case,
  // independent of the order in which the directory is read.
  std::sort(codes.begin(), codes.end());
  return codes;
}

GameTables choose_tables(const std::string& game_dir, const LoaderSettings& settings) {
  const std::vector<std::string> codes = language_folders(game_dir);
  const bool has_languages = !codes.empty();
  // The two tables are judged separately, so one may be a given file while the other comes from
  // the game.
  const bool main_of_game =
      !settings.tlk_path || names_language_table(settings.tlk_path, TableKind::Main, has_languages);
  const bool female_of_game =
      !settings.ftlk_path ||
      names_language_table(settings.ftlk_path, TableKind::Female, has_languages);
  GameTables tables;
  std::string folder;
  // An asked language enters here even when there are no folders, so that it fails instead of
  // being ignored. With both paths given and no language asked for, several folders are no error,
  // because none is needed.
  if (settings.language || (has_languages && (main_of_game || female_of_game))) {
    tables.language = choose_language(game_dir, codes, settings.language);
    folder = join(lang_dir_of(game_dir), tables.language);
  }
  auto choose = [&](TableKind kind, bool of_game, const std::optional<std::string>& given) {
    // of_game is false only when a path was given, so the optional holds a value here.
    if (!of_game) return TableChoice{*given, TableSource::Given};
    if (has_languages) return table_in(folder, kind, TableSource::LanguageFolder);
    return TableChoice{join(game_dir, table_name(kind)), TableSource::GameFolder};
  };
  tables.main = choose(TableKind::Main, main_of_game, settings.tlk_path);
  tables.female = choose(TableKind::Female, female_of_game, settings.ftlk_path);
  return tables;
}

std::string table_save_path(const Game& game, TableKind kind, const std::string& requested) {
  const bool main = kind == TableKind::Main;
  if ((main ? game.dialog_source : game.dialogf_source) != TableSource::LanguageFolder)
    return requested;
  // Only the copy used for comparing has its backslashes turned; a path that is not redirected is
  // returned exactly as it was requested.
  const std::string name = replace_all(requested, '\\', '/');
  // With game folder g, both DIALOG.TLK and G\Dialog.Tlk match, while ./dialog.tlk does not: the
  // comparison is of text, and paths are not resolved.
  if (equal_upper(name, table_name(kind)) ||
      equal_upper(name, join(game.game_dir, table_name(kind))))
    return main ? game.dialog_path : game.dialogf_path;
  return requested;
}

}  // namespace tazel
