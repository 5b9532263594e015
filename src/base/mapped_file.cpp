#include "base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tazel {
namespace {

// The process's live mappings of files: the address space is the process's, so this list
// is too.
struct Mapping {
  const char* data;
  std::size_t size;
  dev_t device;
  ino_t inode;
  bool of_file = true;  // false once detached
};

std::vector<Mapping>& live_mappings() {
  static std::vector<Mapping> mappings;
  return mappings;
}

// Closes the descriptor on every path; close() reports a failure, as a read does.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  void close(const std::string& shown) {
    if (::close(std::exchange(fd, -1)) != 0) throw SystemError(errno, shown);
  }
};

std::unique_ptr<char[]> read_all(int fd, std::size_t size, const std::string& shown) {
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, bytes.get() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SystemError(errno, shown);
    if (n == 0)
      throw Failure("read " + std::to_string(got) + " of " + std::to_string(size) +
                    " bytes from [" + shown + "]");
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// A private, read-only copy of `mapping` moved over it in one step: until the move the
// mapping stays as it was.
void detach(Mapping& mapping) {
  void* copy =
      ::mmap(nullptr, mapping.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) throw SystemError(errno, "mapping of a file");
  std::memcpy(copy, mapping.data, mapping.size);
  ::mprotect(copy, mapping.size, PROT_READ);
  void* moved = ::mremap(copy, mapping.size, mapping.size, MREMAP_MAYMOVE | MREMAP_FIXED,
                         const_cast<char*>(mapping.data));
  if (moved == MAP_FAILED) {
    const int error = errno;
    ::munmap(copy, mapping.size);
    throw SystemError(error, "mapping of a file");
  }
  mapping.of_file = false;
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path,
                                                   const std::string& shown) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw SystemError(errno, shown);
  struct stat info;
  if (::fstat(file.fd, &info) != 0) throw SystemError(errno, shown);
  std::shared_ptr<MappedFile> mapped(new MappedFile);
  mapped->size_ = static_cast<std::size_t>(info.st_size);
  if (mapped->size_ != 0 && S_ISREG(info.st_mode)) {
    void* data = ::mmap(nullptr, mapped->size_, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (data != MAP_FAILED) {
      mapped->data_ = static_cast<const char*>(data);
      mapped->mapped_ = true;
      live_mappings().push_back(Mapping{mapped->data_, mapped->size_, info.st_dev, info.st_ino});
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
  ::munmap(const_cast<char*>(data_), size_);
}

void detach_mappings(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return;
  for (Mapping& mapping : live_mappings()) {
    if (mapping.of_file && mapping.device == info.st_dev && mapping.inode == info.st_ino)
      detach(mapping);
  }
}

}  // namespace tazel
