#include "install/uninstall.h"

#include <fmt/printf.h>

#include <cerrno>
#include <optional>
#include <set>
#include <vector>

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/save_group.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/compressed_data.h"
#include "install/installed_log.h"
#include "install/resource_additions.h"
#include "lang/parse.h"

namespace tazel {
namespace {

std::vector<std::string> list_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The copy is put back under a second name, so it stays for a put-back done again.
void restore_copy(const std::string& copy, const std::string& path) {
  log_or_print("  Restoring backed-up [%s]\n", copy);
  put_back_copy(copy, path);
}

// A file already gone is as the game had it: a put-back done again finds it so. A file
// created through a symbolic link (the user's, in override/) is the file the link names: that
// file goes, the link stays, as the install found it.
void delete_created_file(const std::string& path) {
  log_or_print("  Deleting [%s] (to restore original game condition)\n", path);
  // A run killed while it wrote the file may have left its temporary beside it.
  remove_temporaries_beside(path);
  const std::string created = real_location(resolve_path(path)).value_or(path);
  if (int error = remove_file(created); error != 0 && error != ENOENT)
    throw SystemError(error, path);
}

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void report_uninstall_error(const std::string& f, int n, const std::exception& e) {
  log_and_print("Error Uninstalling [%s] component %d:\n%s\n", f, n, describe_exception(e));
}

[[noreturn]] void stop_partly_put_back(const std::string& f, int n) {
  throw PutBackIncomplete(fmt::sprintf(
      "the files of component %d of [%s] are not all back: the next run of Tazel in this game "
      "puts back the rest before it changes anything",
      n, f));
}

// What uninstalling a component reads before it changes anything.
struct ListedFiles {
  std::string backup;  // B
  std::string folder;  // B/n
  std::string list;    // B/n/UNINSTALL.n
  std::vector<std::string> lines;
};

// The list of component n, or nothing (after saying why) when it cannot be read.
std::optional<ListedFiles> read_listed_files(const TpFile& tp, const std::string& f, int n) {
  try {
    const std::string list = uninstall_list_path(tp.backup, n);
    return ListedFiles{tp.backup, component_backup_folder(tp.backup, n), list,
                       list_lines(load_file(list))};
  } catch (const std::exception& e) {
    report_uninstall_error(f, n, e);
    return std::nullopt;
  }
}

// Whether every line names a file inside the game folder; each line that does not is
// reported. An uninstall list is data that a mod's archive may bring along with its backup
// folder, so a list with one such line is not used at all. A list this run wrote is the
// record of its own writes (a rollback), which may have gone through a link out of the
// folder.
bool stays_inside(RunContext& context, const std::string& f, int n, const ListedFiles& listed) {
  if (context.transaction.wrote_list(listed.list)) return true;
  bool inside = true;
  for (std::size_t i = 0; i < listed.lines.size(); ++i) {
    const Escape escape = escape_from(".", listed.lines[i]);
    if (escape == Escape::None) continue;
    log_and_print(
        "ERROR: line %d of [%s] names [%s], which %s: an uninstall touches only files inside the "
        "game folder\n",
        i + 1, listed.list, printable(listed.lines[i]), escape_text(escape));
    inside = false;
  }
  if (!inside)
    log_and_print(
        "Error Uninstalling [%s] component %d:\nnothing is uninstalled: [%s] names files outside "
        "the game folder\n",
        f, n, listed.list);
  return inside;
}

// Restores or deletes every listed file, in order, each whole. The copies stay until the
// list itself is gone, so that a run killed part way can do the same again without losing an
// original. A file that fails stops the work: Nothing when it was the first, else the run.
Undone put_back_files(RunContext& context, const std::string& f, int n, const ListedFiles& listed) {
  close_archives_if_put_back(context.game, listed.lines);
  BackupCopyNames names(listed.folder, n);
  std::set<std::string> folders;
  for (std::size_t i = 0; i < listed.lines.size(); ++i) {
    const std::string& path = listed.lines[i];
    const std::string copy = names.next(path);
    try {
      if (file_size(copy) > 0) {
        restore_copy(copy, path);
      } else {
        delete_created_file(path);
      }
    } catch (const std::exception& e) {
      report_uninstall_error(f, n, e);
      if (i == 0) return Undone::Nothing;
      stop_partly_put_back(f, n);
    }
    folders.insert(folder_of(path));
  }
  // The files are back on the disk before the log says so and their copies go. A folder
  // that is gone holds nothing to sync.
  try {
    for (const std::string& folder : folders)
      if (is_directory(folder)) sync_folder(folder, FolderSync::Required);
  } catch (const std::exception& e) {
    report_uninstall_error(f, n, e);
    stop_partly_put_back(f, n);
  }
  reload_key_if_put_back(context.game, listed.lines);
  context.transaction.uninstall_done(listed.backup, n);
  return Undone::Everything;
}

void run_uninstall_commands(const TpComponent& component, Interaction interaction) {
  for (const TpAction& action : component.actions) {
    std::string command;
    if (const auto* at = std::get_if<tp::AT_UNINSTALL>(&action.value)) {
      command = at->command;
    } else if (const auto* at = std::get_if<tp::AT_INTERACTIVE_UNINSTALL>(&action.value)) {
      if (interaction != Interaction::WithUser) continue;
      command = at->command;
    } else {
      continue;
    }
    run_command(interpreter_command_line(view_command(command)));
  }
}

// The files, then the uninstall commands, then the strings: the files first, so that a
// component whose commands cannot be found any more (its script changed) still comes out.
Undone put_back_listed(RunContext& context, const TpFile& tp, const std::string& f, int n,
                       const ListedFiles& listed, Interaction interaction) {
  log_and_print("Will uninstall %d files for [%s] component %d.\n", listed.lines.size(), f, n);
  if (put_back_files(context, f, n, listed) == Undone::Nothing) return Undone::Nothing;
  bool whole = true;
  try {
    const std::optional<std::size_t> index = component_index(tp, n);
    if (!index) throw Failure(fmt::sprintf("%s has no component %d", f, n));
    run_uninstall_commands(tp.components[*index], interaction);
    log_and_print("Uninstalled    %d files for [%s] component %d.\n", listed.lines.size(), f, n);
  } catch (const std::exception& e) {
    report_uninstall_error(f, n, e);
    whole = false;
  }
  whole = put_back_changed_strings(context, tp, f, n) && whole;
  return whole ? Undone::Everything : Undone::FilesOnly;
}

constexpr const char* k_too_old_own =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to "
    "the newest versions of this mod and that one and try again.\n";
constexpr const char* k_too_old_later =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\nUpgrade to "
    "the newest versions of this mod and that one and try again.\n[%s]\n";

// Which component of the log a script is read for.
enum class LoggedComponent { TheOneRemoved, InstalledLater };

// The script of a logged entry, or nothing (after saying so) when it cannot be parsed any
// more.
std::optional<TpFile> parse_logged_script(const std::string& tp2_file, LoggedComponent which) {
  if (!logged_script_readable(tp2_file)) return std::nullopt;
  try {
    return parse_tp2_file(tp2_file);
  } catch (const std::exception& e) {
    if (which == LoggedComponent::InstalledLater)
      log_and_print(k_too_old_later, describe_exception(e));
    else
      log_and_print(k_too_old_own);
    return std::nullopt;
  }
}

// Marks `entry` in Tazel.log before its files change; when the log cannot be written the
// failure passes on, the entry as it was.
void mark_in_log(RunContext& context, LogEntry& entry, LogStatus status) {
  const LogStatus before = entry.status;
  entry.status = status;
  try {
    save_installed_log_progress(context.installer.installed_log);
  } catch (...) {
    entry.status = before;
    throw;
  }
}

// Takes out the logged component of `entry`, marked as `status` first. What cannot be read
// is found before the mark: the entry is then as it was, and so it is when not a file could
// be put back.
Undone take_out(RunContext& context, LogEntry& entry, LogStatus status, Interaction interaction,
                LoggedComponent which) {
  const std::optional<TpFile> tp = parse_logged_script(entry.tp2_file, which);
  if (!tp) return Undone::Nothing;
  const std::optional<ListedFiles> listed = read_listed_files(*tp, entry.tp2_file, entry.component);
  if (!listed || !stays_inside(context, entry.tp2_file, entry.component, *listed))
    return Undone::Nothing;
  const LogStatus before = entry.status;
  mark_in_log(context, entry, status);
  const Undone undone =
      put_back_listed(context, *tp, entry.tp2_file, entry.component, *listed, interaction);
  // The mark on disk is harmless: a run that finds it puts back files that are in place.
  if (undone == Undone::Nothing) entry.status = before;
  return undone;
}

// Walks the log from the newest entry, taking out later components for the time being,
// until the entry of (f, n) itself. A component that cannot be taken out stops the walk with
// false, leaving its entry and the older ones as they were; an uninstall that reported an
// error makes the result false too.
bool walk_back_to(RunContext& context, const std::string& f, int n) {
  bool whole = true;
  std::vector<LogEntry>& log = context.installer.installed_log;
  for (std::size_t i = log.size(); i-- > 0;) {
    LogEntry& entry = log[i];
    if (entry.component == n && same_tp2_file(entry.tp2_file, f)) {
      if (entry.status == LogStatus::Permanently_Uninstalled) {
        log_and_print("Internal Error: mod component [%s] %d already uninstalled\n", f, n);
        return whole;
      }
      if (entry.status == LogStatus::Installed) {
        const Undone undone = take_out(context, entry, LogStatus::Uninstalling, context.interaction,
                                       LoggedComponent::TheOneRemoved);
        if (undone == Undone::Nothing) return false;
        whole = whole && undone == Undone::Everything;
      }
      entry.status = LogStatus::Permanently_Uninstalled;
      return whole;
    }
    if (entry.status != LogStatus::Installed) continue;
    log_or_print("We must temporarily uninstall [%s] component %d\n", entry.tp2_file,
                 entry.component);
    const Undone undone = take_out(context, entry, LogStatus::Temporarily_Uninstalled,
                                   Interaction::Unattended, LoggedComponent::InstalledLater);
    if (undone == Undone::Nothing) return false;
    whole = whole && undone == Undone::Everything;
  }
  return whole;
}

}  // namespace

Undone uninstall_component(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                           int component, Interaction interaction) {
  const std::string& f = tp2_file;
  const int n = component;
  // Killed before its list was made, the component wrote nothing.
  if (!is_regular_file(uninstall_list_path(tp.backup, n))) return Undone::Everything;
  const std::optional<ListedFiles> listed = read_listed_files(tp, f, n);
  if (!listed) stop_partly_put_back(f, n);
  if (!stays_inside(context, f, n, *listed))
    throw PutBackIncomplete(fmt::sprintf(
        "the uninstall list of component %d of [%s] names files outside the game folder: put "
        "its files back by hand, then remove its line from %s",
        n, f, k_installed_log_file));
  const Undone undone = put_back_listed(context, tp, f, n, *listed, interaction);
  if (undone == Undone::Nothing) stop_partly_put_back(f, n);
  return undone;
}

bool put_back_changed_strings(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                              int component) {
  const std::string& f = tp2_file;
  const int n = component;
  try {
    if (!has_string_record(tp.backup, n)) return true;
    restore_changed_strings(context.game, tp.backup, n);
    context.transaction.strings_restored(string_record_path(tp.backup, n));
    return true;
  } catch (const std::exception& e) {
    report_uninstall_error(f, n, e);
    return false;
  }
}

bool remove_component(RunContext& context, const std::string& tp2_file, int component) {
  const std::string& f = tp2_file;
  const int n = component;
  std::vector<LogEntry>& log = context.installer.installed_log;
  log_or_print("uninstall: %s %d\n", f, n);
  if (!is_installed(log, f, n)) {
    log_and_print("Internal Error: trying to uninstall non-installed mod component [%s] %d\n", f,
                  n);
    return false;
  }
  if (is_temporarily_uninstalled(log, f, n)) {
    log_or_print("uninstall: %s %d already temporarily uninstalled\n", f, n);
    for (LogEntry& entry : log) {
      if (entry.component == n && entry.status == LogStatus::Temporarily_Uninstalled &&
          same_tp2_file(entry.tp2_file, f)) {
        entry.status = LogStatus::Permanently_Uninstalled;
        break;
      }
    }
    return true;
  }
  return walk_back_to(context, f, n);
}

}  // namespace tazel
