/*
 * Checks that the bytes a MappedFile hands out survive an in-place write to its file once
 * detach_mappings has run, and that opening a file with no bytes, or none at all, gives an empty
 * view or a SystemError.
 */
#include "base/mapped_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/error.h"
#include "base/platform.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::TempDir;
using testing::write_file;

// Writes `bytes` over the file itself, as an in-place save does.
void overwrite(const std::string& path, const std::string& bytes) {
  int fd = -1;
  ASSERT_EQ(0, open_descriptor(path, FileOpen::Truncate, fd));
  ASSERT_EQ(0, write_descriptor(fd, bytes));
  close_descriptor(fd);
}

TEST(MappedFile, DetachedMappingKeepsItsBytesWhenTheFileIsWrittenOver) {
  TempDir dir;
  const std::string path = dir.file("dialog.tlk");
  const std::string old_bytes(10000, 'o');
  write_file(path, old_bytes);
  auto mapped = MappedFile::open(path, "dialog.tlk");
  auto other = MappedFile::open(path, "dialog.tlk");
  const char* address = mapped->bytes().data();
  // Has to come before the overwrite, which would otherwise change the mapped bytes. Mappings are
  // matched by device and inode, so one call covers both opens.
  detach_mappings(path);
  overwrite(path, "new");
  EXPECT_EQ(address, mapped->bytes().data());
  EXPECT_EQ(old_bytes, mapped->bytes());
  EXPECT_EQ(old_bytes, other->bytes());
}

TEST(MappedFile, EmptyAndMissingFiles) {
  TempDir dir;
  write_file(dir.file("empty"), "");
  // Size 0 skips both map_view and read_all, so the view is empty.
  EXPECT_EQ("", MappedFile::open(dir.file("empty"), "empty")->bytes());
#ifdef _WIN32
  EXPECT_EQ("", MappedFile::open("NUL", "null")->bytes());
#else
  EXPECT_EQ("", MappedFile::open("/dev/null", "null")->bytes());
#endif
  try {
    MappedFile::open(dir.file("missing"), "missing");
    FAIL();
  } catch (const SystemError& e) {
    EXPECT_EQ(ENOENT, e.code());
  }
}

}  // namespace
}  // namespace tazel
