/*
 * Keeps the list of installed components in a text log and answers questions about its entries.
 * Loading parses the plain entry lines, then the comment lines that mark unfinished work, gives
 * each installed entry its version back, and last drops duplicates. Saving builds the whole text
 * from the entries and replaces the file. Reader and writer share one table of prefixes, so a line
 * written for unfinished work is recognised on the next load. The order of the load steps matters,
 * because versions are matched to entries by position.
 */
#include "install/installed_log.h"

#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/save_group.h"
#include "base/output.h"
#include "base/platform.h"
#include "base/timers.h"
#include "lang/literals.h"
#include "lang/parse.h"

namespace tazel {
namespace {

constexpr const char* k_header =
    "// Log of Currently Installed Tazel Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

// The comments that mark unfinished work, each with the status it stands for.
struct UnfinishedLine {
  const char* prefix;
  LogStatus status;
};
// What follows a prefix is parsed as an ordinary entry line, so the prefix has to end just before
// the quoted name. Changing one means that lines already in a log are no longer recognised. "//
// Recently Uninstalled: " is not here, so such an entry is gone after the next load.
constexpr UnfinishedLine k_unfinished_lines[] = {
    {"// Temporarily Uninstalled: ", LogStatus::Temporarily_Uninstalled},
    {"// Installing: ", LogStatus::Installing},
    {"// Uninstalling: ", LogStatus::Uninstalling},
};

// log_text asks for the three statuses of the table. For another status the empty prefix would
// make entry_line write a plain line, which reads back as installed.
const char* unfinished_prefix(LogStatus status) {
  for (const UnfinishedLine& line : k_unfinished_lines) {
    if (line.status == status) return line.prefix;
  }
  return "";
}

// The name goes between a delimiter it does not hold, so that the line reads back.
std::string entry_line(const char* prefix, const LogEntry& entry) {
  return fmt::sprintf("%s%s #%d #%d\n", prefix, quoted_literal(entry.tp2_file), entry.language,
                      entry.component);
}

void write_log_file(const std::string& text) {
  auto out = open_replacement(k_installed_log_file, WriteMode::Text);
  out->write(text);
  out->close();
}

// The first of NAME.bad, NAME.bad.1, NAME.bad.2, ... that does not exist yet, so that an
// earlier kept copy is never overwritten.
std::string free_name_for_bad_log() {
  // A name is taken when it is a directory or a file with content; an empty file is reused. With
  // .bad and .bad.1 taken, k = 1 tries .bad.1 and k = 2 settles on .bad.2.
  std::string name = std::string(k_installed_log_file) + ".bad";
  for (int k = 1; file_size(name) > 0 || is_directory(name); ++k)
    name = fmt::sprintf("%s.bad.%d", k_installed_log_file, k);
  return name;
}

void keep_unreadable_log(const std::string& bytes) {
  std::string kept = free_name_for_bad_log();
  // Binary, unlike the log itself, so that the copy keeps the exact bytes. It is closed before the
  // warning, which therefore names a finished copy. An error thrown here leaves load_installed_log
  // as well.
  auto out = open_replacement(kept, WriteMode::Binary);
  out->write(bytes);
  out->close();
  log_and_print("WARNING: [%s] could not be read; its contents are kept in [%s] and the list "
                "of installed components starts empty\n",
                k_installed_log_file, kept);
}

// The version stays empty here; attach_versions fills it in later for installed entries.
void add_entries(std::vector<LogEntry>& entries, std::vector<LogLine> lines, LogStatus status) {
  for (LogLine& line : lines)
    entries.push_back({std::move(line.tp2_file), line.language, line.component, status});
}

// The text of each line that marks unfinished work, after its prefix, with its status.
std::vector<std::pair<std::string_view, LogStatus>> unfinished_lines(std::string_view text) {
  // The views point into text, so the caller must keep it alive while it uses them.
  std::vector<std::pair<std::string_view, LogStatus>> found;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline: find then gives npos, and min turns that into the end of
    // the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    for (const UnfinishedLine& marker : k_unfinished_lines) {
      if (line.starts_with(marker.prefix))
        found.emplace_back(line.substr(std::string_view(marker.prefix).size()), marker.status);
    }
    start = end + 1;
  }
  return found;
}

std::vector<LogEntry> parse_log_text(const std::string& text) {
  return timed("parsing .log files", [&] {
    std::vector<LogEntry> entries;
    // Installed entries go first, in the order of the file. attach_versions counts on this when it
    // takes its n-th entry line for element n - 1; the unfinished ones follow after them.
    add_entries(entries, parse_log(k_installed_log_file, text), LogStatus::Installed);
    for (const auto& [line, status] : unfinished_lines(text))
      add_entries(entries, parse_log(k_installed_log_file, line), status);
    return entries;
  });
}

// The entries with each component once in each state, at its first line: a second line
// would keep a removed component listed.
std::vector<LogEntry> merged_duplicates(std::vector<LogEntry> entries) {
  std::unordered_set<std::string> seen;
  std::vector<LogEntry> merged;
  merged.reserve(entries.size());
  for (LogEntry& entry : entries) {
    // The zero bytes keep the parts apart: without them "a1" with component 2 and "a" with
    // component 12 would both start with A12. The language is not part of the key, so two lines
    // that differ in language alone are duplicates. The status is, so a component can be both
    // installed and marked as unfinished.
    std::string key = to_upper(entry.tp2_file) + '\0' + std::to_string(entry.component) + '\0' +
                      status_word(entry.status);
    // The entry is moved away only when its key is new, so the warning below can still use it.
    if (seen.insert(std::move(key)).second) {
      merged.push_back(std::move(entry));
      continue;
    }
    log_and_print("WARNING: [%s] lists [%s] component %d more than once: its first line is kept\n",
                  k_installed_log_file, printable(entry.tp2_file), entry.component);
  }
  return merged;
}

// When the log is written: while a run goes on, or at its end.
enum class LogMoment { DuringRun, AtTheEnd };

// The text of the log file for `entries`. A temporarily uninstalled entry is a comment
// while the run that took it out is still going on, else an internal error.
std::string log_text(const std::vector<LogEntry>& entries, LogMoment moment) {
  std::string text = k_header;
  for (const LogEntry& entry : entries) {
    switch (entry.status) {
      case LogStatus::Installed:
        text += entry_line("", entry);
        // The version line has to follow its entry directly, since attach_versions looks no
        // further than the next line.
        if (!entry.version.empty())
          text += fmt::sprintf("// %s: %s\n", entry.tp2_file, entry.version);
        break;
      case LogStatus::Permanently_Uninstalled:
        text += entry_line("// Recently Uninstalled: ", entry);
        break;
      case LogStatus::Temporarily_Uninstalled:
        // At the end of a run the entry is left out of the text and reported; the save itself goes
        // on.
        if (moment == LogMoment::DuringRun)
          text += entry_line(unfinished_prefix(entry.status), entry);
        else
          log_and_print(
              "Internal Error: saving a log with temporarily uninstalled module [%s] %d %d\n",
              entry.tp2_file, entry.language, entry.component);
        break;
      case LogStatus::Installing:
      case LogStatus::Uninstalling:
        text += entry_line(unfinished_prefix(entry.status), entry);
        break;
    }
  }
  return text;
}

// The VERSION comment that follows an entry's line ("// FILE: VERSION") goes back to the
// entry, so that the next save writes it again.
void attach_versions(std::string_view text, std::vector<LogEntry>& log) {
  // Counts the entry lines seen so far, so the current one is log[entry - 1]. After "~a.tp2~ #0
  // #0" it is 1, and the line "// a.tp2: 1.2" sets log[0].version to "1.2". Marker lines start
  // with // and are not counted.
  std::size_t entry = 0;
  bool after_entry = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("~") || line.starts_with("\"")) {
      ++entry;
      after_entry = true;
      continue;
    }
    // The bound keeps the index valid should the text hold more lines that look like entries than
    // the parser returned.
    if (after_entry && entry <= log.size()) {
      const std::string prefix = "// " + log[entry - 1].tp2_file + ": ";
      if (line.starts_with(prefix)) log[entry - 1].version = std::string(line.substr(prefix.size()));
    }
    after_entry = false;
  }
}

}  // namespace

std::vector<LogEntry> load_installed_log(UnreadableLog unreadable) {
  std::string text;
  try {
    // A log that cannot be read at all gives an empty list and no kept copy, whatever the caller
    // asked for.
    text = read_source_file(k_installed_log_file);
  } catch (const std::exception& e) {
    log_or_print("[%s] %s\n", k_installed_log_file, describe_exception(e));
    return {};
  }
  try {
    std::vector<LogEntry> log = parse_log_text(text);
    attach_versions(text, log);
    log_or_print("[%s] parsed\n", k_installed_log_file);
    // Duplicates go last: dropping one earlier would shift the positions that attach_versions
    // relies on.
    return merged_duplicates(std::move(log));
  } catch (const std::exception& e) {
    log_or_print("[%s] %s\n", k_installed_log_file, describe_exception(e));
    // The bytes are read afresh from the file, so the copy does not depend on how read_source_file
    // handled them.
    if (unreadable == UnreadableLog::KeptAside)
      keep_unreadable_log(read_whole_file(k_installed_log_file));
    return {};
  }
}

void save_installed_log(const std::vector<LogEntry>& log) { write_log_file(log_text(log, LogMoment::AtTheEnd)); }

void save_installed_log_progress(const std::vector<LogEntry>& entries) {
  write_log_file(log_text(entries, LogMoment::DuringRun));
}

std::string logged_name(const std::string& tp2_file) {
  if (!is_absolute_path(tp2_file)) return tp2_file;
  const std::optional<std::string> folder = real_location(".");
  const std::optional<std::string> real = real_location(tp2_file);
  if (!folder || !real) return tp2_file;
  // The path as written, when it leads to the same file (a ".." after a link would not),
  // so that it is the name a relative path would have given; else the path of the file.
  const std::string written = std::filesystem::path(tp2_file).lexically_normal().generic_string();
  const std::optional<std::string> as_written = relative_inside(*folder, written);
  // real holds a value here, so a written path that leads nowhere compares unequal and the real
  // path is used.
  if (as_written && real_location(*as_written) == real) return *as_written;
  return relative_inside(*folder, *real).value_or(tp2_file);
}

// Gives the first reason that applies, worded to follow the name in a sentence, or nullopt when
// the name can be logged. The line end matters because the log is also scanned line by line, in
// unfinished_lines and attach_versions.
std::optional<std::string> unloggable_reason(const std::string& tp2_file) {
  if (tp2_file.find('\n') != std::string::npos)
    return std::string("holds a line end, which would end its line of the log");
  if (!literal_can_hold(tp2_file))
    return std::string(
        "holds both ~ and \" with a ~ at its end or five in a row, which no literal can hold");
  const Escape escape = written_escape(tp2_file);
  if (escape != Escape::None) return std::string(escape_text(escape));
  return std::nullopt;
}

// Prints its own error before it returns false, so the caller has just to skip the script.
bool logged_script_readable(const std::string& tp2_file) {
  const Escape escape = written_escape(tp2_file);
  if (escape == Escape::None) return true;
  log_and_print(
      "ERROR: [%s] names the script [%s], which %s: it is not read, and its entry stays as it "
      "is\n",
      k_installed_log_file, printable(tp2_file), escape_text(escape));
  return false;
}

// merged_duplicates compares names through to_upper in its key; the two have to agree on which
// names are the same.
bool same_tp2_file(const std::string& first, const std::string& second) {
  return equal_upper(first, second);
}

bool installed_log_names_unfinished_work() {
  try {
    // Looks for the prefixes without parsing the entries, so it also answers for a log that would
    // not parse. The temporary text lives until the end of this expression, which the views need.
    return !unfinished_lines(read_source_file(k_installed_log_file)).empty();
  } catch (const std::exception&) {
    return false;
  }
}

// Names the same three statuses as k_unfinished_lines; a new unfinished status has to be added to
// both.
bool is_unfinished(const LogEntry& entry) {
  return entry.status == LogStatus::Temporarily_Uninstalled ||
         entry.status == LogStatus::Installing || entry.status == LogStatus::Uninstalling;
}

bool is_installed(const std::vector<LogEntry>& log, const std::string& tp2_file, int component) {
  for (const LogEntry& entry : log) {
    // A temporarily uninstalled component still counts as installed, while one marked Installing
    // or Uninstalling does not. The language plays no part.
    const bool counts =
        entry.status == LogStatus::Installed || entry.status == LogStatus::Temporarily_Uninstalled;
    if (entry.component == component && counts && same_tp2_file(entry.tp2_file, tp2_file))
      return true;
  }
  return false;
}

bool is_temporarily_uninstalled(const std::vector<LogEntry>& log, const std::string& tp2_file,
                                int component) {
  for (const LogEntry& entry : log) {
    if (entry.component == component && entry.status == LogStatus::Temporarily_Uninstalled &&
        same_tp2_file(entry.tp2_file, tp2_file))
      return true;
  }
  return false;
}

// The words are also part of the key in merged_duplicates, so each status needs its own.
const char* status_word(LogStatus status) {
  switch (status) {
    case LogStatus::Installed:
      return "Installed";
    case LogStatus::Temporarily_Uninstalled:
      return "Temporarily_Uninstalled";
    case LogStatus::Permanently_Uninstalled:
      return "Permanently_Uninstalled";
    case LogStatus::Installing:
      return "Installing";
    case LogStatus::Uninstalling:
      return "Uninstalling";
  }
  return "";
}

}  // namespace tazel
