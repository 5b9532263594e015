/*
 * Saves the old contents of files about to be replaced and lists their paths, so that a component
 * can be undone. One shared state holds the current folder, the open list, the paths already
 * handled and the generator of copy names. A folder is selected first, backup_if_needed() then
 * runs before each replacement, and forget_backup() ends it. Copies are named by their position in
 * the list, so the naming and the list must advance together.
 */
#include "base/backup.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/append_file.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/save_group.h"
#include "base/output.h"
#include "base/paths.h"

namespace tazel {
namespace {

// Must stay upper-case: it goes into the set of taken names as it is, and lookups there are made
// with upper-cased names.
constexpr const char* k_same_name_folder = "SAME-NAME";

struct BackupState {
  std::optional<std::string> folder;
  std::string list_name;
  // The uninstall list, synced after each line, so that a record on disk always precedes
  // the change it records.
  std::unique_ptr<AppendFile> list;
  // A component's folder belongs to the program; a folder given with --backup does not,
  // so nothing is ever removed from it.
  bool owns_folder = false;
  // Keys from record_key() of the paths already handled, so a second write to the same file cannot
  // replace its saved original with changed contents.
  std::unordered_set<std::string> recorded;
  std::optional<BackupCopyNames> copy_names;
};

BackupState& state() {
  static BackupState instance;
  return instance;
}

// Gives one key to every spelling of a path: override/a.itm and OVERRIDE\A.ITM both become
// OVERRIDE\A.ITM.
std::string record_key(const std::string& path) { return to_upper(replace_all(path, '/', '\\')); }

// The folders of a copy kept under SAME-NAME; the backup folder itself must exist.
void make_copy_folders(const std::string& folder, const std::string& copy) {
  std::string same_name = folder + "/" + k_same_name_folder + "/";
  if (copy.rfind(same_name, 0) != 0) return;
  make_directory(same_name);
  // For b/3/SAME-NAME/2/X.2DA this is b/3/SAME-NAME/2; its parent was made just before.
  make_directory(copy.substr(0, copy.rfind('/')));
}

void start_uninstall_list(BackupState& s) {
  try {
    s.list = std::make_unique<AppendFile>(s.list_name, true);
  } catch (const SystemError& e) {
    // Not fatal: `list` stays null, so files are still copied but no path is written down.
    log_and_print("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                  s.list_name, e.describe());
    return;
  }
  // Makes the new list's own directory entry durable; syncing the list alone covers its contents.
  sync_folder(*s.folder);
}

void save_copy(const std::string& folder, const std::string& path, const std::string& copy) {
  make_copy_folders(folder, copy);
  std::string bytes = read_whole_file(path);
  auto out = open_replacement(copy, WriteMode::Binary);
  out->write(bytes);
  out->close();
  log_or_print("[%s] backed up to [%s]\n", path, copy);
}

// A copy left from an earlier installation must not be taken for this file's old contents.
void remove_stale_copy(const std::string& copy) {
  if (file_size(copy) > 0) remove_file(copy);
}

}  // namespace

BackupCopyNames::BackupCopyNames(std::string folder, int component)
    : folder_(std::move(folder)),
      taken_{to_upper(fmt::format("UNINSTALL.{}", component)),
             to_upper(fmt::format("STRINGS.{}", component)), k_same_name_folder, ".", ".."} {}

std::string BackupCopyNames::next(const std::string& recorded) {
  ++line_;
  std::string name = last_path_component(recorded);
  if (!name.empty() && taken_.insert(to_upper(name)).second) return folder_ + "/" + name;
  return fmt::format("{}/{}/{}/{}", folder_, k_same_name_folder, line_, name);
}

std::string component_backup_folder(const std::string& backup, int component) {
  return fmt::format("{}/{}", backup, component);
}

std::string uninstall_list_path(const std::string& backup, int component) {
  return fmt::format("{}/{}/UNINSTALL.{}", backup, component, component);
}

std::string string_record_path(const std::string& backup, int component) {
  return fmt::format("{}/{}/STRINGS.{}", backup, component, component);
}

void set_backup_dir(const std::string& backup, int component) {
  BackupState& s = state();
  std::string folder = component_backup_folder(backup, component);
  make_directory(folder);
  s.folder = folder;
  // Dropped before the new list is opened; if that opening fails, paths must not go on into the
  // previous component's list.
  s.list.reset();
  s.recorded.clear();
  s.copy_names.emplace(folder, component);
  s.owns_folder = true;
  s.list_name = uninstall_list_path(backup, component);
  start_uninstall_list(s);
}

void set_plain_backup_dir(const std::string& directory) {
  BackupState& s = state();
  // A fresh state has no list and does not own its folder, so nothing is recorded on disk and no
  // stale copy is removed.
  s = BackupState{};
  s.folder = directory;
  s.copy_names.emplace(directory, -1);
}

void forget_backup() { state() = BackupState{}; }

void backup_if_needed(const std::string& path) {
  BackupState& s = state();
  std::string key = record_key(path);
  if (s.recorded.count(key) != 0) return;
  if (s.folder) {
    // Asked for even when there is nothing to copy, because the path still takes up a line in the
    // list and the numbering must count it.
    std::string copy = s.copy_names->next(path);
    if (file_size(path) > 0)
      save_copy(*s.folder, path, copy);
    else if (s.owns_folder)
      remove_stale_copy(copy);
  }
  // Reached only when the copy did not throw, so a path whose copy failed is neither remembered
  // nor listed.
  s.recorded.insert(key);
  if (s.list) {
    s.list->append(path + "\n");
    s.list->sync();
  }
}

}  // namespace tazel
