// Files that only grow, record by record, such as the installer's uninstall lists: each
// record is handed to the system at once, so a process killed later keeps it, and sync()
// makes what was appended durable.
#pragma once

#include <string>
#include <string_view>

namespace tazel {

class AppendFile {
 public:
  // What opening does to a file that is there already.
  enum class Start { Empty, Continue };

  // Opens `path` (resolved like every game path) for appending, created when missing and
  // emptied first when `start` says so. Fails with a SystemError.
  AppendFile(const std::string& path, Start start);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Writes all of `bytes` at the end; fails with a SystemError.
  void append(std::string_view bytes);
  // Waits until everything appended is on the disk; fails with a SystemError.
  void sync();
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace tazel
