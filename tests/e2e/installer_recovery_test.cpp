// Recovery across components and mods: two mods whose components patch the same files,
// killed after every write and every rename of an uninstall of two components of one mod,
// of a removal that takes the other mod down for the time being, and of an install that
// another mod's install follows. After the next run and a full uninstall, the game folder
// is byte for byte what it was before the first install (Tazel.log, the lock and the mods'
// own folders aside).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_itm = 1005;

// Mod A: component 0 adds X.ITM and patches the game's OLD.ITM and SW1H01.ITM and a
// string; component 1 patches the file component 0 added and the same game files.
constexpr const char* k_mod_a =
    "BACKUP ~moda/backup~ AUTHOR ~a~\n"
    "BEGIN ~A zero~\n"
    "COPY ~moda/x.itm~ ~override/X.ITM~\n"
    "COPY_EXISTING ~OLD.ITM~ ~override~ WRITE_LONG 0 1\n"
    "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0x10 1\n"
    "STRING_SET ~Hello~ ~Hello from A~\n"
    "BEGIN ~A one~\n"
    "COPY_EXISTING ~X.ITM~ ~override~ WRITE_LONG 4 2\n"
    "COPY_EXISTING ~OLD.ITM~ ~override~ WRITE_LONG 4 2\n"
    "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0x14 2\n";

// Mod B: one component that patches the game files again and adds a file of its own.
constexpr const char* k_mod_b =
    "BACKUP ~modb/backup~ AUTHOR ~b~\n"
    "BEGIN ~B zero~\n"
    "COPY_EXISTING ~OLD.ITM~ ~override~ WRITE_LONG 8 3\n"
    "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0x18 3\n"
    "COPY ~modb/y.itm~ ~override/Y.ITM~\n"
    "STRING_SET ~Zero~ ~Zero from B~\n";

#if defined(__SANITIZE_ADDRESS__)
// Every other point in the sanitizer build, which runs each trial several times slower.
constexpr int k_point_step = 2;
#else
constexpr int k_point_step = 1;
#endif

class RecoveryTest : public ::testing::Test {
 public:
  // A fresh game with both mods in `dir`; its state is what every trial must come back to.
  void write_game(const TempDir& dir) {
    TestGame game = game_with({{"Zero", ""}, {"Hello", ""}});
    game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0}};
    game.write_to(dir.path().string());
    write_file(dir.file("override/OLD.ITM"), std::string(32, 'o'));
    write_file(dir.file("moda/x.itm"), std::string(32, 'x'));
    write_file(dir.file("modb/y.itm"), "y");
    write_file(dir.file("moda/moda.tp2"), k_mod_a);
    write_file(dir.file("modb/modb.tp2"), k_mod_b);
    std::filesystem::create_directories(dir.path() / "moda/backup");
    std::filesystem::create_directories(dir.path() / "modb/backup");
    original_ = state_of(dir);
  }

  std::map<std::string, std::string> state_of(const TempDir& dir) {
    return tree_snapshot(dir.path().string(), {"moda", "modb", "Tazel.log", "tazel.lock"});
  }

  RunResult run(const TempDir& dir, const std::string& mod, const std::string& answers,
                const FaultPlan* plan = nullptr) {
    RunOptions options = in_dir(dir);
    if (plan != nullptr) options = with_faults(options, *plan);
    return run_tazel({mod + "/" + mod + ".tp2", answers}, options);
  }

  // A first: its removal takes B down for the time being, when B is installed.
  void uninstall_everything(const TempDir& dir) {
    run(dir, "moda", "--uninstall");
    run(dir, "modb", "--uninstall");
  }

  // The game as it was, and a log that names nothing as installed or unfinished.
  void expect_as_before(const TempDir& dir, const std::string& when) {
    EXPECT_EQ("", tree_differences(original_, state_of(dir))) << when;
    const std::string log = read_file(dir.file("Tazel.log"));
    for (const char* line : {"\n~", "// Installing", "// Uninstalling", "// Temporarily"})
      EXPECT_FALSE(contains(log, line)) << when << "\n" << log;
  }

  // What a trial does before the run that is killed.
  using Steps = void (RecoveryTest::*)(const TempDir&);
  void nothing(const TempDir&) {}
  void install_a(const TempDir& dir) { run(dir, "moda", "--yes"); }
  void install_a_then_b(const TempDir& dir) {
    install_a(dir);
    run(dir, "modb", "--yes");
  }

  // How many of `operation` the run `mod answers` does after `before`.
  int count_of(Steps before, const std::string& mod, const std::string& answers,
               const std::string& operation) {
    TempDir dir;
    write_game(dir);
    (this->*before)(dir);
    FaultPlan plan;
    plan.counts_file = dir.file("counts");
    run(dir, mod, answers, &plan);
    return read_fault_counts(dir.file("counts"))[operation];
  }

  // After `before`, the run `mod answers` is killed after the n-th `operation`, for every n
  // (every k_point_step-th in the sanitizer build, and the last); `after` runs next, then a
  // full uninstall, and the game must be as it was.
  void kill_everywhere(Steps before, const std::string& mod, const std::string& answers,
                       const std::string& operation,
                       const std::vector<std::pair<std::string, std::string>>& after) {
    const int total = count_of(before, mod, answers, operation);
    ASSERT_LT(5, total) << operation;
    for (int n = 1; n <= total; ++n) {
      if (n % k_point_step != 0 && n != total) continue;
      TempDir dir;
      write_game(dir);
      (this->*before)(dir);
      FaultPlan plan;
      plan.kill_after = operation;
      plan.kill_at = n;
      run(dir, mod, answers, &plan);
      for (const auto& [next_mod, next_answers] : after) run(dir, next_mod, next_answers);
      uninstall_everything(dir);
      expect_as_before(dir, operation + " " + std::to_string(n));
    }
  }

  std::map<std::string, std::string> original_;
};

TEST_F(RecoveryTest, BothModsInstallAndUninstallWhole) {
  TempDir dir;
  write_game(dir);
  install_a_then_b(dir);
  EXPECT_EQ(
      installed_log_text("~moda/moda.tp2~ #0 #0\n~moda/moda.tp2~ #0 #1\n~modb/modb.tp2~ #0 #0\n"),
      read_file(dir.file("Tazel.log")));
  EXPECT_NE("", tree_differences(original_, state_of(dir)));
  uninstall_everything(dir);
  expect_as_before(dir, "uninstalled");
}

// Both components of A out at once: whatever point the run stopped at, the next one puts
// back the newest first.
TEST_F(RecoveryTest, UninstallOfTwoComponentsKilledAfterAnyWrite) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::install_a, "moda", "--uninstall", "write",
                  {{"moda", "--uninstall"}});
}

TEST_F(RecoveryTest, UninstallOfTwoComponentsKilledAfterAnyRename) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::install_a, "moda", "--uninstall", "rename",
                  {{"moda", "--uninstall"}});
}

// Removing A takes B down for the time being and puts it back at the end: a run stopped
// on the way leaves B marked, and the next run puts it back.
TEST_F(RecoveryTest, RemovalAcrossTwoModsKilledAfterAnyWrite) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::install_a_then_b, "moda", "--uninstall", "write",
                  {{"moda", "--uninstall"}});
}

TEST_F(RecoveryTest, RemovalAcrossTwoModsKilledAfterAnyRename) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::install_a_then_b, "moda", "--uninstall", "rename",
                  {{"moda", "--uninstall"}});
}

// A stopped in the middle of its install; then B is installed: B's run puts A's files back
// first, so that B never takes a half-patched file for the game's own.
TEST_F(RecoveryTest, InstallKilledAfterAnyWriteThenAnotherModInstalls) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::nothing, "moda", "--yes", "write", {{"modb", "--yes"}});
}

TEST_F(RecoveryTest, InstallKilledAfterAnyRenameThenAnotherModInstalls) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  kill_everywhere(&RecoveryTest::nothing, "moda", "--yes", "rename", {{"modb", "--yes"}});
}

}  // namespace
}  // namespace tazel::testing
