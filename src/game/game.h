// The loaded game: its directory, KEY index, string tables with their text index and the
// archives opened so far; the lookup of any resource (loose files first, then archives),
// and the appending and replacing of strings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/biff.h"
#include "game/game_id.h"
#include "game/key.h"
#include "game/languages.h"
#include "game/tlk.h"

namespace tazel {

struct Dialogue;

struct Game {
  KeyIndex key;
  std::string game_dir;
  // Archives by the name locate_resource gives; each is opened once per run.
  std::unordered_map<std::string, BiffArchive> biff_cache;
  Tlk dialog;
  TlkTextIndex dialog_index;
  std::optional<Tlk> dialogf;
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_modified = false;
  bool dialogf_modified = false;
  // The language folder the tables come from (empty when none), and where each came from.
  std::string language;
  TableSource dialog_source = TableSource::Given;
  TableSource dialogf_source = TableSource::Given;
  // Which game this is, found once when it is loaded (game/game_id).
  GameIdentity identity;
  // Sees each dialogue a D compile saves, the command line's and the installer's (--dot);
  // empty when nothing watches.
  std::function<void(const Dialogue&)> on_dialogue_saved;

  const Tlk* female() const { return dialogf ? &*dialogf : nullptr; }
};

// Finds the first game-directory candidate holding chitin.key and loads the game there,
// with the string tables the loader settings name. Adds its override directory to the
// search directories.
Game load_game();
// The game of --nogame: no archives; the main table only when a path was given.
Game empty_game();

struct LoadedResource {
  std::string bytes;
  std::string path;  // where the bytes came from
};

// A resource by name and extension: an explicit path is read as it is; otherwise the
// search directories (when `search`), then the archives. A resource found nowhere is
// empty when the installer allows it to miss; otherwise it is reported and fails.
LoadedResource load_resource(Game& game, bool search, const std::string& name,
                             const std::string& extension);

// Whether load_resource (searching) would find the resource, without reading it and
// without reporting a miss.
bool resource_exists(const Game& game, const std::string& name, const std::string& extension);

// The upper-cased names of every resource with this extension in the KEY and in the game's
// override directory, each once: the KEY's in table order, then the others.
std::vector<std::string> resource_names_of_type(const Game& game, const std::string& extension);

// Whether a name is looked up (rather than read as a path): it does not start with "/",
// "\", "./", ".\", "../" or "..\" and has no ":" as its second character.
bool is_implicit_name(const std::string& name);

// Appends the entries of the queued texts, in order, to both tables; the k-th becomes
// strref N + k for a main table of N entries.
void append_strings(Game& game, const std::vector<LocalString>& queued);

// Replaces one string of both tables, keeping the text index right for later lookups;
// fails outside the main table.
void set_string(Game& game, long long strref, const TlkEntry& main, const TlkEntry& female);

}  // namespace tazel
