// The IDS files of one game as the script compiler and decompiler use them: each file read
// once, through the game's resource lookup (loose files and override first), and indexed;
// read again once it has changed (a mod appended to it, or an uninstall put it back).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "game/game.h"
#include "script/ids.h"
#include "script/signatures.h"

namespace tazel {

// The bytes of NAME.IDS (the name upper-cased, without extension), or nothing when the game
// has no such file.
using IdsReader = std::function<std::optional<std::string>(const std::string& name)>;
// A text that changes whenever what the reader would read for NAME.IDS changes: where the
// file is found, with its size and time.
using IdsVersion = std::function<std::string(const std::string& name)>;

class IdsLibrary {
 public:
  // Without `version` the files are taken never to change.
  explicit IdsLibrary(IdsReader reader, IdsVersion version = {})
      : reader_(std::move(reader)), version_(std::move(version)) {}
  IdsLibrary(const IdsLibrary&) = delete;
  IdsLibrary& operator=(const IdsLibrary&) = delete;

  // NAME.IDS, read the first time it is asked for (its skipped lines noted then); nullptr
  // when the game has none, which is remembered too.
  const IdsFile* file(std::string_view name);
  // TRIGGER.IDS or ACTION.IDS as signatures; nullptr when the file is missing.
  const SignatureTable* signatures(ScriptRecordKind kind);
  // The file that holds the signatures of this kind: "TRIGGER" or "ACTION".
  static std::string_view signature_file(ScriptRecordKind kind);

  // Forgets NAME.IDS, so that the next use reads it again.
  void forget(std::string_view name);
  // Forgets every file, so that each is read again at its next use.
  void clear();
  // Forgets every file whose version is no longer the one read: for a caller that may have
  // changed the game's files since the library was last used.
  void refresh();

 private:
  struct Entry {
    std::unique_ptr<IdsFile> file;  // null for a file the game does not have
    std::string version;
  };

  IdsReader reader_;
  IdsVersion version_;
  // By upper-cased name.
  std::unordered_map<std::string, Entry, UpperCaseHash, UpperCaseEqual> files_;
  std::unique_ptr<SignatureTable> triggers_;
  std::unique_ptr<SignatureTable> actions_;
};

// Reads NAME.IDS from `game` as load_resource finds it, the search folders first; nothing,
// without a message, when neither a folder nor the archives hold it.
IdsReader game_ids_reader(Game& game);
// The version of NAME.IDS in `game`: the loose file the reader takes, with its size and
// modification time, or the archives, or nothing.
IdsVersion game_ids_version(Game& game);

}  // namespace tazel
