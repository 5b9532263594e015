#include "install/uninstall.h"

#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/printf.h>

#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/save_group.h"
#include "base/output.h"
#include "base/platform.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/installed_log.h"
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

// A file already gone is as the game had it: a put-back done again finds it so.
void delete_created_file(const std::string& path) {
  log_or_print("  Deleting [%s] (to restore original game condition)\n", path);
  // A run killed while it wrote the file may have left its temporary beside it.
  remove_temporaries_beside(path);
  if (int error = remove_file(path); error != 0 && error != ENOENT)
    log_or_print("Unable to Unlink [%s]: %s", path, SystemError(error, path).describe());
}

// Restores or deletes every listed file. The copies stay until the list itself is gone, so
// that a run killed part way can do the same again without losing an original.
std::vector<std::string> undo_listed_files(const std::string& folder, int n,
                                           const std::vector<std::string>& lines) {
  BackupCopyNames names(folder, n);
  std::vector<std::string> copies;
  for (const std::string& path : lines) {
    std::string copy = names.next(path);
    if (file_size(copy) > 0) {
      restore_copy(copy, path);
      copies.push_back(copy);
    } else {
      delete_created_file(path);
    }
  }
  return copies;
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

// The list and copies of a finished uninstall go to the transaction, which removes them once
// the log no longer names the component: until then a run that is killed can uninstall it
// again from the same files.
void uninstall_steps(RunContext& context, const TpFile& tp, const std::string& f, int n,
                     Interaction interaction) {
  const std::string folder = component_backup_folder(tp.backup, n);
  const std::string list = uninstall_list_path(tp.backup, n);
  std::vector<std::string> lines = list_lines(load_file(list));
  log_and_print("Will uninstall %d files for [%s] component %d.\n", lines.size(), f, n);
  std::vector<std::string> copies = undo_listed_files(folder, n, lines);
  context.transaction.uninstall_done(list, std::move(copies));
  const std::optional<std::size_t> index = component_index(tp, n);
  if (!index) throw Failure(fmt::sprintf("%s has no component %d", f, n));
  run_uninstall_commands(tp.components[*index], interaction);
  log_and_print("Uninstalled    %d files for [%s] component %d.\n", lines.size(), f, n);
}

void report_uninstall_error(const std::string& f, int n, const std::exception& e) {
  log_and_print("Error Uninstalling [%s] component %d:\n%s\n", f, n, describe_exception(e));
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

// Walks the log from the newest entry, taking out later components for the time being,
// until the entry of (f, n) itself. A script that cannot be read stops the walk with
// false, leaving that entry and the older ones as they were; an uninstall that reported an
// error makes the result false too.
bool walk_back_to(RunContext& context, const std::string& f, int n) {
  bool undone = true;
  std::vector<LogEntry>& log = context.installer.installed_log;
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    LogEntry& entry = *it;
    if (entry.component == n && same_tp2_file(entry.tp2_file, f)) {
      if (entry.status == LogStatus::Installed) {
        auto tp = parse_logged_script(entry.tp2_file, LoggedComponent::TheOneRemoved);
        if (!tp) return false;
        if (!uninstall_component(context, *tp, entry.tp2_file, n, context.interaction))
          undone = false;
      } else if (entry.status == LogStatus::Permanently_Uninstalled) {
        log_and_print("Internal Error: mod component [%s] %d already uninstalled\n", f, n);
        return undone;
      }
      entry.status = LogStatus::Permanently_Uninstalled;
      return undone;
    }
    if (entry.status != LogStatus::Installed) continue;
    log_or_print("We must temporarily uninstall [%s] component %d\n", entry.tp2_file,
                 entry.component);
    auto tp = parse_logged_script(entry.tp2_file, LoggedComponent::InstalledLater);
    if (!tp) return false;
    if (!uninstall_component(context, *tp, entry.tp2_file, entry.component,
                             Interaction::Unattended))
      undone = false;
    entry.status = LogStatus::Temporarily_Uninstalled;
  }
  return undone;
}

}  // namespace

bool uninstall_component(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                         int component, Interaction interaction) {
  const std::string& f = tp2_file;
  const int n = component;
  bool undone = true;
  try {
    uninstall_steps(context, tp, f, n, interaction);
  } catch (const std::exception& e) {
    report_uninstall_error(f, n, e);
    undone = false;
  }
  // The component counts as removed whatever happened to its files, so its strings go
  // back in any case.
  return put_back_changed_strings(context, tp, f, n) && undone;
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
