#include "base/save_group.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "base/error.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

void stage_text(SaveGroup& group, const std::string& path, const std::string& text,
                SaveRank rank = SaveRank::Other) {
  auto out = group.stage(path, WriteMode::Binary, rank);
  out->write(text);
  out->close();
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  EXPECT_EQ(0, ::stat(path.c_str(), &info));
  return info.st_mode & 07777;
}

class SaveGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_save_state();
    write_file(dir.file("dialog.tlk"), "old table");
  }
  TempDir dir;
};

TEST_F(SaveGroupTest, NothingChangesBeforeCommitAndEverythingAfter) {
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new table", SaveRank::StringTable);
  stage_text(group, dir.file("NEW.DLG"), "dialogue");
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("NEW.DLG")));
  group.commit();
  EXPECT_TRUE(group.empty());
  EXPECT_EQ("new table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("dialogue", read_file(dir.file("NEW.DLG")));
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "NEW.DLG"}), names_in(dir));
}

TEST_F(SaveGroupTest, UncommittedGroupLeavesOnlyTheOldFiles) {
  {
    SaveGroup group;
    stage_text(group, dir.file("dialog.tlk"), "new table");
    auto unfinished = group.stage(dir.file("NEW.DLG"), WriteMode::Binary);
    unfinished->write("half");
  }
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
}

TEST_F(SaveGroupTest, UnclosedChannelFailsTheCommitWithoutReplacingAnything) {
  SaveGroup group;
  stage_text(group, dir.file("A.DLG"), "a");
  auto open = group.stage(dir.file("dialog.tlk"), WriteMode::Binary);
  open->write("new");
  try {
    group.commit();
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("Failure(\"[" + dir.file("dialog.tlk") + "] was not written to its end\")",
              e.describe());
  }
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
}

TEST_F(SaveGroupTest, FailedRenameGivesTheRenamedFilesTheirOldContentsBack) {
  write_file(dir.file("A.DLG"), "old a");
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new table", SaveRank::StringTable);
  stage_text(group, dir.file("A.DLG"), "new a");
  stage_text(group, dir.file("B.DLG"), "new b");
  stage_text(group, dir.file("C.DLG"), "new c");
  // A folder now in the way of C makes its rename fail after the others were done.
  std::filesystem::create_directory(dir.file("C.DLG"));
  try {
    group.commit();
    FAIL();
  } catch (const SystemError& e) {
    EXPECT_EQ(EISDIR, e.code());
  }
  EXPECT_EQ("old table", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ("old a", read_file(dir.file("A.DLG")));
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "A.DLG", "C.DLG"}), names_in(dir));
}

// More files than the group keeps waiting for their flush: the earlier ones are flushed on
// the way, and every file is put in place.
TEST_F(SaveGroupTest, ManyFilesAreAllPutInPlace) {
  SaveGroup group;
  std::set<std::string> expected = {"dialog.tlk"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(i) + ".D";
    stage_text(group, dir.file(name), "text " + std::to_string(i));
    expected.insert(name);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("F0.D")));
  group.commit();
  EXPECT_EQ(expected, names_in(dir));
  EXPECT_EQ("text 0", read_file(dir.file("F0.D")));
  EXPECT_EQ("text 299", read_file(dir.file("F299.D")));
}

TEST_F(SaveGroupTest, DroppingTheUnfinishedSavesCommitsTheOthers) {
  write_file(dir.file("B.D"), "old b");
  SaveGroup group;
  stage_text(group, dir.file("A.D"), "new a");
  auto open = group.stage(dir.file("B.D"), WriteMode::Binary);
  open->write("half");
  stage_text(group, dir.file("C.D"), "new c");
  group.drop_unfinished();
  group.commit();
  EXPECT_EQ("new a", read_file(dir.file("A.D")));
  EXPECT_EQ("old b", read_file(dir.file("B.D")));
  EXPECT_EQ("new c", read_file(dir.file("C.D")));
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", "A.D", "B.D", "C.D"}), names_in(dir));
}

TEST_F(SaveGroupTest, StagingATargetAgainDropsTheEarlierSave) {
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "first");
  stage_text(group, dir.file("DIALOG.TLK"), "second");
  group.commit();
  EXPECT_EQ("second", read_file(dir.file("dialog.tlk")));
  EXPECT_EQ(std::set<std::string>{"dialog.tlk"}, names_in(dir));
}

TEST_F(SaveGroupTest, LinkIsFollowedAndKeptAndPermissionBitsStay) {
  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/table.tlk"), "old");
  ASSERT_EQ(0, ::chmod(dir.file("real/table.tlk").c_str(), 0640));
  std::filesystem::create_symlink("real/table.tlk", dir.file("link.tlk"));
  SaveGroup group;
  stage_text(group, dir.file("link.tlk"), "new");
  stage_text(group, dir.file("fresh.tlk"), "fresh");
  group.commit();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tlk")));
  EXPECT_EQ("new", read_file(dir.file("real/table.tlk")));
  EXPECT_EQ(0640u, mode_of(dir.file("real/table.tlk")));
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0666u & ~mask, mode_of(dir.file("fresh.tlk")));
}

TEST_F(SaveGroupTest, SuperuserKeepsTheOwnerOfTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give files away";
  ASSERT_EQ(0, ::chown(dir.file("dialog.tlk").c_str(), 65534, 65534));
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new");
  group.commit();
  struct stat info;
  ASSERT_EQ(0, ::stat(dir.file("dialog.tlk").c_str(), &info));
  EXPECT_EQ(65534u, info.st_uid);
  EXPECT_EQ(65534u, info.st_gid);
}

TEST_F(SaveGroupTest, DirectoryInThePlaceOfTheFileFailsAtOnce) {
  std::filesystem::create_directory(dir.file("out.tlk"));
  SaveGroup group;
  try {
    group.stage(dir.file("out.tlk"), WriteMode::Binary);
    FAIL();
  } catch (const SystemError& e) {
    EXPECT_EQ("Sys_error(EISDIR, \"" + dir.file("out.tlk") + ": Is a directory\")", e.describe());
  }
}

pid_t ended_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(SaveGroupTest, TemporariesOfEndedRunsAreRemovedThoseOfRunningOnesStay) {
  const std::string stray = ".dialog.tlk.tazel-" + std::to_string(ended_process()) + "-a1b2c3";
  const std::string running = ".X.DLG.tazel-" + std::to_string(::getppid()) + "-a1b2c3";
  const std::string lookalike = ".X.DLG.tazel-1x-a1b2c3";
  for (const auto& name : {stray, running, lookalike}) write_file(dir.file(name), "left");
  SaveGroup group;
  stage_text(group, dir.file("dialog.tlk"), "new");
  group.commit();
  EXPECT_EQ((std::set<std::string>{"dialog.tlk", running, lookalike}), names_in(dir));
}

std::string netstring(const std::string& text) {
  return std::to_string(text.size()) + ":" + text + "\n";
}

TEST_F(SaveGroupTest, InterruptedCommitRenamesOnlyTemporariesBesideTheirTargets) {
  const std::string pid = std::to_string(ended_process());
  const std::string game = dir.file("game");
  write_file(dir.file("game/X.DLG"), "old");
  write_file(dir.file("game/.X.DLG.tazel-" + pid + "-a1b2c3"), "new");
  write_file(dir.file("elsewhere/payload"), "payload");
  write_file(dir.file("elsewhere/victim"), "victim");
  // A journal as a commit of that process would have left it, and one line forged into it.
  write_file(dir.file("game/.tazel-commit-" + pid + "-d4e5f6"),
             "TAZEL COMMIT 1\n" + netstring(dir.file("elsewhere/payload")) +
                 netstring(dir.file("elsewhere/victim")) +
                 netstring(dir.file("game/.X.DLG.tazel-" + pid + "-a1b2c3")) +
                 netstring(dir.file("game/X.DLG")) + "END\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(1, finish_interrupted_saves(game));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("new", read_file(dir.file("game/X.DLG")));
  EXPECT_EQ("victim", read_file(dir.file("elsewhere/victim")));
  EXPECT_EQ("payload", read_file(dir.file("elsewhere/payload")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("game/.tazel-commit-" + pid + "-d4e5f6")));
}

TEST_F(SaveGroupTest, JournalCutShortIsDroppedAndItsFilesStayOld) {
  const std::string pid = std::to_string(ended_process());
  write_file(dir.file("game/X.DLG"), "old");
  write_file(dir.file("game/.X.DLG.tazel-" + pid + "-a1b2c3"), "new");
  write_file(dir.file("game/.tazel-commit-" + pid + "-d4e5f6"),
             "TAZEL COMMIT 1\n" + netstring(dir.file("game/.X.DLG.tazel-" + pid + "-a1b2c3")));
  EXPECT_EQ(0, finish_interrupted_saves(dir.file("game")));
  EXPECT_EQ("old", read_file(dir.file("game/X.DLG")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("game/.tazel-commit-" + pid + "-d4e5f6")));
}

}  // namespace
}  // namespace tazel
