#include "install/game_files.h"

#include "base/files.h"
#include "base/timers.h"

namespace tazel {

void write_game_file(const std::string& path, std::string_view bytes) {
  timed("saving files", [&] {
    auto out = open_for_writing(path, true);
    out->write(bytes);
    out->close();
  });
}

}  // namespace tazel
