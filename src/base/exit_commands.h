// The command lines that installer scripts queue to run when the program ends.
#pragma once

#include <string>
#include <vector>

namespace tazel {

void queue_exit_command(const std::string& command);
// The queued commands, oldest first.
const std::vector<std::string>& exit_commands();
void reset_exit_commands();

}  // namespace tazel
