// Installer runs that meet a failure stop instead of overwriting: a backup folder that is
// missing or cannot be made, a file already gone when it is put back, permission bits that
// must come back with the bytes, string tables that must be saved with the files that name
// their strings, and a table too big to be loaded again.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_itm = 1005;

class FailuresTest : public ::testing::Test {
 public:
  void SetUp() override {
    game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0}};
    game.write_to(dir.path().string());
    write_file(dir.file("override/old.itm"), "old item");
    write_file(dir.file("mymod/new.itm"), "new item");
  }

  void script(const std::string& backup, const std::string& body) {
    write_file(dir.file("mymod/mymod.tp2"), "BACKUP ~" + backup + "~ AUTHOR ~me~\n" + body);
  }

  RunResult run(std::vector<std::string> args, const std::string& input = "") {
    RunOptions options = in_dir(dir);
    options.input = input;
    return run_tazel(args, options);
  }

  std::map<std::string, std::string> game_state(std::set<std::string> skipped = {}) {
    skipped.insert({"mymod", "Tazel.log", "tazel.lock"});
    return tree_snapshot(dir.path().string(), skipped);
  }

  std::string file(const std::string& relative) { return read_file(dir.file(relative)); }

  TempDir dir;
  TestGame game = game_with({{"Hello", ""}});
};

TEST_F(FailuresTest, MissingBackupFolderIsMadeAndTheComponentUninstallsWhole) {
  script("mymod/state/backup",
         "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override/old.itm~\nCOPY ~mymod/new.itm~ ~override~\n");
  const auto before = game_state();
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(contains(r.out, "UNINSTALL later")) << r.out;
  EXPECT_EQ("override/old.itm\noverride/new.itm\n", file("mymod/state/backup/0/UNINSTALL.0"));
  run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_EQ("", tree_differences(before, game_state()));
}

TEST_F(FailuresTest, BackupFolderThatCannotBeMadeStopsTheComponentBeforeItWrites) {
  write_file(dir.file("mymod/in-the-way"), "a file where a folder should be");
  script("mymod/in-the-way/backup", "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override/old.itm~\n");
  const auto before = game_state();
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "ERROR: Sys_error(ENOTDIR, \"mymod/in-the-way: Not a directory\")\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "SUCCESSFULLY INSTALLED")) << r.out;
  EXPECT_EQ("", tree_differences(before, game_state()));
  EXPECT_EQ(installed_log_text(""), file("Tazel.log"));
}

// A file the component created that is gone already is as the game had it.
TEST_F(FailuresTest, CreatedFileAlreadyGoneIsNoError) {
  script("mymod/backup", "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override~\n");
  run({"mymod/mymod.tp2", "--yes"});
  std::filesystem::remove(dir.file("override/new.itm"));
  RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_FALSE(contains(r.out, "Unable to Unlink")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nUninstalled    1 files for [mymod/mymod.tp2] component 0.\n"))
      << r.out;
  EXPECT_EQ(installed_log_text(""), file("Tazel.log"));
}

TEST_F(FailuresTest, UninstallGivesBackThePermissionBits) {
  script("mymod/backup",
         "BEGIN ~A~\nCOPY ~override/old.itm~ ~override/old.itm~ WRITE_ASCII 0 ~new~\n");
  for (mode_t mode : {0444, 0640, 0755}) {
    ::chmod(dir.file("override/old.itm").c_str(), mode);
    const auto before = game_state();
    run({"mymod/mymod.tp2", "--yes"});
    EXPECT_EQ("new item", file("override/old.itm"));
    run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_EQ("", tree_differences(before, game_state())) << mode;
    struct stat info;
    ASSERT_EQ(0, ::stat(dir.file("override/old.itm").c_str(), &info));
    EXPECT_EQ(mode, info.st_mode & 07777);
  }
}

TEST_F(FailuresTest, ScriptRunSavesTheStringsItAdds) {
  script("mymod/backup", "BEGIN ~A~\nCOPY_EXISTING ~SW1H01.ITM~ ~override~ SAY 8 ~A new name~\n");
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  RunResult shown = run({"--string", "1"});
  EXPECT_TRUE(contains(shown.out, "String #1 is ~A new name~\n")) << shown.out;
}

// The dialogues of a compile name strings that only a saved table holds: into the game they
// are refused without --tlkout, elsewhere they are written with a warning.
TEST_F(FailuresTest, CompileThatAddsStringsNeedsTlkoutToWriteIntoTheGame) {
  write_file(dir.file("new.d"), "BEGIN NEW IF ~~ THEN BEGIN s SAY ~Brand new~ IF ~~ THEN EXIT END\n");
  const auto before = game_state({"new.d"});
  const std::string table = file("dialog.tlk");
  for (const std::string out : {"override", "."}) {
    RunResult r = run({"new.d", "--out", out});
    EXPECT_EQ(1, r.status) << out;
    EXPECT_TRUE(contains(r.out, "ERROR: the dialogues compiled into [" + out +
                                    "] refer to 1 new strings that this run does not save, so "
                                    "nothing is written: give --tlkout"))
        << r.out;
    EXPECT_EQ("", tree_differences(before, game_state({"new.d"}))) << out;
  }
  TempDir elsewhere;
  RunResult r = run({"new.d", "--out", elsewhere.path().string()});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.err, "WARNING: the dialogues compiled into [" + elsewhere.path().string() +
                                  "] refer to 1 new strings that are not saved (no --tlkout)\n"))
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere.file("NEW.DLG")));
  EXPECT_EQ(table, file("dialog.tlk"));
  r = run({"new.d", "--out", "override", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("override/NEW.DLG")));
}

// A table of 110 entries that all show one text of 10 MB: a save writes the text for each,
// which would make a file larger than the loader takes.
std::string table_that_saves_too_big() {
  const std::uint32_t count = 110;
  const std::uint32_t text = 10 << 20;
  std::string bytes = "TLK V1  " + le16(0) + le32(count) + le32(18 + 26 * count);
  for (std::uint32_t i = 0; i < count; ++i)
    bytes += le16(1) + fixed("", 8) + le32(0) + le32(0) + le32(0) + le32(text);
  return bytes + std::string(text, 'x');
}

TEST_F(FailuresTest, TableTooBigToLoadAgainIsNotSaved) {
  write_file(dir.file("dialog.tlk"), table_that_saves_too_big());
  const auto before = game_state();
  RunResult r = run({"--strapp", "One more", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "ERROR: [dialog.tlk] would have size 1153436512: TOO BIG FOR TAZEL "
                              "(max 1073741824), so it is not saved\n"))
      << r.out;
  EXPECT_EQ("", tree_differences(before, game_state()));
}

}  // namespace
}  // namespace tazel::testing
