#include "install/backup.h"

#include <fmt/format.h>

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/paths.h"
#include "base/save_group.h"

namespace tazel {
namespace {

constexpr const char* k_same_name_folder = "SAME-NAME";

std::string record_key(const std::string& path) { return to_upper(replace_all(path, '/', '\\')); }

// The folders of a copy kept under SAME-NAME; the backup folder itself must exist.
void make_copy_folders(const std::string& folder, const std::string& copy) {
  std::string same_name = folder + "/" + k_same_name_folder + "/";
  if (copy.rfind(same_name, 0) != 0) return;
  make_directory(same_name);
  make_directory(copy.substr(0, copy.rfind('/')));
}

// The list starts empty and its name is on the disk before the first file is recorded.
std::unique_ptr<AppendFile> start_uninstall_list(const std::string& folder,
                                                 const std::string& list_name) {
  auto list = std::make_unique<AppendFile>(list_name, AppendFile::Start::Empty);
  // The list must be found after a crash, before any file it records changes.
  sync_folder(folder, FolderSync::Required);
  return list;
}

void keep_copy(const std::string& folder, const std::string& path, const std::string& copy) {
  make_copy_folders(folder, copy);
  save_copy(path, copy);
  log_or_print("[%s] backed up to [%s]\n", path, copy);
}

// A copy left from an earlier installation must not be taken for this file's old contents.
void remove_stale_copy(const std::string& copy) {
  if (file_size(copy) > 0) remove_file(copy);
}

// An uninstall reads its list as data and puts back only what lies inside the game folder;
// a file the component writes elsewhere is said to stay changed.
void warn_if_outside(const std::string& path) {
  const Escape escape = escape_from(".", path);
  if (escape == Escape::None) return;
  log_and_print(
      "WARNING: [%s] %s: uninstalling the component will not put it back, as an "
      "uninstall touches only files inside the game folder\n",
      printable(path), escape_text(escape));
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

void remove_stale_temporaries(const std::string& backup) {
  if (!is_directory(backup)) return;
  remove_temporaries_in(backup);
  for (const std::string& entry : read_directory(backup)) {
    const std::string folder = backup + "/" + entry;
    if (!is_directory(folder)) continue;
    remove_temporaries_in(folder);
    const std::string same_name = folder + "/" + k_same_name_folder;
    if (!is_directory(same_name)) continue;
    for (const std::string& line : read_directory(same_name)) {
      if (is_directory(same_name + "/" + line)) remove_temporaries_in(same_name + "/" + line);
    }
  }
}

BackupJournal::BackupJournal(std::string folder, int component, Ownership ownership)
    : folder_(std::move(folder)), ownership_(ownership), copy_names_(folder_, component) {}

std::unique_ptr<BackupJournal> BackupJournal::for_component(const std::string& backup,
                                                            int component) {
  std::string folder = component_backup_folder(backup, component);
  make_directories(folder);
  std::unique_ptr<BackupJournal> journal(new BackupJournal(folder, component, Ownership::Program));
  journal->list_ = start_uninstall_list(folder, uninstall_list_path(backup, component));
  return journal;
}

std::unique_ptr<BackupJournal> BackupJournal::into_folder(const std::string& folder) {
  return std::unique_ptr<BackupJournal>(new BackupJournal(folder, -1, Ownership::User));
}

void BackupJournal::before_write(const std::string& path) {
  std::string key = record_key(path);
  if (recorded_.count(key) != 0) return;
  std::string copy = copy_names_.next(path);
  if (file_size(path) > 0)
    keep_copy(folder_, path, copy);
  else if (ownership_ == Ownership::Program)
    remove_stale_copy(copy);
  recorded_.insert(key);
  if (ownership_ == Ownership::Program) warn_if_outside(path);
  if (list_) {
    list_->append(path + "\n");
    list_->sync();
  }
}

}  // namespace tazel
