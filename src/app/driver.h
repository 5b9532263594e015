// One run of the program: the fixed order of its jobs and the exit sequence.
#pragma once

#include <string>
#include <vector>

namespace tazel {

// Runs the program with its command-line words (program path first) and returns the
// process exit status: 0, or 1 and 2 for command-line errors.
int run_program(const std::vector<std::string>& words);

}  // namespace tazel
