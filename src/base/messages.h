// The three ways of printing a message (console and log, log or console, log only) and
// the log file itself. Each message is built whole, written in one piece and flushed. A
// message from a line that starts with ERROR or WARNING on is also copied to standard
// error, so that the problems of a run can be kept apart from its report.
#pragma once

#include <fmt/printf.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"

namespace tazel {

void emit_log_and_print(std::string_view text);
void emit_log_or_print(std::string_view text);
void emit_log_only(std::string_view text);
void emit_console(std::string_view text);

// Standard output, then the log when one is open.
template <typename... Args>
void log_and_print(const char* format, const Args&... args) {
  emit_log_and_print(fmt::sprintf(format, args...));
}

// The log when one is open, otherwise standard output.
template <typename... Args>
void log_or_print(const char* format, const Args&... args) {
  emit_log_or_print(fmt::sprintf(format, args...));
}

// The log when one is open, otherwise nothing.
template <typename... Args>
void log_only(const char* format, const Args&... args) {
  emit_log_only(fmt::sprintf(format, args...));
}

// Standard output only, flushed at once.
template <typename... Args>
void print_console(const char* format, const Args&... args) {
  emit_console(fmt::sprintf(format, args...));
}

// How many messages holding an ERROR line were printed on any channel in this run.
int errors_printed();

// The words of the command line, program path first, written into every log header.
void set_command_line(std::vector<std::string> words);

// Opens `name` as the log (text mode, truncated) and writes its header. When it cannot be
// opened, prints a warning and keeps the previous log. An earlier log stays open.
void set_log(const std::string& name);

// The open log channel, or nullptr.
OutputChannel* log_channel();
const std::string& log_file_name();

// Closes the log (the last action of a run).
void close_log();

// Forgets the log and the command line (for tests).
void reset_messages();

}  // namespace tazel
