// The backup step of every write. While an installer component runs, each file it is
// about to replace is first copied into the component's backup folder and its path added
// to the component's uninstall list, both on disk before the file itself changes.
#pragma once

#include <string>
#include <unordered_set>

namespace tazel {

// Selects B/n as the backup folder of component n (created when missing; B must exist)
// and starts its uninstall list B/n/UNINSTALL.n, empty. When the list cannot be created
// a warning says so and the component goes without one.
void set_backup_dir(const std::string& backup, int component);

// --backup: files written from now on are copied into `directory` first, without a list.
void set_plain_backup_dir(const std::string& directory);

// Closes the uninstall list and forgets the backup folder: later writes are neither
// recorded nor copied.
void forget_backup();

// Records `path` in the uninstall list once per component and, when it holds something,
// keeps a copy of it in the backup folder. The copy is whole on disk before the path is
// recorded, and both before the caller replaces the file. A failed copy passes on.
void backup_if_needed(const std::string& path);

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

// The backup folder of component n of a script whose backup folder is B, its list, and
// the record of the strings the component changed (install/changed_strings).
std::string component_backup_folder(const std::string& backup, int component);
std::string uninstall_list_path(const std::string& backup, int component);
std::string string_record_path(const std::string& backup, int component);

}  // namespace tazel
