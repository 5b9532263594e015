#include "base/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <unordered_set>

#include "base/platform.h"
#include "base/progress.h"

namespace tazel {
namespace {

struct InterruptState {
  // Read by the handler: changed only while the signals are blocked.
  std::unordered_set<std::string> temporaries;
  bool error_is_terminal = false;
  int handlers = 0;
  struct sigaction previous_int {};
  struct sigaction previous_term {};
  int deferred = 0;
  sigset_t mask_before_deferral{};
};

InterruptState& state() {
  static InterruptState instance;
  return instance;
}

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Keeps the handler from running while what it reads changes.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set = interrupt_signals();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

void write_text(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Only async-signal-safe calls from here on.
extern "C" void on_interrupt(int signal) {
  for (const std::string& path : state().temporaries) ::unlink(path.c_str());
  if (!erase_progress_line_from_signal() && state().error_is_terminal) write_text("\n");
  write_text(k_interrupted_message);
  write_text("\n");
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

InterruptHandling::InterruptHandling() {
  InterruptState& s = state();
  if (s.handlers++ > 0) return;
  s.error_is_terminal = is_terminal(ConsoleStream::Error);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_mask = interrupt_signals();
  ::sigaction(SIGINT, &action, &s.previous_int);
  ::sigaction(SIGTERM, &action, &s.previous_term);
}

InterruptHandling::~InterruptHandling() {
  InterruptState& s = state();
  if (--s.handlers > 0) return;
  ::sigaction(SIGINT, &s.previous_int, nullptr);
  ::sigaction(SIGTERM, &s.previous_term, nullptr);
}

InterruptsDeferred::InterruptsDeferred() {
  InterruptState& s = state();
  if (s.deferred++ > 0) return;
  sigset_t set = interrupt_signals();
  ::sigprocmask(SIG_BLOCK, &set, &s.mask_before_deferral);
}

InterruptsDeferred::~InterruptsDeferred() {
  InterruptState& s = state();
  if (--s.deferred > 0) return;
  ::sigprocmask(SIG_SETMASK, &s.mask_before_deferral, nullptr);
}

void note_temporary(const std::string& path) {
  SignalsBlocked blocked;
  state().temporaries.insert(path);
}

void forget_temporary(const std::string& path) {
  SignalsBlocked blocked;
  state().temporaries.erase(path);
}

}  // namespace tazel
