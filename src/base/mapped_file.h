// Whole files mapped into memory read-only, so that a large file is read where the system
// keeps it instead of being copied, and the detaching of those mappings before the program
// writes over one of their files in place. On Windows, which maps no file here, the file is
// read into memory.
//
// A mapping shows the file as it is on disk: replacing the file by renaming a new one over
// it (every save does) leaves the mapping as it was, but writing into the file itself would
// change the bytes under the views into it. The one writer that does (a save group's
// in-place write, for a folder that takes no new file) first calls detach_mappings, which
// turns each mapping of that file into a private copy at the same address. Another program
// that shortens the file while it is mapped makes a later read of the lost part fail with
// SIGBUS; runs of this program keep out of each other's way through the game lock.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tazel {

class MappedFile {
 public:
  // The whole of the regular file `path` (already resolved), mapped; a file of any other
  // kind, or one the system cannot map, is read into memory instead. `shown` names the file
  // in errors. Fails with a SystemError, or a Failure when fewer bytes than its size are
  // read.
  static std::shared_ptr<const MappedFile> open(const std::string& path, const std::string& shown);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::unique_ptr<char[]> read_;  // the bytes of a file that is not mapped
};

// Makes every live mapping of the file `path` a private copy of its bytes at the same
// address, so that writing the file in place changes none of them. Fails with a
// SystemError when a copy cannot be made; the mappings are then as they were.
void detach_mappings(const std::string& path);

}  // namespace tazel
