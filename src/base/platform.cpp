#include "base/platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/bytes.h"
#include "base/error.h"
#include "base/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tazel {
namespace {

constexpr const char* k_app_paths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr const char* k_game_executables[] = {"BG2Main.Exe", "BGMain.Exe", "IDMain.Exe",
                                              "Torment.Exe"};
constexpr const char* k_default_game_dir = "C:\\Program Files\\Black Isle\\BGII - SoA\\";

}  // namespace

#ifdef _WIN32
std::optional<std::string> registry_default_value(const std::string& key) {
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  char buffer[8192];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  LONG status =
      RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  std::string value(buffer, size);
  return value.substr(0, value.find('\0'));
}
#else
std::optional<std::string> registry_default_value(const std::string&) { return std::nullopt; }
#endif

std::vector<std::string> game_dir_candidates() {
  std::vector<std::string> candidates;
  for (const char* executable : k_game_executables) {
    candidates.push_back(
        registry_default_value(std::string(k_app_paths) + executable).value_or("."));
  }
  candidates.push_back(k_default_game_dir);
  return candidates;
}

std::string slash_to_backslash(const std::string& text) { return replace_all(text, '/', '\\'); }

std::string view_command(const std::string& command) {
#ifdef _WIN32
  constexpr const char* viewer = "notepad";
#else
  constexpr const char* viewer = "xdg-open";
#endif
  if (command.size() >= 4 && to_upper(command.substr(0, 4)) == "VIEW")
    return viewer + command.substr(4);
  return command;
}

std::string interpreter_command_line(const std::string& command) {
#ifdef _WIN32
  return slash_to_backslash(command);
#else
  return command;
#endif
}

int run_command(const std::string& command) {
  std::fflush(nullptr);
  int status = std::system(command.c_str());
  // The command may have created or removed files behind the listing cache.
  forget_directory_listings();
  if (status == -1) throw SystemError(errno, command);
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

int allow_owner_write(const std::string& path) {
  std::string resolved = resolve_path(path);
  struct stat info;
  if (::stat(resolved.c_str(), &info) != 0) return errno;
  if ((info.st_mode & S_IWUSR) != 0) return 0;
  return ::chmod(resolved.c_str(), info.st_mode | S_IWUSR) == 0 ? 0 : errno;
}

int check_writable(const std::string& path) {
  return ::access(resolve_path(path).c_str(), W_OK) == 0 ? 0 : errno;
}

void start_writeback(int fd) {
#ifdef __linux__
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return ::stat(resolve_path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_terminal(ConsoleStream stream) {
  return ::isatty(static_cast<int>(stream)) == 1;
}

bool output_and_error_are_one() {
  struct stat out, err;
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

int terminal_columns(ConsoleStream stream) {
  struct winsize size {};
  if (::ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace tazel
