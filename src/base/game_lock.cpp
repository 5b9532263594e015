#include "base/game_lock.h"

#include <cerrno>

#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/save_group.h"

namespace tazel {
namespace {

struct GameLock {
  int fd = -1;
  std::string dir;
};

GameLock& held() {
  static GameLock lock;
  return lock;
}

}  // namespace

void lock_game_folder(const std::string& dir) {
  if (held().fd >= 0) return;
  std::string resolved = resolve_path(dir);
  int fd = -1;
  if (open_descriptor(resolved + "/" + k_lock_file_name, FileOpen::Lock, fd) != 0) return;
  if (int error = lock_descriptor(fd); error != 0) {
    close_descriptor(fd);
    if (error == EWOULDBLOCK)
      throw Failure("another run of Tazel is changing the game in [" + dir +
                    "]: wait for it to end and try again");
    // A file system without locks: the run goes on unlocked, as before locks existed.
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return;
    throw SystemError(error, resolved + "/" + k_lock_file_name);
  }
  note_path_created(resolved + "/" + k_lock_file_name);
  held() = {fd, resolved};
  finish_interrupted_saves(resolved);
}

void unlock_game_folder() {
  if (held().fd < 0) return;
  close_descriptor(held().fd);
  held() = {};
}

std::optional<std::string> locked_game_folder() {
  if (held().fd < 0) return std::nullopt;
  return held().dir;
}

}  // namespace tazel
