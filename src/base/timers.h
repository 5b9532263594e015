// Phase timers: a tree of named nodes accumulating the processor time of the operations
// run under them, nested as the calls nest, printed as a table at the end of a logged run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"

namespace tazel {

struct TimerNode {
  std::string name;
  double time = 0;
  // Most recently created first, until print_timings sorts them.
  std::vector<std::unique_ptr<TimerNode>> children;
};

// Opens the child `name` of the current node as the current node and notes the time.
void enter_timer(std::string_view name);
// Closes the current node; adds the time spent to it when `completed`.
void leave_timer(bool completed);

// Runs `operation` once and adds its processor time to the child `name` of the current
// timer. A failure passes through unchanged and adds no time.
template <typename Operation>
auto timed(std::string_view name, Operation&& operation) -> decltype(operation()) {
  enter_timer(name);
  try {
    if constexpr (std::is_void_v<decltype(operation())>) {
      operation();
      leave_timer(true);
    } else {
      auto result = operation();
      leave_timer(true);
      return result;
    }
  } catch (...) {
    leave_timer(false);
    throw;
  }
}

// Writes `title`, then every node depth-first, children by decreasing time.
void print_timings(OutputChannel& channel, const std::string& title);
// Empties the root's children.
void reset_timings();
const TimerNode& timer_root();

}  // namespace tazel
