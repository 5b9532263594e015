/*
 * Caches parsed IDS files by upper-cased name and, built from two of them, the signature tables
 * for triggers and actions. A request goes from signatures to file and from there to the reader,
 * and each result is kept until forget, clear or refresh drops it. The two functions at the end
 * supply the reader and the version text for a real game; refresh compares version texts to find
 * what has to be read again.
 */
#include "script/ids_library.h"

#include <fmt/format.h>

#include <filesystem>

#include "base/bytes.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"

namespace tazel {

std::string_view IdsLibrary::signature_file(ScriptRecordKind kind) {
  return kind == ScriptRecordKind::Trigger ? "TRIGGER" : "ACTION";
}

// A missing file is kept as an entry with a null pointer, so the reader is not asked again. A
// result survives the growth of files_, since the IdsFile is held by pointer, but not its removal
// by forget, clear or refresh.
const IdsFile* IdsLibrary::file(std::string_view name) {
  auto found = files_.find(name);
  if (found != files_.end()) return found->second.file.get();
  const std::string key = to_upper(name);
  Entry entry;
  // The version first: a file that changes while it is read is read again next time.
  if (version_) entry.version = version_(key);
  if (std::optional<std::string> bytes = reader_(key)) {
    entry.file = std::make_unique<IdsFile>(key, std::move(*bytes));
    for (int line : entry.file->skipped())
      log_or_print("WARNING: [%s.IDS] line %d does not start with a number, skipped\n", key, line);
  }
  return files_.emplace(key, std::move(entry)).first->second.file.get();
}

const SignatureTable* IdsLibrary::signatures(ScriptRecordKind kind) {
  std::unique_ptr<SignatureTable>& table = kind == ScriptRecordKind::Trigger ? triggers_ : actions_;
  if (table) return table.get();
  const IdsFile* ids = file(signature_file(kind));
  if (ids == nullptr) return nullptr;
  table = std::make_unique<SignatureTable>(kind, *ids);
  return table.get();
}

void IdsLibrary::forget(std::string_view name) {
  const std::string key = to_upper(name);
  // The table has to go with its file: signatures returns a cached table without looking at
  // files_, so it would go on serving the old lines.
  if (key == signature_file(ScriptRecordKind::Trigger)) triggers_.reset();
  if (key == signature_file(ScriptRecordKind::Action)) actions_.reset();
  if (auto found = files_.find(key); found != files_.end()) files_.erase(found);
}

void IdsLibrary::clear() {
  triggers_.reset();
  actions_.reset();
  files_.clear();
}

void IdsLibrary::refresh() {
  if (!version_) return;
  // The names are copied out first because forget erases from files_, which would invalidate the
  // iterator of a loop over it.
  std::vector<std::string> changed;
  for (const auto& [name, entry] : files_)
    if (version_(name) != entry.version) changed.push_back(name);
  for (const std::string& name : changed) forget(name);
}

IdsReader game_ids_reader(Game& game) {
  // The function keeps a reference to `game`, which must outlive it.
  return [&game](const std::string& name) -> std::optional<std::string> {
    bool present = find_resource(game.key, name, "IDS") != nullptr;
    for (const std::string& dir : game.settings.search_dirs)
      present = present || file_size(dir + "/" + name + ".IDS") > 0;
    if (!present) return std::nullopt;
    return load_resource(game, Lookup::SearchFolders, name, "IDS").bytes;
  };
}

IdsVersion game_ids_version(Game& game) {
  return [&game](const std::string& name) -> std::string {
    for (const std::string& dir : game.settings.search_dirs) {
      const std::string path = dir + "/" + name + ".IDS";
      const std::int64_t size = file_size(path);
      // An empty file is passed over like a missing one, matching the reader's test for presence.
      if (size <= 0) continue;
      std::error_code error;
      const auto time = std::filesystem::last_write_time(resolve_path(path), error);
      // If the time cannot be read, 0 stands in, and path and size still tell versions apart.
      return fmt::format("{} {} {}", path, size, error ? 0 : time.time_since_epoch().count());
    }
    return find_resource(game.key, name, "IDS") != nullptr ? "archives" : "";
  };
}

}  // namespace tazel
