// What an interrupt does to a run: on SIGINT (Ctrl-C) or SIGTERM (on Windows Ctrl-C,
// Ctrl-Break or closing the console) the temporaries of the saves not yet in place are
// removed, one line tells how to put the game back, and the process ends by the signal (on
// Windows with the status of a program that Ctrl-C ends). The game's files are then as a kill would leave them, which
// every multi-step write is made to survive; the next run of the same command completes or
// rolls back what was under way.
#pragma once

#include <string>

namespace tazel {

inline constexpr const char* k_interrupted_message =
    "interrupted: run the same command again to put the game back";

// Handles SIGINT and SIGTERM for as long as it lives (the jobs of a run); the signals then
// take their default action again.
class InterruptHandling {
 public:
  InterruptHandling();
  ~InterruptHandling();
  InterruptHandling(const InterruptHandling&) = delete;
  InterruptHandling& operator=(const InterruptHandling&) = delete;
};

// Keeps SIGINT and SIGTERM waiting while it lives, for a step that must not stop half way
// (the renames of a save group, whose journal lists its temporaries). Nests.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
};

// The temporaries an interrupt removes: noted when made, forgotten once renamed or removed.
void note_temporary(const std::string& path);
void forget_temporary(const std::string& path);

}  // namespace tazel
