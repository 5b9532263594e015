/*
 * Resolves the names callers pass with resolve_path, then loads, measures, lists, creates or
 * deletes what is on disk there. Errors carry the caller's name while the file system is given the
 * resolved path, so most helpers take both. Reads look up the size and check it against the limit
 * before any buffer is made. Successful creations and deletions are passed on through
 * note_path_created and note_path_removed. FileWriter's open calls go through prepare before they
 * open or stage a replacement.
 */
#include "base/files.h"

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/timers.h"

namespace tazel {
namespace {

std::int64_t size_on_disk(const std::string& resolved, const std::string& name) {
  FileStatus status;
  if (int error = file_status(resolved, status); error != 0) throw SystemError(error, name);
  return status.size;
}

// Reads up to the size found earlier, so bytes added to the file since then are left out, and a
// file that has shrunk fails. With size 10 and 6 bytes left, the first fread gives 6, the next
// gives 0, and the Failure says 6 of 10. Size 0 skips the loop and returns an empty string.
std::string read_exactly(const std::string& resolved, const std::string& name, std::int64_t size) {
  std::FILE* file = std::fopen(resolved.c_str(), "rb");
  if (file == nullptr) throw SystemError(errno, name);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    if (n == 0) {
      std::fclose(file);
      throw Failure(fmt::sprintf("read %d of %d bytes from [%s]", got, size, name));
    }
    got += n;
  }
  std::fclose(file);
  return bytes;
}

// The two overloads let load_file_steps print the length of either result type.
std::size_t size_of(const std::string& bytes) {
  return bytes.size();
}
std::size_t size_of(const std::shared_ptr<const MappedFile>& mapped) {
  return mapped->bytes().size();
}

// The limit itself passes: 1073741824 bytes are accepted, 1073741825 are refused.
void check_not_too_big(const std::string& name, std::int64_t size) {
  if (size <= k_max_file_size) return;
  log_and_print("ERROR: [%s] has size %d: TOO BIG FOR TAZEL (max %d)\n", name, size,
                k_max_file_size);
  throw Failure("error loading " + name);
}

// The checks and messages of load_file around `read`, which gets the resolved path and the
// size.
template <typename Read>
auto load_file_steps(const std::string& name, Read read) {
  return timed("loading files", [&] {
    try {
      std::string resolved = resolve_path(name);
      std::int64_t size = size_on_disk(resolved, name);
      // An empty file only warns; it is still read and gets its loaded line.
      if (size == 0) log_and_print("WARNING: [%s] is a 0 byte file\n", name);
      check_not_too_big(name, size);
      auto bytes = read(resolved, size);
      log_or_print("[%s] loaded, %d bytes\n", name, size_of(bytes));
      return bytes;
    } catch (...) {
      // Catches a failure of any step, path resolution included. The bare rethrow keeps the
      // exception's type, so callers can still catch a SystemError and read its code.
      log_and_print("ERROR: error loading [%s]\n", name);
      throw;
    }
  });
}

}  // namespace

std::string load_file(const std::string& name) {
  return load_file_steps(name, [&](const std::string& resolved, std::int64_t size) {
    return read_exactly(resolved, name, size);
  });
}

std::shared_ptr<const MappedFile> load_mapped_file(const std::string& name) {
  // The size is not needed for the mapping, but it has been checked against the limit by now.
  return load_file_steps(name, [&](const std::string& resolved, std::int64_t) {
    return MappedFile::open(resolved, name);
  });
}

std::string read_whole_file(const std::string& name) {
  std::string resolved = resolve_path(name);
  std::int64_t size = size_on_disk(resolved, name);
  check_not_too_big(name, size);
  return read_exactly(resolved, name, size);
}

std::int64_t file_size(const std::string& name) {
  FileStatus status;
  // A directory can report a size of its own, so its kind is tested as well.
  if (file_status(resolve_path(name), status) != 0 || status.kind == FileKind::Directory) return 0;
  return status.size;
}

bool is_directory(const std::string& name) {
  FileStatus status;
  return file_status(resolve_path(name), status) == 0 && status.kind == FileKind::Directory;
}

bool make_directory(const std::string& name) {
  std::string resolved = resolve_path(name);
  if (create_directory(resolved) != 0) return false;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  // The path is noted without trailing slashes, "a/b//" as "a/b"; the length test spares the root
  // "/".
  note_path_created(resolved);
  return true;
}

void make_directories(const std::string& name) {
  std::string resolved = resolve_path(name);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (is_directory(resolved)) return;
  auto slash = resolved.rfind('/');
  // Parents come first: "mod/state/backup" calls itself for "mod/state", then "mod", which has no
  // slash and is created at once; the other two follow as the calls return. An existing folder
  // ends the climb early.
  if (slash != std::string::npos && slash != 0) make_directories(resolved.substr(0, slash));
  int error = create_directory(resolved);
  // EEXIST is accepted when a directory is there, since another process may have made it after the
  // test above. Anything else of that name is reported as ENOTDIR, under the name of the level
  // that failed.
  if (error != 0 && !(error == EEXIST && is_directory(resolved)))
    throw SystemError(error == EEXIST ? ENOTDIR : error, name);
  note_path_created(resolved);
}

std::vector<std::string> list_files(const std::string& directory) {
  std::vector<std::string> names;
  if (directory_entries(resolve_path(directory), names) != 0) return {};
  return {names.rbegin(), names.rend()};
}

std::vector<std::string> read_directory(const std::string& directory) {
  std::vector<std::string> entries;
  if (int error = directory_entries(resolve_path(directory), entries); error != 0)
    throw SystemError(error, directory);
  std::vector<std::string> names;
  for (std::string& name : entries) {
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  return names;
}

int remove_file(const std::string& name) {
  std::string resolved = resolve_path(name);
  if (int error = delete_file(resolved); error != 0) return error;
  // Reached only after the deletion succeeded, so a failed one leaves the path's record alone.
  note_path_removed(resolved);
  return 0;
}

void FileWriter::prepare(const std::string& name) const {
  // The observer comes before the permission change, so it meets the old file with its mode
  // untouched. If it throws, nothing has been changed or opened yet. Missing and empty files have
  // size 0 and skip the change.
  if (observer_ != nullptr) observer_->before_write(name);
  if (file_size(name) > 0) {
    if (int error = allow_owner_write(name); error != 0)
      log_or_print("WARNING: chmod %s : %s\n", name, SystemError(error, name).describe());
  }
}

std::unique_ptr<OutputChannel> FileWriter::open_for_writing(const std::string& name,
                                                            WriteMode mode) const {
  prepare(name);
  return later_ != nullptr ? open_replacement(name, mode, *later_) : open_replacement(name, mode);
}

std::unique_ptr<OutputChannel> FileWriter::open_for_writing(const std::string& name,
                                                            WriteMode mode, SaveGroup& group,
                                                            SaveRank rank) const {
  // Staging does not use later_; that applies only to files replaced one by one.
  prepare(name);
  return group.stage(name, mode, rank);
}

void FileWriter::write_file(const std::string& name, std::string_view bytes,
                            WriteMode mode) const {
  auto out = open_for_writing(name, mode);
  // If write throws, close is skipped and the channel is dropped, which keeps the old file.
  out->write(bytes);
  out->close();
}

std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode) {
  return FileWriter().open_for_writing(name, mode);
}

std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode,
                                                SaveGroup& group, SaveRank rank) {
  return FileWriter().open_for_writing(name, mode, group, rank);
}

}  // namespace tazel
