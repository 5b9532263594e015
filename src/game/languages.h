// Which string tables a game is loaded with: dialog.tlk and dialogf.tlk in the game folder
// (the classic games), or in one language folder lang/<code>/ (the Enhanced Editions), chosen
// by --lang, else the only one there, else en_US; and where --tlkout and --ftlkout save them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/settings.h"

namespace tazel {

struct Game;

enum class TableKind { Main, Female };

// Where a table was taken from: a path given (--tlkin, --ftlkin, a TLK argument, setup
// mode), the game folder, or the language folder.
enum class TableSource { Given, GameFolder, LanguageFolder };

struct TableChoice {
  std::string path;
  TableSource source = TableSource::Given;
};

struct GameTables {
  TableChoice main;
  TableChoice female;
  std::string language;  // the language folder's name as on disk; empty when none was chosen
};

// The names of the folders in the game's lang/ folder (any letter case), sorted; empty when
// there is no such folder.
std::vector<std::string> language_folders(const std::string& game_dir);

// The tables of the game in `game_dir` as `settings` ask for them. A path given wins, except
// that the bare name dialog.tlk (or dialogf.tlk), in any letter case, names the language
// folder's table when the game has language folders and the current folder has no such file:
// that is how setup mode and mods' instructions name the game's own table. The language
// folder is chosen only when a table is needed from it or --lang was given. A failure to
// choose prints its error lines and throws a Failure.
GameTables choose_tables(const std::string& game_dir, const LoaderSettings& settings);

// The file a --tlkout (Main) or --ftlkout (Female) path saves to: the table that was read,
// when it came from a language folder and `requested` names the game's own table as a
// classic game keeps it (dialog.tlk or dialogf.tlk, bare or in the game folder, any letter
// case); `requested` as it is otherwise.
std::string table_save_path(const Game& game, TableKind kind, const std::string& requested);

}  // namespace tazel
