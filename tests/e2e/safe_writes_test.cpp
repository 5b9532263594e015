// Saves end to end: names from data that cannot become file names, whole saves when writes
// fail or the program is killed (through the fault shim), the dialogues of a compile put in
// place with their string table, the lock of the game folder, and saves in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

using namespace std::string_literals;

// Runs the program on throwaway game folders and looks at what is left on disk when a save is
// refused, fails, is killed or is locked out. The CompileSave tests first complete one run in a
// reference folder, which gives the wanted new contents, then repeat the run in a second folder
// with one fault at a time. A counting run tells how many operations there are, so each of them
// can be hit in turn. The remaining tests cover names, the big table, the lock and a folder that
// takes no new file, each with a game of its own.
constexpr std::uint16_t k_itm = 1005;
constexpr std::uint16_t k_dlg = 1011;
// Left out of file listings and of the fault counts, since a run leaves this file behind and its
// operations are not part of a save.
constexpr const char* k_lock = "tazel.lock";

// Every file below `dir` by its relative path, the lock file left out.
std::set<std::string> files_under(const TempDir& dir) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    // Relative paths let two temporary folders be compared with each other. Only paths are
    // collected; contents are compared through snapshot.
    std::string relative = std::filesystem::relative(entry.path(), dir.path()).string();
    if (!entry.is_directory() && relative != k_lock) files.insert(relative);
  }
  return files;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string one_state(const std::string& name, const std::string& text) {
  // The name goes between the tildes unchanged, so it may hold slashes, control bytes or even a
  // NUL.
  return "BEGIN ~" + name + "~ IF ~~ THEN BEGIN s SAY ~" + text + "~ IF ~~ THEN EXIT END\n";
}

TEST(SafeNames, DialogueNamesThatAreNoFileNamesWriteNothing) {
  // Each name stands beside the form the error shows: letters in capitals and unprintable bytes as
  // \xNN. The s suffix keeps the NUL inside its string, and "A\x01" is joined to "B" at run time
  // because \x01B would be read as a single escape.
  const std::pair<std::string, std::string> names[] = {
      {"../../../evil", "../../../EVIL"},
      {"sub/X", "SUB/X"},
      {"Z\\..\\X", "Z\\..\\X"},
      {"C:X", "C:X"},
      {"AB\0CD"s, "AB\\x00CD"},
      {"A\x01"s + "B", "A\\x01B"},
      {"\xFF", "\\xFF"},
      {".", "."},
      {"..", ".."},
  };
  for (const auto& [name, shown] : names) {
    TempDir dir;
    game_with({{"Old", ""}}).write_to(dir.path().string());
    // out/sub exists, so that sub/X is refused for its name and not for a missing folder.
    std::filesystem::create_directories(dir.path() / "out" / "sub");
    // The good dialogue comes first in the same source; the unchanged listing below shows that one
    // bad name keeps it from being saved too.
    write_file(dir.file("a.d"), one_state("GOOD", "Hi") + one_state(name, "Hi"));
    const std::set<std::string> before = files_under(dir);
    RunResult r = run_tazel({"a.d", "--out", "out", "--tlkout", "dialog.tlk"}, in_dir(dir));
    EXPECT_EQ(1, r.status) << shown;
    EXPECT_TRUE(contains(r.out, "ERROR: problem saving [out/" + shown +
                                    ".DLG]: Failure(\"resource name [" + shown +
                                    ".DLG] is not a plain file name\")\n"))
        << r.out;
    EXPECT_EQ(before, files_under(dir)) << shown;
  }
}

TEST(SafeNames, KeyNamesThatAreNoFileNamesAreSkipped) {
  TempDir dir;
  TestGame game;
  const std::string names[] = {"../EVIL",
                               "Z\\..\\..\\",
                               "A/B",
                               "C:X",
                               "\x01"
                               "AB",
                               "\xFF",
                               ".",
                               ".."};
  game.resources.push_back({"GOOD", k_itm, "good", 0});
  for (const auto& name : names) game.resources.push_back({name, k_itm, "evil", 0});
  game.write_to(dir.path().string());
  std::filesystem::create_directory(dir.file("out"));
  RunResult r = run_tazel({"--out", "out", "--biff-get", ".*"}, in_dir(dir));
  // The refused names were not written.
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "[out/GOOD.ITM] 4 bytes, created from [./data\\Default.bif]\n"));
  for (const std::string shown :
       {"../EVIL", "Z\\..\\..\\", "A/B", "C:X", "\\x01AB", "\\xFF", ".", ".."}) {
    EXPECT_TRUE(contains(r.out, "[" + shown + ".ITM] Failure(\"resource name [" + shown +
                                    ".ITM] is not a plain file name\")\n"))
        << shown;
  }
  EXPECT_EQ((std::set<std::string>{"chitin.key", "data/Default.bif", "dialog.tlk", "out/GOOD.ITM"}),
            files_under(dir));
}

// A game with a table and two dialogues in override, and a D file that changes both and
// adds strings; compiled with --tlkout into the game's own table.
class CompileSave : public ::testing::Test {
 protected:
  void SetUp() override {
    write_fixture(dir);
    write_fixture(reference);
    // Only the reference folder is compiled into; dir keeps the old files for the test itself to
    // run on.
    RunResult r = run_tazel(args(), in_dir(reference));
    ASSERT_EQ(0, r.status) << r.out;
    old_files = snapshot(dir);
    new_files = snapshot(reference);
    // If a file were the same before and after, old and new could not be told apart and the later
    // checks would prove nothing for it.
    for (const auto& file : k_files) ASSERT_NE(old_files[file], new_files[file]) << file;
  }

  static void write_fixture(const TempDir& at) {
    // Also called between rounds to bring the game files in dir back to their old contents; it
    // overwrites files but removes none.
    game_with({{"Old", ""}}).write_to(at.path().string());
    TestDlg plain;
    plain.states.push_back({0, 0, 1, -1});
    plain.transitions.push_back({8});
    write_file(at.file("override/A.DLG"), make_dlg(plain));
    write_file(at.file("override/B.DLG"), make_dlg(plain));
    write_file(at.file("a.d"), one_state("A", "New for A") + one_state("B", "New for B"));
  }
  static std::vector<std::string> args() {
    return {"a.d", "--out", "override", "--tlkout", "dialog.tlk"};
  }
  static std::map<std::string, std::string> snapshot(const TempDir& at) {
    std::map<std::string, std::string> files;
    for (const auto& file : k_files) files[file] = read_file(at.file(file));
    return files;
  }
  // Each file is whole, old or new; no dialogue is new while the table is old.
  void expect_consistent(const std::string& context) {
    auto now = snapshot(dir);
    for (const auto& file : k_files)
      EXPECT_TRUE(now[file] == old_files[file] || now[file] == new_files[file])
          << file << " " << context;
    // The reverse mix is allowed: the new table still holds string 0, which the old dialogues use,
    // while a new dialogue beside the old table would name a string that is not there.
    bool table_new = now["dialog.tlk"] == new_files["dialog.tlk"];
    for (const auto& file : {"override/A.DLG", "override/B.DLG"})
      EXPECT_TRUE(table_new || now[file] == old_files[file]) << file << " " << context;
  }
  bool all_old() { return snapshot(dir) == old_files; }
  bool all_new() { return snapshot(dir) == new_files; }
  // The reference listing comes from a completed run, so any temporary file in dir makes the two
  // differ.
  bool no_leftovers() { return files_under(dir) == files_under(reference); }

  // The lock file's descriptor matters to no save.
  static FaultPlan plan_for_game_files() {
    FaultPlan plan;
    plan.skip = k_lock;
    return plan;
  }

  // How many of each operation a whole run does.
  std::map<std::string, int> counts_of_a_run() {
    // Counted in a third folder, so dir still has its old files when the first fault strikes.
    TempDir counting;
    write_fixture(counting);
    FaultPlan plan = plan_for_game_files();
    plan.counts_file = counting.file("counts");
    run_tazel(args(), with_faults(in_dir(counting), plan));
    return read_fault_counts(plan.counts_file);
  }

  static inline const std::vector<std::string> k_files = {"dialog.tlk", "override/A.DLG",
                                                          "override/B.DLG"};
  TempDir dir;
  TempDir reference;
  std::map<std::string, std::string> old_files;
  std::map<std::string, std::string> new_files;
};

TEST_F(CompileSave, EveryFailingOperationLeavesTheOldFilesOrAllNewOnes) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  const auto counts = counts_of_a_run();
  ASSERT_GE(counts.at("rename"), 3);
  for (const std::string op : {"write", "fsync", "close", "rename"}) {
    for (int n = 1; n <= counts.at(op); ++n) {
      const std::string context = op + " " + std::to_string(n);
      FaultPlan plan = plan_for_game_files();
      plan.fail = op;
      plan.fail_at = n;
      plan.error = n % 2 == 0 ? "ENOSPC" : "EIO";
      RunResult r = run_tazel(args(), with_faults(in_dir(dir), plan));
      EXPECT_EQ(1, r.status) << context;
      EXPECT_TRUE(contains(r.out, n % 2 == 0 ? "ENOSPC" : "EIO")) << context << r.out;
      // Only a failed sync of a folder (its fsync or close) comes after the files are in place.
      EXPECT_TRUE(all_old() || ((op == "fsync" || op == "close") && all_new())) << context;
      EXPECT_TRUE(no_leftovers()) << context;
      write_fixture(dir);
    }
  }
}

TEST_F(CompileSave, KilledRunIsCompletedOrUndoneByTheNextRun) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  const auto counts = counts_of_a_run();
  for (const std::string op : {"write", "rename"}) {
    for (int n = 1; n <= counts.at(op); ++n) {
      const std::string context = op + " " + std::to_string(n);
      FaultPlan plan = plan_for_game_files();
      plan.kill_after = op;
      plan.kill_at = n;
      RunResult killed = run_tazel(args(), with_faults(in_dir(dir), plan));
      EXPECT_EQ(128 + SIGKILL, killed.status) << context;
      expect_consistent(context);
      // A run that locks the game finishes an interrupted commit.
      RunResult next = run_tazel({"--tlkout", "dialog.tlk"}, in_dir(dir));
      EXPECT_EQ(0, next.status) << context << next.out;
      EXPECT_TRUE(all_old() || all_new()) << context;
      // A run that writes the same files removes what the killed run left.
      if (all_old()) {
        ASSERT_EQ(0, run_tazel(args(), in_dir(dir)).status);
      }
      EXPECT_TRUE(all_new()) << context;
      EXPECT_TRUE(no_leftovers()) << context;
      write_fixture(dir);
    }
  }
}

// A game folder copied after a run was killed among the renames of its commit carries the
// journal and the temporaries of that commit: the copy finishes its own saves, and the
// folder it was copied from stays as the kill left it until a run there finishes it.
TEST_F(CompileSave, ACopyOfAFolderFinishesItsOwnInterruptedSavesOnly) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  FaultPlan plan = plan_for_game_files();
  plan.kill_after = "rename";
  plan.kill_at = 1;
  ASSERT_EQ(128 + SIGKILL, run_tazel(args(), with_faults(in_dir(dir), plan)).status);
  ASSERT_FALSE(all_old());
  ASSERT_FALSE(all_new());
  TempDir copy;
  std::filesystem::copy(dir.path(), copy.path(), std::filesystem::copy_options::recursive);
  const auto left_by_the_kill = tree_snapshot(dir.path().string());
  RunResult r = run_tazel({"--tlkout", "dialog.tlk"}, in_dir(copy));
  EXPECT_EQ(0, r.status) << r.out;
  for (const auto& file : k_files)
    EXPECT_EQ(new_files[file], read_file(copy.file(file))) << file;
  EXPECT_EQ("", tree_differences(left_by_the_kill, tree_snapshot(dir.path().string())));
  ASSERT_EQ(0, run_tazel({"--tlkout", "dialog.tlk"}, in_dir(dir)).status);
  EXPECT_TRUE(all_new());
  EXPECT_TRUE(no_leftovers());
}

// Ctrl-C or SIGTERM at any write or rename: the run's temporaries are gone at once, the
// files are all old or all new (the renames of the commit are not interrupted), the run
// says how to go on and ends by its signal.
TEST_F(CompileSave, InterruptedRunRemovesItsTemporariesAndSaysHowToGoOn) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  const auto counts = counts_of_a_run();
  for (const std::string op : {"write", "fsync", "rename"}) {
    for (int n = 1; n <= counts.at(op); ++n) {
      const bool ctrl_c = n % 2 == 1;
      const std::string context = op + " " + std::to_string(n) + (ctrl_c ? " INT" : " TERM");
      FaultPlan plan = plan_for_game_files();
      plan.kill_after = op;
      plan.kill_at = n;
      plan.kill_signal = ctrl_c ? "INT" : "TERM";
      RunResult r = run_tazel(args(), with_faults(in_dir(dir), plan));
      EXPECT_EQ(128 + (ctrl_c ? SIGINT : SIGTERM), r.status) << context;
      EXPECT_TRUE(contains(r.err, "interrupted: run the same command again to put the game back\n"))
          << context << r.err;
      EXPECT_TRUE(all_old() || all_new()) << context;
      EXPECT_TRUE(no_leftovers()) << context;
      ASSERT_EQ(0, run_tazel(args(), in_dir(dir)).status) << context;
      EXPECT_TRUE(all_new()) << context;
      write_fixture(dir);
    }
  }
}

TEST(SaveTable, KilledSaveOfABigTableLeavesTheOldOrTheNew) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  TempDir dir;
  std::vector<TestString> strings(4096, TestString{std::string(4000, 'x'), ""});
  TestGame game = game_with(strings);
  game.write_to(dir.path().string());
  const std::string old_table = read_file(dir.file("dialog.tlk"));
  ASSERT_GT(old_table.size(), 16000000u);
  const std::vector<std::string> args = {"--strapp", "Added", "--tlkout", "dialog.tlk"};
  FaultPlan counting;
  TempDir copy;
  game.write_to(copy.path().string());
  counting.counts_file = copy.file("counts");
  counting.path = "dialog.tlk";
  ASSERT_EQ(0, run_tazel(args, with_faults(in_dir(copy), counting)).status);
  const std::string new_table = read_file(copy.file("dialog.tlk"));
  const int writes = read_fault_counts(counting.counts_file).at("write");
  for (int n : {1, writes / 2, writes}) {
    FaultPlan plan;
    plan.kill_after = "write";
    plan.kill_at = n;
    plan.path = "dialog.tlk";
    RunResult r = run_tazel(args, with_faults(in_dir(dir), plan));
    EXPECT_EQ(128 + SIGKILL, r.status) << n;
    EXPECT_TRUE(read_file(dir.file("dialog.tlk")) == old_table) << n;
  }
  FaultPlan after_rename;
  after_rename.kill_after = "rename";
  after_rename.kill_at = 1;
  run_tazel(args, with_faults(in_dir(dir), after_rename));
  EXPECT_TRUE(read_file(dir.file("dialog.tlk")) == new_table);
}

// Takes the lock of `dir` as a running program would, on a descriptor of its own: with
// flock as the Linux build does, and with a record lock, through which Wine shows the locks
// of LockFileEx to the system and sees those of other processes.
class LockHolder {
 public:
  explicit LockHolder(const TempDir& dir)
      : fd_(::open(dir.file(k_lock).c_str(), O_RDWR | O_CREAT, 0666)) {
    EXPECT_EQ(0, ::flock(fd_, LOCK_EX | LOCK_NB));
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    EXPECT_EQ(0, ::fcntl(fd_, F_SETLK, &record));
  }
  ~LockHolder() { ::close(fd_); }

 private:
  int fd_;
};

TEST(GameLock, RunsThatWriteTheGameRefuseToRunBesideAnother) {
  TempDir dir;
  TestGame game = game_with({{"Old", ""}});
  game.write_to(dir.path().string());
  write_file(dir.file("a.d"), one_state("A", "Hi"));
  const std::string refused = final_error(
      "Failure(\"another run of Tazel is changing the game in [.]: wait for it to end and try "
      "again\")");
  {
    LockHolder other(dir);
    // Refused before anything is read: what another run saves meanwhile is not lost.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"a.d"},
             {"--tlkout", "x.tlk"},
             {"--biff-get", "X.ITM"},
             {"--nogame", "--tlkin", "dialog.tlk", "--tlkout", "dialog.tlk", "--strapp", "x"}}) {
      RunResult r = run_tazel(args, in_dir(dir));
      EXPECT_EQ(1, r.status) << args[0];
      EXPECT_EQ(version_line() + refused, r.out) << args[0];
    }
    // Reading the game needs no lock.
    EXPECT_EQ(0, run_tazel({"--string", "0"}, in_dir(dir)).status);
  }
  // The lock file a run left behind does not keep the next one out.
  ASSERT_TRUE(std::filesystem::exists(dir.file(k_lock)));
  RunResult r = run_tazel({"a.d", "--tlkout", "dialog.tlk"}, in_dir(dir));
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir.file("A.DLG")));
}

TEST(SaveInPlace, FileIsWrittenInPlaceWhenItsFolderTakesNoNewFile) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine lets every folder take new files";
  TempDir dir;
  TempDir reference;
  TestGame game = game_with({{"Old", ""}});
  game.write_to(dir.path().string());
  game.write_to(reference.path().string());
  const std::vector<std::string> args = {"--strapp", "Added", "--tlkout", "dialog.tlk"};
  ASSERT_EQ(0, run_tazel(args, in_dir(reference)).status);
  ::chmod(dir.file("dialog.tlk").c_str(), 0666);
  ::chmod(dir.path().c_str(), 0555);
  RunOptions options = in_dir(dir);
  options.unprivileged = true;  // the superuser could write the folder anyway
  RunResult r = run_tazel(args, options);
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(read_file(reference.file("dialog.tlk")), read_file(dir.file("dialog.tlk")));
  r = run_tazel({"--strapp", "Other", "--tlkout", "new.tlk"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, final_error("Sys_error(EACCES, \"new.tlk: Permission denied\")")));
}

// --backup keeps a copy of every file the run overwrites, as it was before the run: the
// dialogues compiled, the files an installer component writes and both string tables.
TEST(BackupFolder, KeepsEveryFileTheRunOverwrites) {
  TempDir dir;
  TestGame game = game_with({{"Old", ""}});
  game.with_female = true;
  game.female_strings = {{"Vieux", ""}};
  game.write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "bk");
  std::filesystem::create_directories(dir.path() / "mymod/backup");
  write_file(dir.file("X.DLG"), "old dialogue");
  write_file(dir.file("override/A.ITM"), "old item");
  write_file(dir.file("x.d"), one_state("X", "New text"));
  write_file(dir.file("mymod/mymod.tp2"),
             "BACKUP ~mymod/backup~ AUTHOR ~me~ BEGIN ~A~ "
             "COPY ~mymod/mymod.tp2~ ~override/A.ITM~ SAY 0 ~Another~\n");
  const std::string tables = read_file(dir.file("dialog.tlk"));
  const std::string female_tables = read_file(dir.file("dialogf.tlk"));
  RunResult r = run_tazel({"--backup", "bk", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk",
                           "--yes", "x.d", "mymod/mymod.tp2"},
                          in_dir(dir));
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [A]")) << r.out;
  EXPECT_EQ("old dialogue", read_file(dir.file("bk/X.DLG")));
  EXPECT_EQ("old item", read_file(dir.file("bk/A.ITM")));
  EXPECT_EQ("old item", read_file(dir.file("mymod/backup/0/A.ITM")));
  EXPECT_EQ(tables, read_file(dir.file("bk/dialog.tlk")));
  EXPECT_EQ(female_tables, read_file(dir.file("bk/dialogf.tlk")));
  EXPECT_NE(tables, read_file(dir.file("dialog.tlk")));
}

}  // namespace
}  // namespace tazel::testing

namespace tazel::testing {
namespace {

// The table is read in place from its file; written over in place after the first
// component, it still reads as the program last saved it, so the second component finds the
// game's own string instead of adding it again.
TEST(SaveInPlace, TableWrittenInPlaceStillReadsAsSaved) {
  TempDir dir;
  TestGame game = game_with({{"Old", ""}});
  game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0}};
  game.write_to(dir.path().string());
  for (const char* folder : {"override", "mymod", "mymod/backup"}) {
    std::filesystem::create_directories(dir.path() / folder);
    ::chmod((dir.path() / folder).c_str(), 0777);
  }
  write_file(dir.file("mymod/mymod.tp2"),
             "BACKUP ~mymod/backup~\nAUTHOR ~me~\n"
             "BEGIN ~One~\nCOPY_EXISTING ~SW1H01.ITM~ ~override~ SAY NAME1 ~Added~\n"
             "BEGIN ~Two~\nCOPY_EXISTING ~SW1H01.ITM~ ~override/TWO.ITM~ SAY NAME2 ~Old~\n");
  // The game folder takes no new file; the files the run writes there already exist.
  for (const char* file : {"dialog.tlk", "Tazel.log", k_lock}) {
    if (!std::filesystem::exists(dir.file(file))) write_file(dir.file(file), "");
    ::chmod(dir.file(file).c_str(), 0666);
  }
  ::chmod(dir.path().c_str(), 0555);
  RunOptions options = in_dir(dir);
  options.unprivileged = true;
  RunResult r = run_tazel({"mymod/mymod.tp2", "--yes", "--tlkout", "dialog.tlk"}, options);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(0, r.status) << r.out;
  const std::string table = read_file(dir.file("dialog.tlk"));
  EXPECT_EQ(2, static_cast<unsigned char>(table[10])) << "entries: Old and Added";
  EXPECT_EQ("\1\0\0\0"s, read_file(dir.file("override/SW1H01.ITM")).substr(0x8, 4));
  EXPECT_EQ("\0\0\0\0"s, read_file(dir.file("override/TWO.ITM")).substr(0xC, 4));
}

}  // namespace
}  // namespace tazel::testing
