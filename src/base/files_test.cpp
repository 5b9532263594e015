/*
 * Checks the file functions against real files in temporary directories, comparing results,
 * exception texts and what is left on disk. Tests on the FilesTest fixture also send messages to a
 * log in their directory and read it back, so they pin the exact wording and order of the lines.
 * The others need no log, and some change the working directory to try relative names. The last
 * test covers name splitting and upper-casing instead.
 */
#include "base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::read_file;
using testing::ScopedCwd;
using testing::TempDir;
using testing::write_file;

// Runs with a log open in a fresh directory, so that every message can be read back.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { set_log(dir.file("test.log")); }
  void TearDown() override { reset_messages(); }
  // What was logged after the header.
  std::string logged() {
    // Flushed first, since the file is read back by name while the channel is still open.
    log_channel()->flush();
    std::string log = read_file(dir.file("test.log"));
    // The 6 steps over the four characters matched and two more, so the header must have one
    // further line end after its first blank line.
    return log.substr(log.find("\r\n\r\n") + 6);
  }
  TempDir dir;
};

TEST_F(FilesTest, LoadsWholeFileAndLogsTheLoadedLine) {
  // The length is given because the zero byte would otherwise end the literal after "x"; the test
  // shows that such bytes survive loading.
  write_file(dir.file("a.bin"), std::string("x\0y", 3));
  EXPECT_EQ(std::string("x\0y", 3), load_file(dir.file("a.bin")));
  EXPECT_EQ("[" + dir.file("a.bin") + "] loaded, 3 bytes\r\n", logged());
}

TEST_F(FilesTest, EmptyFileWarnsAndCountsAsMissing) {
  write_file(dir.file("empty"), "");
  EXPECT_EQ("", load_file(dir.file("empty")));
  std::string name = dir.file("empty");
  // The warning is printed before the read and the loaded line after it, which fixes this order.
  EXPECT_EQ("WARNING: [" + name + "] is a 0 byte file\r\n[" + name + "] loaded, 0 bytes\r\n",
            logged());
  EXPECT_EQ(0, file_size(name));
}

TEST_F(FilesTest, MissingFileReportsAndPassesTheSystemError) {
  std::string name = dir.file("missing");
  try {
    load_file(name);
    FAIL();
  } catch (const SystemError& e) {
    // The exception is caught here to check its code, which shows that the logging step rethrows
    // the original type.
    EXPECT_EQ(ENOENT, e.code());
    EXPECT_EQ("Sys_error(ENOENT, \"" + name + ": No such file or directory\")", e.describe());
  }
  EXPECT_EQ("ERROR: error loading [" + name + "]\r\n", logged());
}

TEST_F(FilesTest, RefusesFilesAboveTheLimit) {
  std::string name = dir.file("big");
  write_file(name, "");
  // Extends the file without writing its data. The size check refuses it before read_exactly runs,
  // so no buffer of 1 GiB is allocated.
  std::filesystem::resize_file(name, k_max_file_size + 1);
  try {
    load_file(name);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("Failure(\"error loading " + name + "\")", e.describe());
  }
  // The first line comes from the size check, the second from the handler in load_file_steps that
  // sees its Failure pass.
  EXPECT_EQ("ERROR: [" + name + "] has size 1073741825: TOO BIG FOR TAZEL (max 1073741824)\r\n" +
                "ERROR: error loading [" + name + "]\r\n",
            logged());
}

TEST(Files, DirectoriesAreNotFiles) {
  TempDir dir;
  EXPECT_TRUE(is_directory(dir.path().string()));
  // 0 here means "not a file", whatever size the file system gives the directory.
  EXPECT_EQ(0, file_size(dir.path().string()));
  write_file(dir.file("f"), "abc");
  EXPECT_FALSE(is_directory(dir.file("f")));
  EXPECT_EQ(3, file_size(dir.file("f")));
  EXPECT_FALSE(is_directory(dir.file("nothing")));
}

TEST(Files, MakeDirectoryCreatesOneLevelOnly) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  EXPECT_TRUE(make_directory("Override"));
  // Fails because the folder exists now; the next call fails because its parent does not.
  EXPECT_FALSE(make_directory("Override"));
  EXPECT_FALSE(make_directory("none/sub"));
  EXPECT_TRUE(make_directory("OVERRIDE\\Sub"));  // found under the parent's spelling on disk
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("Override/Sub")));
  EXPECT_TRUE(is_directory("override/sub"));
  // The failed call above must not leave the missing parent behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(Files, MakeDirectoriesMakesTheFoldersAboveUnlessAFileIsInTheWay) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  make_directories("mod/state/backup");
  make_directories("mod/state/backup");  // there already
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("mod/state/backup")));
  write_file(dir.file("mod/file"), "x");
  try {
    // The call for the parent "mod/file" fails before "backup" is tried, so the error names the
    // file in the way and not the whole argument.
    make_directories("mod/file/backup");
    FAIL();
  } catch (const SystemError& e) {
    EXPECT_EQ("Sys_error(ENOTDIR, \"mod/file: Not a directory\")", e.describe());
  }
}

TEST(Files, ListFilesIncludesDotEntriesAndReversesTheListing) {
  TempDir dir;
  write_file(dir.file("one"), "1");
  write_file(dir.file("two"), "2");
  write_file(dir.file("three"), "3");
  auto names = list_files(dir.path().string());
  // Three files plus "." and "..".
  EXPECT_EQ(5u, names.size());
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "."));
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), ".."));
  // The files come in the reverse of the order the file system reports them.
  std::vector<std::string> files;
  for (const auto& name : names)
    if (name != "." && name != "..") files.push_back(name);
  std::vector<std::string> reported = read_directory(dir.path().string());
  // The system's order is not fixed, so the expected list comes from read_directory, reversed,
  // rather than from the order of creation.
  EXPECT_EQ(std::vector<std::string>(reported.rbegin(), reported.rend()), files);
  EXPECT_TRUE(list_files(dir.file("none")).empty());
}

TEST(Files, OpenForWritingClearsOwnerWriteProtectionOnly) {
  TempDir dir;
  std::string name = dir.file("locked.tlk");
  write_file(name, "old");
  // Read-only for everyone. Opening adds the owner's write bit alone, 0444 to 0644, and the
  // replacement is expected to have that mode; group and others gain nothing.
  ASSERT_EQ(0, ::chmod(name.c_str(), 0444));
  auto out = open_for_writing(name, WriteMode::Binary);
  out->write("new\n");
  out->close();
  EXPECT_EQ("new\n", read_file(name));
  struct stat info;
  ASSERT_EQ(0, ::stat(name.c_str(), &info));
#ifdef _WIN32
  // The read-only attribute is all Windows has.
  EXPECT_EQ(0666u, info.st_mode & 0777);
#else
  EXPECT_EQ(0644u, info.st_mode & 0777);
#endif
}

TEST(Files, UnfinishedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  std::string name = dir.file("dialog.tlk");
  write_file(name, "old contents");
  {
    auto out = open_for_writing(name, WriteMode::Binary);
    out->write("half of the new");
    // The new bytes are not visible under the real name while the channel is open.
    EXPECT_EQ("old contents", read_file(name));
  }  // dropped without close, as when building the contents fails
  EXPECT_EQ("old contents", read_file(name));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  // Only the old file may remain, so the dropped channel has to have removed its temporary.
  EXPECT_EQ(std::vector<std::string>{"dialog.tlk"}, left);
  // An abandoned write must not block a later one to the same name.
  auto out = open_for_writing(name, WriteMode::Binary);
  out->write("new");
  out->close();
  EXPECT_EQ("new", read_file(name));
}

TEST(Files, TextModeWritesCrLf) {
  TempDir dir;
  auto out = open_for_writing(dir.file("t.txt"), WriteMode::Text);
  out->write("a\nb\r\n");
  out->close();
  // Each "\n" gains a "\r" whatever precedes it, so an existing "\r\n" turns into "\r\r\n".
  EXPECT_EQ("a\r\nb\r\r\n", read_file(dir.file("t.txt")));
}

TEST(Names, SplitExtAndUpperCase) {
  // The dot splits the name even though a slash follows it, so the extension can contain a slash.
  EXPECT_EQ("SCRIPTS", split_ext("SCRIPTS.V2/FOO").base);
  EXPECT_EQ("V2/FOO", split_ext("SCRIPTS.V2/FOO").ext);
  EXPECT_EQ("FOO", split_ext("FOO").base);
  EXPECT_EQ("", split_ext("FOO").ext);
  // Changed bytes drop by 0x20: 0xE0 becomes 0xC0 and 0xFE becomes 0xDE. 0xF7, 0xFF and "{", which
  // follows "z", must stay as they are.
  EXPECT_EQ(std::string("AZ\xC0\xDE\xF7\xFF{", 7), to_upper(std::string("az\xE0\xFE\xF7\xFF{", 7)));
}

}  // namespace
}  // namespace tazel
