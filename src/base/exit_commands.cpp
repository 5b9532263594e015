/*
 * Queues commands in one process-wide list, duplicates included; exit_commands hands out that list
 * itself, so later calls change what its caller sees.
 */
#include "base/exit_commands.h"

namespace tazel {
namespace {

std::vector<std::string>& commands() {
  static std::vector<std::string> instance;
  return instance;
}

}  // namespace

void queue_exit_command(const std::string& command) { commands().push_back(command); }

const std::vector<std::string>& exit_commands() { return commands(); }

void reset_exit_commands() { commands().clear(); }

}  // namespace tazel
