#include "base/interrupt.h"

#include <unordered_set>

#include "base/platform.h"
#include "base/progress.h"

namespace tazel {
namespace {

struct InterruptState {
  // Read by the interrupt's cleanup: changed only while interrupts are held.
  std::unordered_set<std::string> temporaries;
  bool error_is_terminal = false;
  int handlers = 0;
};

InterruptState& state() {
  static InterruptState instance;
  return instance;
}

// Keeps the cleanup from running while what it reads changes.
class InterruptsHeld {
 public:
  InterruptsHeld() { hold_interrupts(); }
  ~InterruptsHeld() { let_go_interrupts(); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// Runs in a signal handler: only the platform's async-signal-safe calls from here on.
void on_interrupt() {
  for (const std::string& path : state().temporaries) delete_file(path);
  if (!erase_progress_line_from_signal() && state().error_is_terminal) write_unbuffered(2, "\n");
  write_unbuffered(2, k_interrupted_message);
  write_unbuffered(2, "\n");
}

}  // namespace

InterruptHandling::InterruptHandling() {
  InterruptState& s = state();
  if (s.handlers++ > 0) return;
  s.error_is_terminal = is_terminal(ConsoleStream::Error);
  catch_interrupts(on_interrupt);
}

InterruptHandling::~InterruptHandling() {
  InterruptState& s = state();
  if (--s.handlers > 0) return;
  release_interrupts();
}

InterruptsDeferred::InterruptsDeferred() {
  hold_interrupts();
}

InterruptsDeferred::~InterruptsDeferred() {
  let_go_interrupts();
}

void note_temporary(const std::string& path) {
  InterruptsHeld held;
  state().temporaries.insert(path);
}

void forget_temporary(const std::string& path) {
  InterruptsHeld held;
  state().temporaries.erase(path);
}

}  // namespace tazel
