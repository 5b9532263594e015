#include "install/run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "install/install_test_fixtures.h"
#include "install/installed_log.h"
#include "install/recovery.h"
#include "lang/parse.h"
#include "support/fault_shim.h"
#include "support/tree.h"

namespace tazel {
namespace {

using fixtures::Printed;

// The component: an existing file overwritten, a new one created.
constexpr const char* k_script =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "BEGIN ~Comp~ COPY ~mymod/a.itm~ ~override/old.itm~ ~mymod/a.itm~ ~override/new.itm~\n";

// The script as written in mymod.tp2, which uninstalling reads again.
TpFile mod_script() { return parse_tp2("mymod.tp2", k_script); }

// A game with one string, an override file the component replaces and the mod's files.
void write_mod_game(const std::string& dir) {
  testing::write_file(dir + "/mymod.tp2", k_script);
  testing::TestGame test_game;
  test_game.strings = {{"Zero", ""}};
  test_game.write_to(dir);
  std::filesystem::create_directories(dir + "/mymod/backup");
  testing::write_file(dir + "/override/old.itm", "old item");
  testing::write_file(dir + "/mymod/a.itm", "mod item");
}

// The game folder without what the installer keeps for itself.
std::map<std::string, std::string> game_state(const std::string& dir) {
  return testing::tree_snapshot(dir, {"mymod/backup", "Tazel.log", "tazel.lock"});
}

class RunTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    write_mod_game(dir.path().string());
    forget_directory_listings();
    LoaderSettings settings;
    settings.game_dirs = {"."};
    game = load_game(settings);
    before = game_state(dir.path().string());
  }
  Printed run(const TpFile& script) {
    return capture([&] { run_tp2(game, translations, installer, "mymod.tp2", script, {}); });
  }
  std::map<std::string, std::string> before;
};

// A committed component: its files in place, its journal kept, the log naming it.
TEST_F(RunTest, ACommittedComponentKeepsItsJournal) {
  installer.always_yes = true;
  const Printed printed = run(mod_script());
  EXPECT_EQ("", printed.error);
  EXPECT_EQ("mod item", read("override/old.itm"));
  EXPECT_EQ("override/old.itm\noverride/new.itm\n", read("mymod/backup/0/UNINSTALL.0"));
  EXPECT_EQ("old item", read("mymod/backup/0/old.itm"));
  EXPECT_FALSE(exists("mymod/backup/0/new.itm"));
  EXPECT_TRUE(read("Tazel.log").ends_with("~mymod.tp2~ #0 #0\r\n"));
  ASSERT_EQ(1u, installer.installed_log.size());
  EXPECT_EQ(std::vector<std::string>{"\nSUCCESSFULLY INSTALLED [Comp]\n"},
            installer.success_messages);

  // Removed, it gives every file back and its journal goes.
  installer.always_yes = false;
  installer.always_uninstall = true;
  EXPECT_EQ("", run(mod_script()).error);
  EXPECT_EQ("", testing::tree_differences(before, game_state(dir.path().string())));
  EXPECT_FALSE(exists("mymod/backup/0/UNINSTALL.0"));
  EXPECT_FALSE(exists("mymod/backup/0/old.itm"));
  EXPECT_FALSE(read("Tazel.log").ends_with("~mymod.tp2~ #0 #0\r\n"));
}

// A failing component is rolled back: the game as it was, no journal, no log entry.
TEST_F(RunTest, AFailingComponentIsRolledBack) {
  installer.always_yes = true;
  TpFile failing = mod_script();
  failing.components[0].actions.push_back({tp::FAIL{LocalString{"No", ""}}});
  const Printed printed = run(failing);
  EXPECT_EQ("", printed.error);
  EXPECT_NE(std::string::npos,
            printed.console.find("\nERROR Installing [Comp], rolling back to previous state\n"));
  EXPECT_EQ(1, installer.failed_components);
  EXPECT_EQ("", testing::tree_differences(before, game_state(dir.path().string())));
  EXPECT_FALSE(exists("mymod/backup/0/UNINSTALL.0"));
  EXPECT_FALSE(exists("mymod/backup/0/old.itm"));
  EXPECT_TRUE(installer.installed_log.empty());
  EXPECT_TRUE(installer.success_messages.empty());
}

// The fault library preloaded here is the Linux build's; the Windows build runs the rest.
#ifndef _WIN32

// The run of the component killed after its n-th write or rename (through the fault
// library, preloaded into a child of this test program): the next run finds the component
// marked as being installed, which it puts back first, or the component installed, and the
// game is as it was once that run has removed it.
struct KillPoint {
  const char* operation;
  int at;
};

class KilledRunTest : public ::testing::TestWithParam<KillPoint> {};

constexpr const char* k_killed_dir = "TAZEL_KILLED_RUN_DIR";

// In the child the folder is the parent's, named in the environment.
std::string killed_run_folder(const testing::TempDir& own) {
  if (const char* dir = std::getenv(k_killed_dir)) return dir;
  write_mod_game(own.path().string());
  return own.path().string();
}

void run_in(const std::string& dir, InstallerState& installer) {
  testing::ScopedCwd cwd(dir);
  forget_directory_listings();
  LoaderSettings settings;
  settings.game_dirs = {"."};
  Game game = load_game(settings);
  // As every run that writes the game does first.
  recover_unfinished_components(game, {}, nullptr);
  installer.installed_log = load_installed_log();
  Translations translations;
  run_tp2(game, translations, installer, "mymod.tp2", mod_script(), {});
}

// The first few writes and renames come before the run could end; later points may lie
// past its end.
bool killed_or_done(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
bool killed_by_the_fault(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

TEST_P(KilledRunTest, TheNextRunPutsTheGameBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir own;
  const std::string dir = killed_run_folder(own);
  const auto before = game_state(dir);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  setenv(k_killed_dir, dir.c_str(), 1);
  setenv("LD_PRELOAD", testing::fault_shim_path().c_str(), 1);
  setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
  setenv(testing::k_kill_op, GetParam().operation, 1);
  setenv(testing::k_kill_at, std::to_string(GetParam().at).c_str(), 1);
  bool (*const expected_end)(int) = GetParam().at <= 3 ? killed_by_the_fault : killed_or_done;
  EXPECT_EXIT(
      {
        InstallerState installer;
        installer.always_yes = true;
        run_in(dir, installer);
        std::_Exit(0);
      },
      expected_end, "");
  for (const char* name : {k_killed_dir, "LD_PRELOAD", testing::k_kill_op, testing::k_kill_at})
    unsetenv(name);
  if (asan)
    setenv("ASAN_OPTIONS", asan, 1);
  else
    unsetenv("ASAN_OPTIONS");

  InstallerState installer;
  installer.always_uninstall = true;
  ::testing::internal::CaptureStdout();
  run_in(dir, installer);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ("", testing::tree_differences(before, game_state(dir)));
  // A copy made just before a kill that came before its line of the list can stay behind;
  // the list goes.
  EXPECT_FALSE(std::filesystem::exists(dir + "/mymod/backup/0/UNINSTALL.0"));
}

std::vector<KillPoint> kill_points() {
  std::vector<KillPoint> points;
  for (int n = 1; n <= 16; ++n) points.push_back({"write", n});
  for (int n = 1; n <= 6; ++n) points.push_back({"rename", n});
  return points;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, KilledRunTest, ::testing::ValuesIn(kill_points()),
                         [](const ::testing::TestParamInfo<KillPoint>& info) {
                           return std::string(info.param.operation) + std::to_string(info.param.at);
                         });

#endif  // _WIN32

}  // namespace
}  // namespace tazel
