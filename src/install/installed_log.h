// The installed-mods log: which components of which .TP2 files are installed, oldest
// first, kept by the installer for the whole process and in "Tazel.log" in the game folder.
#pragma once

#include <string>
#include <vector>

namespace tazel {

enum class LogStatus { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

struct LogEntry {
  std::string tp2_file;  // as the run that installed it received it
  int language = 0;
  int component = 0;
  LogStatus status = LogStatus::Installed;
  // The script's VERSION, written as a comment after the entry; empty when it has none.
  std::string version = {};
};

inline constexpr const char* k_installed_log_file = "Tazel.log";

// Reads "Tazel.log", oldest entry first; a missing file gives an empty log. A file that
// cannot be parsed is kept beside it under a new name (said on the console) and the log
// starts empty.
std::vector<LogEntry> load_installed_log();

// Writes "Tazel.log" whole at the end of a run: installed entries as entries, removed ones
// as "Recently Uninstalled" comments. A temporarily uninstalled entry is an internal error.
void save_installed_log(const std::vector<LogEntry>& log);

// Writes `entries` as "Tazel.log" while a run is still going on, so that a run that is
// killed leaves a log of what is installed at that moment: entries whose files are away
// (temporarily uninstalled) are written as comments.
void save_installed_log_progress(const std::vector<LogEntry>& entries);

// Two names of one .TP2 file: on this platform names differ only in letter case.
bool same_tp2_file(const std::string& first, const std::string& second);

// Whether component `component` of `tp2_file` counts as installed in `log` (temporarily
// uninstalled ones included), and whether it is temporarily uninstalled.
bool is_installed(const std::vector<LogEntry>& log, const std::string& tp2_file, int component);
bool is_temporarily_uninstalled(const std::vector<LogEntry>& log, const std::string& tp2_file,
                                int component);

// "Installed", "Temporarily_Uninstalled" or "Permanently_Uninstalled".
const char* status_word(LogStatus status);

}  // namespace tazel
