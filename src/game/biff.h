// BIFF archives: the header and file table of an archive, read when it is opened, and the
// extraction of one resource at a time through the handle kept open for the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tazel {

struct BiffEntry {
  std::uint32_t locator = 0;
  std::uint32_t offset = 0;  // of the resource data in the archive file
  std::uint32_t size = 0;
};

struct BiffArchive {
  std::string path;
  std::int64_t file_size = 0;
  std::vector<BiffEntry> entries;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> handle{nullptr, &std::fclose};
};

// Opens the archive and reads its file table; prints its summary line. A failure prints
// "ERROR: BIFF [path] cannot be loaded" and passes on.
BiffArchive load_biff(const std::string& path);

// The bytes of entry `entry`. A failure prints the unable-to-extract line and passes on.
std::string extract(BiffArchive& archive, std::int64_t entry);

}  // namespace tazel
