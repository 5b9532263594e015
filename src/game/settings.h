// Where the game loader looks: the game-directory candidates, the search directories for
// loose files, the string-table paths, and the resources an installer allows to miss. The
// command line builds one; the loaded game keeps its own copy.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tazel {

struct LoaderSettings {
  // Tried in order; --game puts its directory in front.
  std::deque<std::string> game_dirs;
  std::vector<std::string> search_dirs{"."};
  std::optional<std::string> tlk_path;
  std::optional<std::string> ftlk_path;
  // --lang: the folder of lang/ whose tables are loaded.
  std::optional<std::string> language;
  // --game-id: the game id taken instead of the one the game's resources suggest.
  std::optional<std::string> game_id;
  // NAME.EXT of resources that load as empty when missing (one installer script's list).
  std::vector<std::string> allowed_missing;
};

}  // namespace tazel
