/*
 * Tests how saved copies are named and what the backup journal leaves on disk. The naming test
 * needs no files; the others run in a temporary game folder that is also the current directory, so
 * the journal receives relative paths such as override/a.itm. They call before_write directly, in
 * place of a real file writer, and then read the copies and the uninstall list back.
 */
#include "install/backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/messages.h"
#include "support/runner.h"

namespace tazel {
namespace {

// The cases share one object and depend on their order. Every call advances the line number, even
// one that gets a plain name, so the second path lands in folder 2, not 1.
TEST(BackupCopyNames, LastComponentUnlessTakenOrReserved) {
  BackupCopyNames names("b/3", 3);
  struct Case {
    std::string recorded;
    std::string copy;
  };
  const std::vector<Case> cases = {
      {"override/X.2DA", "b/3/X.2DA"},
      // The same last component, in any letter case, goes to its own folder by line number.
      {"X.2DA", "b/3/SAME-NAME/2/X.2DA"},
      {"OVERRIDE\\x.2da", "b/3/SAME-NAME/3/x.2da"},
      // Names the backup folder needs for itself.
      {"mymod/uninstall.3", "b/3/SAME-NAME/4/uninstall.3"},
      {"same-name", "b/3/SAME-NAME/5/same-name"},
      {"Strings.3", "b/3/SAME-NAME/6/Strings.3"},
      {"a\\b\\c.itm", "b/3/c.itm"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.copy, names.next(c.recorded)) << c.recorded;
}

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "b");
    std::filesystem::create_directories(dir.path() / "override");
  }
  // Message state is shared by the whole program, so it is put back for the next test.
  void TearDown() override { reset_messages(); }
  std::string file(const std::string& relative) { return testing::read_file(dir.file(relative)); }

  // Must stay declared before cwd, which is initialised from its path and destroyed first.
  testing::TempDir dir;
  testing::ScopedCwd cwd{dir.path()};
};

TEST_F(BackupTest, EachFileIsCopiedAndRecordedOnceBeforeItChanges) {
  testing::write_file(dir.file("override/a.itm"), "old a");
  auto journal = BackupJournal::for_component("b", 0);
  ::testing::internal::CaptureStdout();
  journal->before_write("override/a.itm");
  // Differs from the first path only in case and separator, so it adds neither a copy nor a line.
  journal->before_write("OVERRIDE\\A.ITM");
  // This file does not exist yet: it is listed, but there is nothing to copy and no message.
  journal->before_write("override/new.itm");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("[override/a.itm] backed up to [b/0/a.itm]\n", out);
  EXPECT_EQ("old a", file("b/0/a.itm"));
  EXPECT_EQ("override/a.itm\noverride/new.itm\n", file("b/0/UNINSTALL.0"));
}

// The target does not exist, so the leftover b/0/new.itm cannot be its old contents and has to go.
TEST_F(BackupTest, CopyLeftByAnEarlierInstallationIsNotKeptForANewFile) {
  testing::write_file(dir.file("b/0/new.itm"), "stale");
  auto journal = BackupJournal::for_component("b", 0);
  journal->before_write("override/new.itm");
  EXPECT_FALSE(std::filesystem::exists(dir.file("b/0/new.itm")));
}

// The same situation as the test above with the opposite result, because the journal comes from
// into_folder.
TEST_F(BackupTest, FolderGivenByTheUserKeepsItsFiles) {
  testing::write_file(dir.file("b/new.itm"), "the user's");
  auto journal = BackupJournal::into_folder("b");
  journal->before_write("override/new.itm");
  EXPECT_EQ("the user's", file("b/new.itm"));
}

TEST_F(BackupTest, MissingBackupFolderIsCreatedWithTheFoldersAboveIt) {
  testing::write_file(dir.file("override/a.itm"), "old a");
  auto journal = BackupJournal::for_component("mymod/deep/backup", 2);
  journal->before_write("override/a.itm");
  EXPECT_EQ("override/a.itm\n", file("mymod/deep/backup/2/UNINSTALL.2"));
  EXPECT_EQ("old a", file("mymod/deep/backup/2/a.itm"));
}

TEST_F(BackupTest, BackupFolderThatCannotBeMadeFailsAtOnce) {
  testing::write_file(dir.file("mymod/backup"), "a file in the way");
  // The error comes from the factory itself, before any path could be recorded.
  EXPECT_THROW(BackupJournal::for_component("mymod/backup", 0), SystemError);
}

TEST_F(BackupTest, CopyKeepsThePermissionBitsOfTheOriginal) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so the lines below are compiled on Windows but not run.
  GTEST_SKIP() << "Windows files have no permission bits";
#endif
  testing::write_file(dir.file("override/ro.itm"), "read-only");
  // Mode 0440 is unlike what a newly created file normally gets, so a match shows that the bits
  // were carried over.
  std::filesystem::permissions(dir.file("override/ro.itm"), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read);
  auto journal = BackupJournal::for_component("b", 0);
  journal->before_write("override/ro.itm");
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
            std::filesystem::status(dir.file("b/0/ro.itm")).permissions());
}

}  // namespace
}  // namespace tazel
