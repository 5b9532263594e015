// Whole-file loading with its size limit and messages, the existence, size and directory
// tests, directory listing, and opening a file for writing through a writer that tells an
// observer of each file first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mapped_file.h"
#include "base/output.h"
#include "base/save_group.h"

namespace tazel {

// Files larger than this (1 GiB) are refused by load_file. The formats' offsets are signed
// 32-bit numbers, so nothing larger can be a game file; an Enhanced Edition's merged
// dialog.tlk passes 20 MB, and mods write larger tables still. The limit also keeps a
// damaged size field from making the program allocate without bound.
inline constexpr std::int64_t k_max_file_size = std::int64_t{1} << 30;

// The whole file as bytes, timed under "loading files". Prints the loaded line (log or
// console); a failure prints "ERROR: error loading [name]" and passes on.
std::string load_file(const std::string& name);

// The same, mapped into memory instead of copied (base/mapped_file), for large files that
// are read in place.
std::shared_ptr<const MappedFile> load_mapped_file(const std::string& name);

// The whole file as bytes, read without the loaded line or timer, as source files are
// read. Fails with a SystemError when it cannot be opened, and with the TOO BIG message
// above the size limit.
std::string read_whole_file(const std::string& name);

// The size of a file in bytes, or 0 when it is missing, a directory or cannot be examined.
// A file counts as present only when this is above 0.
std::int64_t file_size(const std::string& name);

// Whether `name` exists and is a directory.
bool is_directory(const std::string& name);

// Creates the directory `name` (full access requested; the process's umask applies). False
// when it cannot be created, for example because it exists or its parent does not.
bool make_directory(const std::string& name);

// Creates the directory `name` and the folders above it that are missing, as state folders
// are made (full access requested; the umask applies). Fails with a SystemError when one
// cannot be created or a file is in the way.
void make_directories(const std::string& name);

// The entries of a directory, "." and ".." included, in the reverse of the order the file
// system reports them; empty when the directory cannot be opened.
std::vector<std::string> list_files(const std::string& directory);

// The entries of a directory in the order the file system reports them, "." and ".."
// left out; a SystemError when it cannot be opened.
std::vector<std::string> read_directory(const std::string& directory);

// Told of each file a FileWriter is about to replace, while the old file is still in place:
// how a higher layer keeps a copy of it first (the installer's backup and uninstall list).
// A failure passes on and stops the write.
class WriteObserver {
 public:
  virtual void before_write(const std::string& path) = 0;

 protected:
  ~WriteObserver() = default;
};

// Every file the program saves is opened by a writer. First it tells its observer, when it
// has one, and clears the old file's write protection (a failure only warns). The channel
// writes a temporary beside the file (base/save_group): closing it puts the new file in
// place whole; dropping it unclosed leaves the old file as it was. Opening failures pass on.
class FileWriter {
 public:
  // A writer that tells no one.
  FileWriter() = default;
  explicit FileWriter(WriteObserver& observer) : observer_(&observer) {}
  // A writer whose observer keeps on disk what each file was before it changes (the
  // installer's backup journal): the files it replaces one by one are put in place at once,
  // their flush to disk, and their folders', left to `later` (base/save_group).
  FileWriter(WriteObserver& observer, LaterFlushes& later) : observer_(&observer), later_(&later) {}

  std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode) const;
  // The same, staged into `group`: the file is replaced when the group commits, in the order
  // of `rank`. The observer is told now, while the old file is still in place.
  std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode,
                                                  SaveGroup& group,
                                                  SaveRank rank = SaveRank::Other) const;
  // Writes `bytes` as the whole of `name`.
  void write_file(const std::string& name, std::string_view bytes, WriteMode mode) const;

 private:
  void prepare(const std::string& name) const;

  WriteObserver* observer_ = nullptr;
  LaterFlushes* later_ = nullptr;
};

// The writes that no one needs to see (tests, files of the program's own).
std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode);
std::unique_ptr<OutputChannel> open_for_writing(const std::string& name, WriteMode mode,
                                                SaveGroup& group, SaveRank rank = SaveRank::Other);

// Deletes the file `name`; the errno of a failure, or 0.
int remove_file(const std::string& name);

}  // namespace tazel
