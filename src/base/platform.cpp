// The parts of the platform layer that are the same everywhere; the rest is in
// platform_posix.cpp and platform_windows.cpp.
#include "base/platform.h"

#include "base/bytes.h"
#include "base/paths.h"

namespace tazel {
namespace {

// Builds the list of candidate game folders and rewrites command lines and paths, leaving the
// parts that differ by system, the registry read and the viewer's name, to functions each platform
// supplies.
constexpr const char* k_app_paths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr const char* k_game_executables[] = {"BG2Main.Exe", "BGMain.Exe", "IDMain.Exe",
                                              "Torment.Exe"};
constexpr const char* k_default_game_dir = "C:\\Program Files\\Black Isle\\BGII - SoA\\";

}  // namespace

std::vector<std::string> game_dir_candidates() {
  std::vector<std::string> candidates;
  for (const char* executable : k_game_executables) {
    // An entry is pushed whether or not the key was read, so without a registry the list is four
    // "." entries and then the default folder.
    candidates.push_back(
        registry_default_value(std::string(k_app_paths) + executable).value_or("."));
  }
  candidates.push_back(k_default_game_dir);
  return candidates;
}

std::string slash_to_backslash(const std::string& text) {
  return replace_all(text, '/', '\\');
}

std::string view_command(const std::string& command) {
  // Only the first four letters are replaced and the rest keeps its leading space: on POSIX "view
  // a.txt" becomes "xdg-open a.txt".
  if (command.size() >= 4 && to_upper(command.substr(0, 4)) == "VIEW")
    return viewer_program() + command.substr(4);
  return command;
}

bool is_regular_file(const std::string& path) {
  FileStatus status;
  return file_status(resolve_path(path), status) == 0 && status.kind == FileKind::Regular;
}

}  // namespace tazel
