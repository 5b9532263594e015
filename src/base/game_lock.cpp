/*
 * Keeps a process-wide list of open lock descriptors, each with its resolved folder. Locking adds
 * an entry and then repairs what earlier runs left there; unlocking closes and clears them all,
 * and the front entry answers which folder is the game's.
 */
#include "base/game_lock.h"

#include <cerrno>
#include <vector>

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

}  // namespace

void lock_game_folder(const std::string& dir) {
  std::string resolved = resolve_path(dir);
  if (holds(resolved)) return;
  int fd = -1;
  if (open_descriptor(resolved + "/" + k_lock_file_name, FileOpen::Lock, fd) != 0) return;
  if (int error = lock_descriptor(fd); error != 0) {
    // The descriptor is not in the list yet, so every failure below relies on this close.
    close_descriptor(fd);
    if (error == EWOULDBLOCK)
      throw Failure("another run of Tazel is changing the game in [" + dir +
                    "]: wait for it to end and try again");
    // A file system without locks: the run goes on unlocked, as before locks existed.
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return;
    throw SystemError(error, resolved + "/" + k_lock_file_name);
  }
  note_path_created(resolved + "/" + k_lock_file_name);
  held().push_back({fd, resolved});
  // Recovery runs only under the lock, as another run's saves could still be in progress without
  // it. Interrupted saves are finished before leftover temporaries are removed.
  finish_interrupted_saves(resolved);
  remove_temporaries_in(resolved);
}

void unlock_game_folder() {
  for (const GameLock& lock : held()) close_descriptor(lock.fd);
  held().clear();
}

std::optional<std::string> locked_game_folder() {
  if (held().empty()) return std::nullopt;
  return held().front().dir;
}

}  // namespace tazel
