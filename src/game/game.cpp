/*
 * Loads a game from its folder, or a stand-alone one without a folder, and then serves resources
 * and strings out of that one object. Loading fills in the key index, the string tables, the
 * override folder and the identity in that order, and later steps read what earlier ones stored. A
 * resource request tries loose files, then the key index, then an archive that stays open in a
 * cache. New strings get their numbers while still queued, counted from the end of the main table,
 * and appending the queue in order makes those numbers real. Table changes are only flagged as
 * modified here, not written out.
 */
#include "game/game.h"

#include <unordered_set>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/timers.h"
#include "game/game_id.h"
#include "game/languages.h"

namespace tazel {
namespace {

std::string join(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// A table is read in place from its mapped file: the largest file the program reads whole.
Tlk load_tlk_file(const std::string& path) {
  return load_tlk(path, load_mapped_file(path));
}


void load_main_table(Game& game, const TableChoice& choice) {
  const std::string& path = choice.path;
  // An empty file counts as absent, here and in the other lookups that test the size.
  if (file_size(path) <= 0) {
    log_and_print("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", path);
    log_and_print("\nPlease run this program in your main BGII directory.\n");
    throw Failure("Unable to find DIALOG.TLK");
  }
  game.dialog = load_tlk_file(path);
  game.dialog_path = path;
  game.dialog_source = choice.source;
}

void load_female_table(Game& game, const TableChoice& choice) {
  const std::string& path = choice.path;
  if (file_size(path) > 0) {
    game.dialogf = load_tlk_file(path);
    game.dialogf_path = path;
    game.dialogf_source = choice.source;
  } else {
    // A missing female table is no error: dialogf stays unset, which later code tests before
    // touching it, and this text merely fills the path shown to the user.
    game.dialogf_path = "(none)";
  }
}

// The tables of the game folder or of its language folder, or those given.
void load_tables(Game& game, const LoaderSettings& settings) {
  // Needs game_dir to be set already, since the choice of tables starts from that folder.
  GameTables tables = choose_tables(game.game_dir, settings);
  game.language = tables.language;
  load_main_table(game, tables.main);
  load_female_table(game, tables.female);
}

// --lang has nothing to choose from without a game.
void refuse_language_without_game(const LoaderSettings& settings) {
  if (!settings.language) return;
  log_and_print("\nERROR: --lang %s was given without a game\n", *settings.language);
  throw Failure("--lang needs a game");
}

[[noreturn]] void report_missing(const Game& game, Lookup lookup, const std::string& name,
                                 const std::string& extension, const std::string& full_name) {
  // One message, so that its copy on standard error is whole.
  std::string text = "\nERROR locating resource:\n";
  // The folders are listed only if they were searched, so an archives-only miss names just the KEY
  // file.
  if (lookup == Lookup::SearchFolders) {
    for (const auto& dir : game.settings.search_dirs)
      text += fmt::sprintf("Cannot read [%s]\n", join(dir, full_name));
  }
  text += fmt::sprintf("Resource [%s] [%s] not found in KEY file:\n\t[%s]\n", name, extension,
                       join(game.game_dir, "chitin.key"));
  emit_log_and_print(text);
  throw MissingResource("resource " + name + "." + extension + " not found");
}

// Opens an archive on first request and keeps it. The returned reference points into the cache;
// the map may grow without moving its elements, so opening further archives does not invalidate
// it.
BiffArchive& archive_named(Game& game, const std::string& archive) {
  auto cached = game.biff_cache.find(archive);
  if (cached != game.biff_cache.end()) return cached->second;
  BiffArchive opened = load_biff(join(game.game_dir, archive));
  return game.biff_cache.emplace(archive, std::move(opened)).first->second;
}

}  // namespace

// The list holds upper-cased names; a resource name is the same in any letter case.
bool allowed_to_miss(const Game& game, const std::string& full_name) {
  const std::string name = to_upper(full_name);
  for (const auto& allowed : game.settings.allowed_missing) {
    if (allowed == name) return true;
  }
  return false;
}

std::string find_game_dir(const LoaderSettings& settings) {
  const auto& candidates = settings.game_dirs;
  for (const std::string& dir : candidates) {
    // The first candidate wins, so the order of game_dirs is a priority.
    if (file_size(join(dir, "chitin.key")) > 0) return dir;
  }
  std::string text = "\nERROR: Unable to find CHITIN.KEY in:\n";
  for (const std::string& dir : candidates) text += "\t" + dir + "\n";
  emit_log_and_print(text);
  throw Failure("Unable to find CHITIN.KEY: run me in your main BGII directory");
}

Game load_game(const LoaderSettings& settings) {
  return load_game(settings, find_game_dir(settings));
}

Game load_game(const LoaderSettings& settings, const std::string& game_dir) {
  Game game;
  game.settings = settings;
  const std::string key_path = join(game_dir, "chitin.key");
  game.key = load_key(key_path, load_file(key_path));
  game.game_dir = game_dir;
  load_tables(game, game.settings);
  // Added last, so folders named in the settings win over override: with one such folder X, a
  // search tries X, then override, then the archives.
  game.settings.search_dirs.push_back(join(game.game_dir, "override"));
  // Must follow the key and game_dir assignments, because markers are looked up in both. It throws
  // on an unknown given id.
  identify(game, game.settings.game_id);
  return game;
}

Game empty_game(const LoaderSettings& settings) {
  Game game;
  game.settings = settings;
  refuse_language_without_game(game.settings);
  game.game_dir = " -- NO GAME -- ";
  if (const auto& path = game.settings.tlk_path) {
    game.dialog = load_tlk_file(*path);
    game.dialog_path = *path;
  } else {
    game.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  game.dialogf_path = " -- NO DIALOGF.TLK -- ";
  identify(game, game.settings.game_id);
  return game;
}

bool is_implicit_name(const std::string& name) {
  // Also guards the name[0] read below.
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  // Matching at position 0 only means that a name such as "sub/x" still counts as implicit, while
  // "./x" and "C:x" are paths.
  for (const char* prefix : {"./", ".\\", "../", "..\\"}) {
    if (name.rfind(prefix, 0) == 0) return false;
  }
  return true;
}

// The old list is copied in the initializer, before the insertion, so the destructor can put it
// back whole. Any other change made to the list meanwhile is lost, and the game must outlive this
// object. Names must come in upper case, as allowed_to_miss compares the entries as they stand.
AllowedMissing::AllowedMissing(Game& game, const std::vector<std::string>& names)
    : game_(game), saved_(game.settings.allowed_missing) {
  auto& list = game.settings.allowed_missing;
  list.insert(list.begin(), names.begin(), names.end());
}

AllowedMissing::~AllowedMissing() { game_.settings.allowed_missing = std::move(saved_); }

LoadedResource load_resource(Game& game, Lookup lookup, const std::string& name,
                             const std::string& extension) {
  std::string full_name = name + "." + extension;
  // An explicit path bypasses the lookup mode, the search folders and the allowed-missing list.
  if (!is_implicit_name(name)) return {load_file(full_name), full_name};
  if (lookup == Lookup::SearchFolders) {
    for (const auto& dir : game.settings.search_dirs) {
      std::string path = join(dir, full_name);
      if (file_size(path) > 0) return {load_file(path), path};
    }
  }
  if (std::optional<ResourceLocation> location = locate_resource(game.key, name, extension)) {
    BiffArchive& archive = archive_named(game, location->archive);
    return {extract(archive, location->index), join(game.game_dir, location->archive)};
  }
  // The path is a placeholder here, so empty bytes are the caller's sign of a tolerated miss.
  if (allowed_to_miss(game, full_name)) return {"", "(resource not found)"};
  report_missing(game, lookup, name, extension, full_name);
}

std::int32_t queue_new_string(Game& game, const LocalString& local) {
  NewStrings& strings = game.new_strings;
  const auto first = static_cast<std::int32_t>(game.dialog.size());
  const std::uint64_t hash = LocalStringHash{}(local);
  // The index holds queue positions, not strrefs; comparing the queued strings themselves tells
  // apart different texts with the same hash.
  const std::int32_t at =
      strings.index.find(hash, [&](std::int32_t i) { return strings.queue[i] == local; });
  if (at >= 0) return first + at;
  // Taken before the push, so it is the slot the string is about to fill. With 100 table entries
  // and 2 queued strings, position is 2 and the strref 102. Index and queue must grow together.
  const auto position = static_cast<std::int32_t>(strings.queue.size());
  strings.index.insert(hash, position);
  strings.queue.push_back(local);
  return first + position;
}

bool resource_exists(const Game& game, const std::string& name, const std::string& extension) {
  const std::string full_name = name + "." + extension;
  if (!is_implicit_name(name)) return file_size(full_name) > 0;
  for (const auto& dir : game.settings.search_dirs)
    if (file_size(join(dir, full_name)) > 0) return true;
  return find_resource(game.key, name, extension) != nullptr;
}

std::vector<std::string> resource_names_of_type(const Game& game, const std::string& extension) {
  const std::uint16_t type = type_of_ext(extension);
  const std::string upper_extension = to_upper(extension);
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  // Keeps the first occurrence of a name and drops repeats, so an override file that replaces a
  // KEY resource is not listed twice.
  auto add = [&](std::string name) {
    if (seen.insert(name).second) names.push_back(std::move(name));
  };
  for (const ResourceRef& resource : game.key.resources())
    if (resource.type == type) add(to_upper(resource.name));
  for (const std::string& file : list_files(join(game.game_dir, "override"))) {
    const SplitName split = split_ext(file);
    if (!split.base.empty() && to_upper(split.ext) == upper_extension &&
        file_size(join(join(game.game_dir, "override"), file)) > 0)
      add(to_upper(split.base));
  }
  return names;
}

// The index learns the new entries when it is next used.
void append_queued_strings(Game& game) {
  if (game.new_strings.queue.empty()) return;
  const std::vector<LocalString> queued = std::move(game.new_strings.queue);
  // Resets queue and index together, since positions left in the index would refer to strings no
  // longer queued. After 3 strings join a table of 100, the next new one gets 103, right after 100
  // to 102.
  game.new_strings = NewStrings{};
  timed("add strings to TLK", [&] {
    // Counted while appending, so each text is visited once; nothing is printed in between.
    std::size_t characters = 0;
    game.dialog.reserve(game.dialog.size() + queued.size());
    for (const LocalString& local : queued) {
      // Counts male texts only, matching the message, which speaks of DIALOG.TLK.
      characters += local.male_text().size();
      game.dialog.push_back(k_new_string_flags, local.male_sound(), 0, 0, local.male_text());
    }
    log_or_print("%d characters added to DIALOG.TLK\n", characters);
    if (game.dialogf) {
      game.dialogf->reserve(game.dialogf->size() + queued.size());
      for (const LocalString& local : queued)
        game.dialogf->push_back(k_new_string_flags, local.female_sound(), 0, 0,
                                local.female_text());
      game.dialogf_modified = true;
    }
    game.dialog_modified = true;
  });
}

void set_string(Game& game, long long strref, const TlkEntry& main, const TlkEntry& female) {
  // The last valid strref is size - 1; the size itself is refused.
  if (strref < 0 || strref >= static_cast<long long>(game.dialog.size())) {
    log_and_print("SET_STRING %d out of range 0 -- %d\n", strref, game.dialog.size());
    throw Failure("SET_STRING out of range");
  }
  game.dialog.set(strref, main);
  // Without this, a lookup by text could still find the replaced string under this strref.
  game.dialog_index.update(static_cast<std::int32_t>(strref), main.text);
  game.dialog_modified = true;
  // The female table may be absent or shorter than the main one; its replacement is then skipped
  // without failing.
  if (game.dialogf && strref < static_cast<long long>(game.dialogf->size())) {
    game.dialogf->set(strref, female);
    game.dialogf_modified = true;
  }
}

}  // namespace tazel
