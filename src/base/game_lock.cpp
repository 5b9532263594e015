#include "base/game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "base/paths.h"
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

int open_lock_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // flock works on a descriptor opened for reading too.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

void lock_game_folder(const std::string& dir) {
  if (held().fd >= 0) return;
  std::string resolved = resolve_path(dir);
  int fd = open_lock_file(resolved + "/" + k_lock_file_name);
  if (fd < 0) return;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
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
  remove_temporaries_in(resolved);
}

void unlock_game_folder() {
  if (held().fd < 0) return;
  ::close(held().fd);
  held() = {};
}

std::optional<std::string> locked_game_folder() {
  if (held().fd < 0) return std::nullopt;
  return held().dir;
}

}  // namespace tazel
