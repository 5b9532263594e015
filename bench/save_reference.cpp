// The references that scripts/perf.sh times the program's saves against: the least a program
// must do to replace files so that a crash leaves each one old or new.
//
//   save_reference table SOURCE TARGET   reads SOURCE, writes a temporary beside TARGET,
//                                        fsyncs it, renames it over TARGET, fsyncs the folder
//   save_reference files SOURCE TARGET   for each file of the folder SOURCE (in name order):
//                                        reads it, writes a temporary in the folder TARGET,
//                                        fsyncs it and renames it over its file there; then
//                                        fsyncs that folder once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "save_reference: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// The file's bytes, read into memory that is not cleared first.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

Bytes read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) fail(path);
  struct stat info;
  if (::fstat(fd, &info) != 0) fail(path);
  Bytes bytes{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(info.st_size)),
              static_cast<std::size_t>(info.st_size)};
  std::size_t got = 0;
  while (got < bytes.size) {
    ssize_t n = ::read(fd, bytes.data.get() + got, bytes.size - got);
    if (n <= 0) fail(path);
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// Writes `bytes` to a temporary beside `target`, fsyncs it and renames it over `target`.
void replace(const std::string& target, const Bytes& bytes) {
  const std::string temporary = target + ".reference-tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) fail(temporary);
  std::size_t done = 0;
  while (done < bytes.size) {
    ssize_t n = ::write(fd, bytes.data.get() + done, bytes.size - done);
    if (n <= 0) fail(temporary);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) fail(temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(target);
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || ::fsync(fd) != 0) fail(folder);
  ::close(fd);
}

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::vector<std::string> files_in(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) fail(folder);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info;
    const std::string path = folder + "/" + entry->d_name;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s table SOURCE TARGET | files SOURCE_FOLDER TARGET_FOLDER\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1], source = argv[2], target = argv[3];
  if (mode == "table") {
    replace(target, read_file(source));
    sync_folder(folder_of(target));
  } else if (mode == "files") {
    for (const std::string& name : files_in(source))
      replace(target + "/" + name, read_file(source + "/" + name));
    sync_folder(target);
  } else {
    std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], mode.c_str());
    return 2;
  }
  return 0;
}
