#include "base/messages.h"

#include <memory>

#include "base/error.h"
#include "base/version.h"

namespace tazel {
namespace {

struct MessageState {
  std::vector<std::string> command_line;
  // Every log opened in this run stays open; the last one is the log channel.
  std::vector<std::unique_ptr<OutputChannel>> logs;
  OutputChannel* log = nullptr;
  std::string log_name;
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

}  // namespace

void emit_log_and_print(std::string_view text) {
  write_flushed(OutputChannel::standard_output(), text);
  if (state().log != nullptr) write_flushed(*state().log, text);
}

void emit_log_or_print(std::string_view text) {
  write_flushed(state().log != nullptr ? *state().log : OutputChannel::standard_output(), text);
}

void emit_log_only(std::string_view text) {
  if (state().log != nullptr) write_flushed(*state().log, text);
}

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
}

}  // namespace tazel
