// The installed-mods log: which components of which .TP2 files are installed, oldest
// first, kept by the installer for the whole process and in "Tazel.log" in the game folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tazel {

// Installing and Uninstalling mark a component whose files are being put in place or back:
// written to Tazel.log before the first of them changes, so that a run killed meanwhile
// leaves a log that says so (install/recovery). Temporarily_Uninstalled is written the same
// way before a later component is taken out, and stays until it is installed again.
enum class LogStatus {
  Installed,
  Temporarily_Uninstalled,
  Permanently_Uninstalled,
  Installing,
  Uninstalling,
};

struct LogEntry {
  std::string tp2_file;  // as the run that installed it received it
  int language = 0;
  int component = 0;
  LogStatus status = LogStatus::Installed;
  // The script's VERSION, written as a comment after the entry; empty when it has none.
  std::string version = {};
};

inline constexpr const char* k_installed_log_file = "Tazel.log";

// What loading does with a log it cannot parse: the installer, which is to write a new one,
// keeps it aside; a run that only looks for unfinished work in it leaves it as it is.
enum class UnreadableLog { KeptAside, LeftAlone };

// Reads "Tazel.log", oldest entry first; a missing file gives an empty log. A file that
// cannot be parsed (numbers outside 0 to 2147483647 included) gives an empty log too, and
// with UnreadableLog::KeptAside is kept beside it under a new name (said on the console). A
// component listed more than once in one state is kept at its first line, with a warning. The
// components a run left being installed, being removed or taken out for the time being follow
// the installed ones, in the order the log names them.
std::vector<LogEntry> load_installed_log(UnreadableLog unreadable = UnreadableLog::KeptAside);

// Whether "Tazel.log" names a component that a run left being installed, being removed or
// taken out for the time being; read without a message.
bool installed_log_names_unfinished_work();

// Writes "Tazel.log" whole at the end of a run: installed entries as entries, removed ones
// as "Recently Uninstalled" comments, each name between a delimiter it does not hold. A
// temporarily uninstalled entry is an internal error.
void save_installed_log(const std::vector<LogEntry>& log);

// Writes `entries` as "Tazel.log" while a run is still going on, so that a run that is
// killed leaves a log of what is installed at that moment: entries whose files are away or
// on their way are written as comments that load_installed_log reads back.
void save_installed_log_progress(const std::vector<LogEntry>& entries);

// The name under which "Tazel.log" records the script `tp2_file`, relative to the game folder
// (the current folder) as every logged name is: the name itself, or, for an absolute path
// inside the game folder, its path from there. An absolute path outside stays as it is, for
// unloggable_reason to refuse.
std::string logged_name(const std::string& tp2_file);

// Why "Tazel.log" could not name the script `tp2_file` so that a later run reads the name
// back and finds the script inside the game folder (a line end, both delimiters where no
// literal holds them, an absolute path, a ".."); nothing when it can.
std::optional<std::string> unloggable_reason(const std::string& tp2_file);

// Whether a logged script may be read: its name must stay inside the game folder by its
// letters (not absolute, no ".."), as the log is a file that anything may have written.
// Otherwise says so; the entry is then to be left as it is.
bool logged_script_readable(const std::string& tp2_file);

// Whether the entry's files may be partly in place, partly not: being installed or removed,
// or taken out for the time being. Such entries are put back before anything else changes.
bool is_unfinished(const LogEntry& entry);

// Two names of one .TP2 file: on this platform names differ only in letter case.
bool same_tp2_file(const std::string& first, const std::string& second);

// Whether component `component` of `tp2_file` counts as installed in `log` (temporarily
// uninstalled ones included, those being installed or removed not), and whether it is
// temporarily uninstalled.
bool is_installed(const std::vector<LogEntry>& log, const std::string& tp2_file, int component);
bool is_temporarily_uninstalled(const std::vector<LogEntry>& log, const std::string& tp2_file,
                                int component);

// "Installed", "Temporarily_Uninstalled", "Permanently_Uninstalled", "Installing" or
// "Uninstalling".
const char* status_word(LogStatus status);

}  // namespace tazel
