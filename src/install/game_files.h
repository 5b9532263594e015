// How installer actions write game files: each write goes through open_for_writing, so the
// old file is backed up and recorded for uninstall first, and the file is replaced whole.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

// Writes `bytes` as the whole of `path` (binary), under the "saving files" timer. Fails
// with the error of the open or the write; the old file is then left as it was.
void write_game_file(const std::string& path, std::string_view bytes);

}  // namespace tazel
