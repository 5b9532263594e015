#include "base/mapped_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/platform.h"

namespace tazel {
namespace {

// The process's live mappings of files: the address space is the process's, so this list
// is too.
struct Mapping {
  const char* data;
  std::size_t size;
  std::uint64_t device;
  std::uint64_t inode;
  bool of_file = true;  // false once detached
};

std::vector<Mapping>& live_mappings() {
  static std::vector<Mapping> mappings;
  return mappings;
}

// Closes the descriptor on every path; close() reports a failure, as a read does.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close_descriptor(fd);
  }
  void close(const std::string& shown) {
    if (int error = close_descriptor(std::exchange(fd, -1)); error != 0)
      throw SystemError(error, shown);
  }
};

std::unique_ptr<char[]> read_all(int fd, std::size_t size, const std::string& shown) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  std::size_t got = 0;
  while (got < size) {
    std::size_t n = 0;
    if (int error = read_descriptor(fd, bytes.get() + got, size - got, n); error != 0)
      throw SystemError(error, shown);
    if (n == 0)
      throw Failure("read " + std::to_string(got) + " of " + std::to_string(size) +
                    " bytes from [" + shown + "]");
    got += n;
  }
  return bytes;
}

// A private, read-only copy of `mapping` moved over it in one step: until the move the
// mapping stays as it was.
void detach(Mapping& mapping) {
  if (int error = detach_view(mapping.data, mapping.size); error != 0)
    throw SystemError(error, "mapping of a file");
  mapping.of_file = false;
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path,
                                                   const std::string& shown) {
  Descriptor file;
  if (int error = open_descriptor(path, FileOpen::Read, file.fd); error != 0)
    throw SystemError(error, shown);
  FileStatus status;
  if (int error = descriptor_status(file.fd, status); error != 0) throw SystemError(error, shown);
  std::shared_ptr<MappedFile> mapped(new MappedFile);
  mapped->size_ = static_cast<std::size_t>(status.size);
  if (mapped->size_ != 0 && status.kind == FileKind::Regular) {
    if (const char* data = map_view(file.fd, mapped->size_)) {
      mapped->data_ = data;
      mapped->mapped_ = true;
      live_mappings().push_back(Mapping{mapped->data_, mapped->size_, status.device, status.inode});
    }
  }
  if (!mapped->mapped_ && mapped->size_ != 0) {
    mapped->read_ = read_all(file.fd, mapped->size_, shown);
    mapped->data_ = mapped->read_.get();
  }
  file.close(shown);
  return mapped;
}

MappedFile::~MappedFile() {
  if (!mapped_) return;
  std::vector<Mapping>& mappings = live_mappings();
  std::erase_if(mappings, [this](const Mapping& mapping) { return mapping.data == data_; });
  unmap_view(data_, size_);
}

void detach_mappings(const std::string& path) {
  FileStatus status;
  if (file_status(path, status) != 0) return;
  for (Mapping& mapping : live_mappings()) {
    if (mapping.of_file && mapping.device == status.device && mapping.inode == status.inode)
      detach(mapping);
  }
}

}  // namespace tazel
