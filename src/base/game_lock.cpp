#include "base/game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "base/save_group.h"

namespace tazel {
namespace {

struct GameLock {
  int fd = -1;
  std::string dir;
};

// The locks this process holds, the game folder's first.
std::vector<GameLock>& held() {
  static std::vector<GameLock> locks;
  return locks;
}

bool holds(const std::string& resolved) {
  for (const GameLock& lock : held()) {
    if (lock.dir == resolved) return true;
  }
  return false;
}

int open_lock_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // flock works on a descriptor opened for reading too.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

void lock_game_folder(const std::string& dir) {
  std::string resolved = resolve_path(dir);
  if (holds(resolved)) return;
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
  held().push_back({fd, resolved});
  finish_interrupted_saves(resolved);
  remove_temporaries_in(resolved);
}

void unlock_game_folder() {
  for (const GameLock& lock : held()) ::close(lock.fd);
  held().clear();
}

std::optional<std::string> locked_game_folder() {
  if (held().empty()) return std::nullopt;
  return held().front().dir;
}

}  // namespace tazel
