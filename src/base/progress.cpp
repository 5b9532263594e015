#include "base/progress.h"

#include <fmt/printf.h>

#include <chrono>
#include <csignal>
#include <vector>

#include "base/platform.h"

namespace tazel {
namespace {

using Clock = std::chrono::steady_clock;

// Redrawn at most this often while it stays on the screen.
constexpr auto k_redraw_interval = std::chrono::milliseconds(100);

struct Task {
  std::string label;
  std::size_t done = 0;
  std::size_t total = 0;
};

struct ProgressState {
  bool enabled = false;
  bool output_on_terminal = false;
  std::vector<Task> tasks;
  std::size_t files_written = 0;
  Clock::time_point start;
  Clock::time_point last_draw;
  // Whether the terminal's cursor is at the start of a line, where the line may be drawn.
  bool at_line_start = true;
};

// Whether the line is on the screen. Outside the state above, so that a signal handler
// reads it without constructing anything.
volatile sig_atomic_t line_shown = 0;

ProgressState& state() {
  static ProgressState instance;
  return instance;
}

void write_all(const std::string& text) { write_unbuffered(2, text); }

std::string line_text(const ProgressState& s) {
  std::string text;
  for (const Task& task : s.tasks) text += fmt::sprintf("%s %d/%d, ", task.label, task.done, task.total);
  std::chrono::duration<double> elapsed = Clock::now() - s.start;
  text += fmt::sprintf("%d files written, %.1f s", s.files_written, elapsed.count());
  // A line as wide as the terminal would wrap, and \r would no longer reach its start.
  int columns = terminal_columns(ConsoleStream::Error);
  if (columns > 1 && text.size() >= static_cast<std::size_t>(columns)) text.resize(columns - 1);
  return text;
}

void erase() {
  if (!line_shown) return;
  line_shown = 0;
  write_all("\r\x1b[K");
}

enum class Redraw { WhenDue, Now };

// Counts change often and are drawn when due; a task that starts is drawn at once.
void draw(Redraw when = Redraw::WhenDue) {
  ProgressState& s = state();
  if (!s.enabled || s.tasks.empty() || !s.at_line_start) return;
  Clock::time_point now = Clock::now();
  if (when == Redraw::WhenDue && line_shown && now - s.last_draw < k_redraw_interval) return;
  s.last_draw = now;
  write_all("\r" + line_text(s) + "\x1b[K");
  line_shown = 1;
}

}  // namespace

void set_progress_display(ProgressDisplay display) {
  ProgressState& s = state();
  erase();
  s.enabled = display == ProgressDisplay::OnTerminal && is_terminal(ConsoleStream::Error) &&
              understands_line_erasing(ConsoleStream::Error);
  s.output_on_terminal = is_terminal(ConsoleStream::Output);
  s.start = Clock::now();
  s.files_written = 0;
  s.at_line_start = true;
}

ProgressTask::ProgressTask(std::string label, std::size_t total) : index_(state().tasks.size()) {
  state().tasks.push_back({std::move(label), 0, total});
  draw(Redraw::Now);
}

ProgressTask::~ProgressTask() {
  ProgressState& s = state();
  s.tasks.resize(index_);
  if (s.tasks.empty()) erase();
}

void ProgressTask::advance() {
  ++state().tasks[index_].done;
  draw();
}

void note_file_written() {
  ++state().files_written;
  draw();
}

void before_console_output(int fd, std::string_view text) {
  ProgressState& s = state();
  if (!s.enabled || text.empty()) return;
  if (fd != 2 && !(fd == 1 && s.output_on_terminal)) return;
  erase();
  s.at_line_start = text.back() == '\n';
}

bool erase_progress_line_from_signal() {
  if (!line_shown) return false;
  write_unbuffered(2, "\r\x1b[K");
  return true;
}

}  // namespace tazel
