/*
 * Keeps one descriptor open from construction to destruction and turns each nonzero error code
 * from the platform calls into a SystemError. The error names the path as the caller wrote it, not
 * the resolved one.
 */
#include "base/append_file.h"

#include <cerrno>

#include "base/error.h"
#include "base/paths.h"
#include "base/platform.h"

namespace tazel {

AppendFile::AppendFile(const std::string& path, Start start) : path_(path) {
  std::string resolved = resolve_path(path);
  FileOpen how = start == Start::Empty ? FileOpen::EmptyThenAppend : FileOpen::CreateOrAppend;
  // When this throws, the destructor does not run, since construction never finished.
  if (int error = open_descriptor(resolved, how, fd_); error != 0) throw SystemError(error, path);
  note_path_created(resolved);
}

AppendFile::~AppendFile() {
  close_descriptor(fd_);
}

void AppendFile::append(std::string_view bytes) {
  if (int error = write_descriptor(fd_, bytes); error != 0) throw SystemError(error, path_);
}

void AppendFile::sync() {
  if (int error = sync_descriptor(fd_); error != 0) throw SystemError(error, path_);
}

}  // namespace tazel
