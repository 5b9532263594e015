// The progress line: while long work runs, one line on standard error that rewrites itself
// (the work under way with its count out of the total, the files written, the time taken),
// shown only when standard error is a terminal. Any other output to the terminal first
// erases it; it comes back at the next step of the work.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tazel {

enum class ProgressDisplay { Off, OnTerminal };

// Shows the line from now on when `display` is OnTerminal and standard error is a terminal;
// the time it shows counts from here. Off erases it and shows it no more.
void set_progress_display(ProgressDisplay display);

// One piece of work with a known number of steps, shown as "LABEL DONE/TOTAL" while it
// lives; pieces started inside it are shown after it on the same line.
class ProgressTask {
 public:
  ProgressTask(std::string label, std::size_t total);
  ~ProgressTask();
  ProgressTask(const ProgressTask&) = delete;
  ProgressTask& operator=(const ProgressTask&) = delete;

  // One more step done.
  void advance();

 private:
  std::size_t index_;
};

// One more file put in place by this run.
void note_file_written();

// Called with what is about to be written to the console descriptor `fd`: erases the line
// when that output reaches its terminal, which then shows the line again only once its
// cursor is back at the start of a line (after a question, not before its answer).
void before_console_output(int fd, std::string_view text);

// Erases the line if it is shown, with write(2) alone (for a signal handler); true when it
// was shown.
bool erase_progress_line_from_signal();

}  // namespace tazel
