// The loaded game: its loader settings, directory, KEY index, string tables with their text
// index, the queue of new strings, the archives opened so far and the from-index of the
// dialogues loaded; the lookup of any resource (loose files first, then archives), and the
// appending and replacing of strings.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/hash_slots.h"
#include "game/biff.h"
#include "game/dialogue.h"
#include "game/from_index.h"
#include "game/game_id.h"
#include "game/key.h"
#include "game/languages.h"
#include "game/settings.h"
#include "game/tlk.h"

namespace tazel {

// The strings waiting to join the string tables, in the order they were queued, with an
// index by text. The k-th has strref N + k for a main table of N entries: the number follows
// from the table, so it stays right as the table grows.
struct NewStrings {
  std::vector<LocalString> queue;
  HashSlots index;
};

struct Game {
  // Where this game looks for resources: the settings it was loaded with, its own override
  // folder added to the search directories.
  LoaderSettings settings;
  NewStrings new_strings;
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
  // Which transitions of the dialogues loaded so far lead into each state, for the "// from:"
  // comments of the D files written: every load of a DLG for this game notes into it.
  FromIndex from_index;
  // The labels of the chained states its D compiles add.
  ChainLabels chain_labels;
  // Sees each dialogue a D compile saves, the command line's and the installer's (--dot);
  // empty when nothing watches.
  std::function<void(const Dialogue&)> on_dialogue_saved;

  const Tlk* female() const { return dialogf ? &*dialogf : nullptr; }
};

// Finds the first game-directory candidate of `settings` holding chitin.key and loads the
// game there, with the string tables the settings name. The game keeps the settings, its
// override directory added to their search directories.
Game load_game(const LoaderSettings& settings);
// The same in two steps, so that the caller can lock the folder before anything is read:
// the first candidate holding chitin.key (its absence is reported, then a Failure), and
// the game loaded from it.
std::string find_game_dir(const LoaderSettings& settings);
Game load_game(const LoaderSettings& settings, const std::string& game_dir);
// The game of --nogame: no archives; the main table only when the settings give a path.
Game empty_game(const LoaderSettings& settings);

// Puts names in front of the game's allowed-missing list for as long as it lives; the list
// is as it was afterwards, on every path.
class AllowedMissing {
 public:
  AllowedMissing(Game& game, const std::vector<std::string>& names);
  ~AllowedMissing();
  AllowedMissing(const AllowedMissing&) = delete;
  AllowedMissing& operator=(const AllowedMissing&) = delete;

 private:
  Game& game_;
  std::vector<std::string> saved_;
};

struct LoadedResource {
  std::string bytes;
  std::string path;  // where the bytes came from
};

// Where a resource is looked for besides the archives.
enum class Lookup {
  SearchFolders,  // the search directories first (loose files win), then the archives
  ArchivesOnly,
};

// A resource by name and extension: an explicit path is read as it is; otherwise as
// `lookup` says. A resource found nowhere is empty when the installer allows it to miss;
// otherwise it is reported and fails.
LoadedResource load_resource(Game& game, Lookup lookup, const std::string& name,
                             const std::string& extension);

// Whether `full_name` (NAME.EXT) is on the installer's allowed-missing list, any letter case.
bool allowed_to_miss(const Game& game, const std::string& full_name);

// Whether load_resource (searching) would find the resource, without reading it and
// without reporting a miss.
bool resource_exists(const Game& game, const std::string& name, const std::string& extension);

// The upper-cased names of every resource with this extension in the KEY and in the game's
// override directory, each once: the KEY's in table order, then the others.
std::vector<std::string> resource_names_of_type(const Game& game, const std::string& extension);

// Whether a name is looked up (rather than read as a path): it does not start with "/",
// "\", "./", ".\", "../" or "..\" and has no ":" as its second character.
bool is_implicit_name(const std::string& name);

// The strref of a queued string equal to `local`, else `local` queued with the next one.
std::int32_t queue_new_string(Game& game, const LocalString& local);

// Appends the queued strings, in order, to both tables and empties the queue: later texts
// equal to them are then found in the table, and new strings continue after them.
void append_queued_strings(Game& game);

// Replaces one string of both tables, keeping the text index right for later lookups;
// fails outside the main table.
void set_string(Game& game, long long strref, const TlkEntry& main, const TlkEntry& female);

}  // namespace tazel
