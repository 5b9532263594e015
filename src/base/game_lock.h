// The lock that keeps two runs from writing one game at once: an exclusive lock on the file
// tazel.lock in the game folder (flock(2); LockFileEx on Windows), which the system releases
// when the process ends.
#pragma once

#include <optional>
#include <string>

namespace tazel {

inline constexpr const char* k_lock_file_name = "tazel.lock";

// Takes the lock of the folder `dir` for this process, unless it holds that one already, and
// then completes the saves that a killed run left half done there (finish_interrupted_saves)
// and removes the temporaries that ended runs left in it. A run takes it before it reads what
// it may write there. The first folder locked is the game folder; a run without a game locks
// the folder of each string table it saves.
// Fails, without waiting, with a Failure naming the folder when another process holds the
// lock. A folder in which the lock file can be neither created nor opened is not locked
// (nothing can be created there anyway).
void lock_game_folder(const std::string& dir);

// Releases every lock held; the lock files stay.
void unlock_game_folder();

// The first folder this process holds the lock of: where save groups keep their journals.
std::optional<std::string> locked_game_folder();

}  // namespace tazel
