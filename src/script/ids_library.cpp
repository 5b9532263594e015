#include "script/ids_library.h"

#include "base/bytes.h"
#include "base/files.h"
#include "base/messages.h"

namespace tazel {

std::string_view IdsLibrary::signature_file(ScriptRecordKind kind) {
  return kind == ScriptRecordKind::Trigger ? "TRIGGER" : "ACTION";
}

const IdsFile* IdsLibrary::file(std::string_view name) {
  auto found = files_.find(name);
  if (found != files_.end()) return found->second.get();
  const std::string key = to_upper(name);
  std::unique_ptr<IdsFile> loaded;
  if (std::optional<std::string> bytes = reader_(key)) {
    loaded = std::make_unique<IdsFile>(key, std::move(*bytes));
    for (int line : loaded->skipped())
      log_or_print("WARNING: [%s.IDS] line %d does not start with a number, skipped\n", key, line);
  }
  return files_.emplace(key, std::move(loaded)).first->second.get();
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
  if (key == signature_file(ScriptRecordKind::Trigger)) triggers_.reset();
  if (key == signature_file(ScriptRecordKind::Action)) actions_.reset();
  if (auto found = files_.find(key); found != files_.end()) files_.erase(found);
}

IdsReader game_ids_reader(Game& game) {
  return [&game](const std::string& name) -> std::optional<std::string> {
    bool present = find_resource(game.key, name, "IDS") != nullptr;
    for (const std::string& dir : game.settings.search_dirs)
      present = present || file_size(dir + "/" + name + ".IDS") > 0;
    if (!present) return std::nullopt;
    return load_resource(game, Lookup::SearchFolders, name, "IDS").bytes;
  };
}

}  // namespace tazel
