// Test helpers: a temporary directory removed at the end of a test, small file helpers, and
// a working directory changed for a scope. Portable: the Windows build's tests use them too.
#pragma once

#include <filesystem>
#include <string>

namespace tazel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  std::filesystem::path path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// Runs the function with the process's working directory set to `dir`, restoring it after.
// The program's caches of folders are forgotten on both changes: the program itself never
// changes its working directory.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path previous_;
};

}  // namespace tazel::testing
