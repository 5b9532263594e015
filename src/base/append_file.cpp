#include "base/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "base/paths.h"

namespace tazel {

AppendFile::AppendFile(const std::string& path, Start start) : path_(path) {
  std::string resolved = resolve_path(path);
  fd_ = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_APPEND | (start == Start::Empty ? O_TRUNC : 0), 0666);
  if (fd_ < 0) throw SystemError(errno, path);
  note_path_created(resolved);
}

AppendFile::~AppendFile() {
  ::close(fd_);
}

void AppendFile::append(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw SystemError(errno, path_);
    done += static_cast<std::size_t>(n);
  }
}

void AppendFile::sync() {
  if (::fsync(fd_) != 0) throw SystemError(errno, path_);
}

}  // namespace tazel
