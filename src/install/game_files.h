// How installer actions read and write game files: each write goes through the writer the
// component's transaction hands out, so the old file is backed up and recorded for
// uninstall first, and the file is replaced whole.
#pragma once

#include <string>
#include <string_view>

#include "base/files.h"
#include "game/game.h"

namespace tazel {

// Writes `bytes` as the whole of `path` (binary) through `writer`, under the "saving files"
// timer. Fails with the error of the open or the write; the old file is then left as it was.
void write_game_file(const FileWriter& writer, const std::string& path, std::string_view bytes);

// The game resource that the file name of an action names, read by its upper-cased name
// and extension, loose files first. A missing resource fails unless it may be missing
// (then it reads as empty).
std::string read_game_resource(Game& game, const std::string& file);

}  // namespace tazel
