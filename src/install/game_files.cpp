/*
 * Passes each write to the caller's FileWriter in binary mode under a timer, and looks up
 * resources by the base and extension of the upper-cased name.
 */
#include "install/game_files.h"

#include "base/bytes.h"
#include "base/files.h"
#include "base/timers.h"

namespace tazel {

void write_game_file(const FileWriter& writer, const std::string& path, std::string_view bytes) {
  timed("saving files", [&] { writer.write_file(path, bytes, WriteMode::Binary); });
}

std::string read_game_resource(Game& game, const std::string& file) {
  const SplitName name = split_ext(to_upper(file));
  return load_resource(game, Lookup::SearchFolders, name.base, name.ext).bytes;
}

}  // namespace tazel
