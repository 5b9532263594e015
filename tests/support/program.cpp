/*
 * Reads from the environment which build is under test and derives paths and expected output from
 * it; a nonempty wrapper is what selects the Windows build.
 */
#include "support/program.h"

#include <cstdlib>
#include <filesystem>

namespace tazel::testing {
namespace {

// An unset variable reads as empty, since a std::string can't be built from null.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace

const WindowsProgram& windows_program() {
  // Filled on the first call, so later changes to the environment have no effect.
  static const WindowsProgram program{environment_value("TAZEL_TEST_PROGRAM"),
                                      environment_value("TAZEL_TEST_WRAPPER"),
                                      environment_value("TAZEL_TEST_LAUNCHER")};
  return program;
}

bool testing_windows_program() {
  return !windows_program().wrapper.empty();
}

std::string wine_name(const std::string& path) {
  // A relative path is resolved first: "/tmp/x" becomes "Z:\tmp\x".
  std::string name = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::string absolute_as_shown(const std::string& path) {
  return testing_windows_program() ? "Z:" + path : path;
}

std::string echoed(const std::string& words) {
#ifdef _WIN32
  const bool cmd = true;
#else
  const bool cmd = testing_windows_program();
#endif
  return cmd ? words + " \r\n" : words + "\n";
}

std::string tazel_path() {
  if (testing_windows_program()) return wine_name(windows_program().program);
  return TAZEL_BINARY_PATH;
}

}  // namespace tazel::testing
