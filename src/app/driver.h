// One run of the program: the fixed order of its jobs and the exit sequence.
#pragma once

#include <string>
#include <vector>

namespace tazel {

// How a run ended, which its exit status tells scripts: 1 when the main work failed, an
// installer component failed to install or uninstall, an ERROR line was printed, or a job
// did not do all it was asked to (a resource not extracted, a string outside the table);
// 0 otherwise.
struct RunOutcome {
  bool main_failed = false;
  int failed_components = 0;
  int errors_printed = 0;
  int requests_not_done = 0;

  int exit_status() const {
    return main_failed || failed_components > 0 || errors_printed > 0 || requests_not_done > 0
               ? 1
               : 0;
  }
};

// Runs the program with its command-line words (program path first) and returns the
// process exit status: that of the run's outcome, or 1 and 2 for command-line errors.
int run_program(const std::vector<std::string>& words);

}  // namespace tazel
