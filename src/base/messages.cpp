#include "base/messages.h"

#include <memory>

#include "base/error.h"
#include "base/platform.h"
#include "base/version.h"

namespace tazel {
namespace {

struct MessageState {
  std::vector<std::string> command_line;
  // Every log opened in this run stays open; the last one is the log channel.
  std::vector<std::unique_ptr<OutputChannel>> logs;
  OutputChannel* log = nullptr;
  std::string log_name;
  int errors = 0;
};

MessageState& state() {
  static MessageState instance;
  return instance;
}

void write_flushed(OutputChannel& channel, std::string_view text) {
  try {
    channel.write(text);
    channel.flush();
  } catch (const Error&) {
    // A message that cannot be written must not end the run it reports on.
  }
}

bool starts_with(std::string_view text, std::size_t at, std::string_view word) {
  return text.compare(at, word.size(), word) == 0;
}

// Where the first line of `text` that starts with ERROR or WARNING begins, or npos.
std::size_t first_problem_line(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (starts_with(text, at, "ERROR") || starts_with(text, at, "WARNING")) return at;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::string_view::npos;
}

enum class ShownOn { Output, Elsewhere };

// Copies the message from its first problem line on to standard error, as whole lines,
// unless it went to standard output and that is standard error too; counts its ERRORs.
void copy_problems(std::string_view text, ShownOn shown) {
  std::size_t at = first_problem_line(text);
  if (at == std::string_view::npos) return;
  if (text.find("\nERROR") != std::string_view::npos || starts_with(text, 0, "ERROR"))
    ++state().errors;
  if (shown == ShownOn::Output && output_and_error_are_one()) return;
  std::string problem(text.substr(at));
  if (problem.back() != '\n') problem += '\n';
  write_flushed(OutputChannel::standard_error(), problem);
}

}  // namespace

void emit_log_and_print(std::string_view text) {
  write_flushed(OutputChannel::standard_output(), text);
  if (state().log != nullptr) write_flushed(*state().log, text);
  copy_problems(text, ShownOn::Output);
}

void emit_log_or_print(std::string_view text) {
  bool logged = state().log != nullptr;
  write_flushed(logged ? *state().log : OutputChannel::standard_output(), text);
  copy_problems(text, logged ? ShownOn::Elsewhere : ShownOn::Output);
}

void emit_log_only(std::string_view text) {
  if (state().log == nullptr) return;
  write_flushed(*state().log, text);
  copy_problems(text, ShownOn::Elsewhere);
}

void emit_console(std::string_view text) {
  write_flushed(OutputChannel::standard_output(), text);
  copy_problems(text, ShownOn::Output);
}

int errors_printed() { return state().errors; }

void set_command_line(std::vector<std::string> words) { state().command_line = std::move(words); }

void set_log(const std::string& name) {
  std::unique_ptr<OutputChannel> channel;
  try {
    channel = OutputChannel::open_file(name, WriteMode::Text);
  } catch (const Error& e) {
    print_console("WARNING: unable to open log file [%s]: %s", name, e.describe());
    return;
  }
  state().log = channel.get();
  state().logs.push_back(std::move(channel));
  state().log_name = name;
  log_only("Tazel v %s Log\n\n", version);
  for (const auto& word : state().command_line) log_only(" %s", word);
  log_only("\n");
}

OutputChannel* log_channel() { return state().log; }

const std::string& log_file_name() { return state().log_name; }

void close_log() {
  if (state().log == nullptr) return;
  try {
    state().log->close();
  } catch (const Error&) {
    // Nothing is left to report a broken log to.
  }
  state().log = nullptr;
}

void reset_messages() {
  state().logs.clear();
  state().log = nullptr;
  state().log_name.clear();
  state().command_line.clear();
  state().errors = 0;
}

}  // namespace tazel
