// The backup journal of a component: each file it is about to replace is first copied into
// the component's backup folder and its path added to the component's uninstall list, both
// on disk before the file itself changes. The same journal without a list keeps the copies
// that --backup asks for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/append_file.h"
#include "base/files.h"

namespace tazel {

// The path of the file that holds `recorded`'s saved copy, for the lines of one uninstall
// list taken in order. A path keeps its last component as the copy's name, unless an
// earlier line already took that name (override/X.2DA and X.2DA) or it is a name the
// folder needs itself: then the copy goes to SAME-NAME/<line number>/<name>.
class BackupCopyNames {
 public:
  BackupCopyNames(std::string folder, int component);
  std::string next(const std::string& recorded);

 private:
  std::string folder_;
  std::unordered_set<std::string> taken_;
  int line_ = 0;
};

// Records each path once (the same file in any letter case and with either separator is one
// path) and, when it holds something, keeps a copy of it in the folder. The copy is whole
// on disk before the path is recorded, and both before the caller replaces the file. A
// failed copy passes on and so stops the write.
class BackupJournal final : public WriteObserver {
 public:
  // Component n of a script whose backup folder is B: the folder B/n (created when missing,
  // with the folders above it) and its uninstall list B/n/UNINSTALL.n, started empty. Fails
  // with a SystemError when either cannot be created, before anything is written.
  static std::unique_ptr<BackupJournal> for_component(const std::string& backup, int component);
  // --backup: copies into `folder`, which belongs to the user: no list, and nothing in the
  // folder is ever removed.
  static std::unique_ptr<BackupJournal> into_folder(const std::string& folder);

  void before_write(const std::string& path) override;

 private:
  enum class Ownership { Program, User };
  BackupJournal(std::string folder, int component, Ownership ownership);

  std::string folder_;
  Ownership ownership_;
  // The uninstall list, synced after each line, so that a record on disk always precedes
  // the change it records; none with --backup.
  std::unique_ptr<AppendFile> list_;
  std::unordered_set<std::string> recorded_;
  BackupCopyNames copy_names_;
};

// The backup folder of component n of a script whose backup folder is B, its list, and
// the record of the strings the component changed (install/changed_strings).
std::string component_backup_folder(const std::string& backup, int component);
std::string uninstall_list_path(const std::string& backup, int component);
std::string string_record_path(const std::string& backup, int component);

// Removes the temporaries that ended runs left in the backup folder B of a script and in the
// folders of its components (with their SAME-NAME folders), which a run that takes the game
// lock may write.
void remove_stale_temporaries(const std::string& backup);

}  // namespace tazel
