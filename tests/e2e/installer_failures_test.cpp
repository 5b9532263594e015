// Installer runs that meet a failure stop instead of overwriting: a backup folder that is
// missing or cannot be made, a file already gone when it is put back, permission bits that
// must come back with the bytes, string tables that must be saved with the files that name
// their strings, and a table too big to be loaded again.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  if (testing_windows_program()) GTEST_SKIP() << "Windows files have no permission bits";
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
  write_file(dir.file("new.d"),
             "BEGIN NEW IF ~~ THEN BEGIN s SAY ~Brand new~ IF ~~ THEN EXIT END\n");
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
  EXPECT_TRUE(contains(r.out,
                       "ERROR: [dialog.tlk] would have size 1153436512: TOO BIG FOR TAZEL "
                       "(max 1073741824), so it is not saved\n"))
      << r.out;
  EXPECT_EQ("", tree_differences(before, game_state()));
}

// A reinstall whose old installation cannot be removed fails, and writes nothing: a log
// that cannot be written before the removal, a file that cannot be put back, a later
// component whose script no longer parses.
TEST_F(FailuresTest, ReinstallThatCannotRemoveTheOldInstallationFails) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  script("mymod/backup", "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override/old.itm~\n");
  write_file(dir.file("later/later.tp2"),
             "BACKUP ~later/backup~ AUTHOR ~me~\nBEGIN ~L~\nCOPY ~mymod/new.itm~ ~override~\n");
  struct Case {
    std::string name;
    FaultPlan faults;
    bool later_mod;
    std::string message;
  };
  FaultPlan log_rename;
  log_rename.fail = "rename";
  log_rename.fail_at = 1;
  FaultPlan put_back_rename = log_rename;
  put_back_rename.path = "override/";
  const std::vector<Case> cases = {
      {"log", log_rename, false, "ERROR: Sys_error(EIO, \"Tazel.log: Input/output error\")\n"},
      {"put back", put_back_rename, false, "ERROR: Failure(\"uninstallation error\")\n"},
      {"later script", {}, true, "ERROR: Failure(\"uninstallation error\")\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path() / "mymod/backup");
    std::filesystem::remove_all(dir.path() / "later/backup");
    std::filesystem::remove(dir.file("Tazel.log"));
    write_file(dir.file("override/old.itm"), "old item");
    std::filesystem::remove(dir.file("override/new.itm"));
    run({"mymod/mymod.tp2", "--yes"});
    if (c.later_mod) {
      run({"later/later.tp2", "--yes"});
      write_file(dir.file("later/later.tp2"), "BEGIN");
    }
    const auto before = game_state();
    const std::string log = file("Tazel.log");
    RunOptions options = with_faults(in_dir(dir), c.faults);
    options.input = "r\n";
    RunResult r = run_tazel({"mymod/mymod.tp2"}, options);
    EXPECT_TRUE(contains(r.out, c.message)) << c.name << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "Installing [A]")) << c.name << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "WARNING: unable to uninstall")) << c.name;
    EXPECT_EQ(1, r.status) << c.name;
    EXPECT_EQ("", tree_differences(before, game_state())) << c.name;
    EXPECT_EQ(log, file("Tazel.log")) << c.name;
    write_file(dir.file("later/later.tp2"),
               "BACKUP ~later/backup~ AUTHOR ~me~\nBEGIN ~L~\n"
               "COPY ~mymod/new.itm~ ~override~\n");
  }
}

// Without their uninstall lists (gone with the backup folder), the components cannot be
// removed: each stays installed and in the log, and the run says it failed.
TEST_F(FailuresTest, ComponentsWhoseListsAreGoneStayInstalled) {
  script("mymod/backup",
         "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override/a.itm~\n"
         "BEGIN ~B~\nCOPY ~mymod/new.itm~ ~override/b.itm~\n"
         "BEGIN ~C~\nCOPY ~mymod/new.itm~ ~override/c.itm~\n");
  run({"mymod/mymod.tp2", "--yes"});
  std::filesystem::remove_all(dir.path() / "mymod/backup");
  const auto installed = game_state();
  const std::string log = file("Tazel.log");
  RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "Error Uninstalling [mymod/mymod.tp2] component 2:\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "SUCCESSFULLY REMOVED")) << r.out;
  EXPECT_EQ(log, file("Tazel.log"));
  EXPECT_EQ("", tree_differences(installed, game_state()));
}

// The disk fills up at any write of an install: putting the component back takes no new
// space, and the run says what went wrong. Once the disk has room again, the next run puts
// back the strings too, unless the install was complete before the disk filled up.
TEST_F(FailuresTest, DiskFullAtAnyWriteLeavesTheGameAsItWas) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  script("mymod/backup",
         "BEGIN ~A~\nCOPY ~mymod/new.itm~ ~override/old.itm~\n"
         "COPY_EXISTING ~SW1H01.ITM~ ~override~ SAY 8 ~A new name~\n"
         "COPY ~mymod/new.itm~ ~override~\n"
         "STRING_SET ~Hello~ ~Changed~\n");
  const auto before = game_state({"dialog.tlk"});
  const std::string table = file("dialog.tlk");
  FaultPlan counting;
  counting.counts_file = dir.file("mymod/counts");
  run_tazel({"mymod/mymod.tp2", "--yes"}, with_faults(in_dir(dir), counting));
  const int writes = read_fault_counts(counting.counts_file)["write"];
  ASSERT_LT(5, writes);
  for (int n = 1; n <= writes; ++n) {
    run({"mymod/mymod.tp2", "--uninstall"});
    write_file(dir.file("dialog.tlk"), table);
    FaultPlan full;
    full.fail = "write";
    full.fail_at = n;
    full.fail_times = "all";
    full.error = "ENOSPC";
    RunResult r = run_tazel({"mymod/mymod.tp2", "--yes"}, with_faults(in_dir(dir), full));
    EXPECT_TRUE(contains(r.out, "No space left on device")) << n << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "problem parsing TP file")) << n << "\n" << r.out;
    // The install is whole and logged when only the last writes failed.
    if (!contains(file("Tazel.log"), "\n~mymod/mymod.tp2~ #0 #0")) {
      EXPECT_EQ("", tree_differences(before, game_state({"dialog.tlk"}))) << n << r.out;
    }
    run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_EQ("", tree_differences(before, game_state({"dialog.tlk"}))) << n;
    EXPECT_EQ(installed_log_text(""), file("Tazel.log")) << n;
    EXPECT_TRUE(contains(file("dialog.tlk"), "Hello")) << n;
    EXPECT_FALSE(contains(file("dialog.tlk"), "Changed")) << n;
  }
}

// A component whose new string would make the table too big to load again fails, and is
// put back.
TEST_F(FailuresTest, ComponentWhoseStringsMakeTheTableTooBigFails) {
  write_file(dir.file("dialog.tlk"), table_that_saves_too_big());
  script("mymod/backup", "BEGIN ~A~\nCOPY_EXISTING ~SW1H01.ITM~ ~override~ SAY 8 ~A new name~\n");
  const auto before = game_state();
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "TOO BIG FOR TAZEL (max 1073741824), so it is not saved\n"));
  EXPECT_TRUE(contains(r.out, "\nERROR Installing [A], rolling back to previous state\n"));
  EXPECT_FALSE(contains(r.out, "SUCCESSFULLY INSTALLED")) << r.out;
  EXPECT_EQ("", tree_differences(before, game_state()));
}

}  // namespace
}  // namespace tazel::testing
