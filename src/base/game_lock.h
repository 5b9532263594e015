// The lock that keeps two runs from writing one game at once: an flock(2) on the file
// tazel.lock in the game folder, which the kernel releases when the process ends.
#pragma once

#include <optional>
#include <string>

namespace tazel {

inline constexpr const char* k_lock_file_name = "tazel.lock";

// Takes the lock of the game folder `dir` for this process, unless it holds it already, and
// then completes the saves that a killed run left half done there (finish_interrupted_saves)
// and removes the temporaries that ended runs left in it.
// Fails, without waiting, with a Failure naming the folder when another process holds the
// lock. A folder in which the lock file can be neither created nor opened is not locked
// (nothing can be created there anyway).
void lock_game_folder(const std::string& dir);

// Releases the lock, if held; the lock file stays.
void unlock_game_folder();

// The folder this process holds the lock of: where save groups keep their journals.
std::optional<std::string> locked_game_folder();

}  // namespace tazel
