// Nothing a file says reaches outside the game folder: forged uninstall lists, save
// journals and installed-mods log lines, names the log cannot hold, patches that would
// grow a file past the size limit, patterns that would take the matcher's memory or time,
// and links in override/. Each test runs against a game in game/ with a folder of decoys
// beside it, which must come out of every run byte for byte as it went in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::uint16_t k_itm = 1005;

pid_t ended_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string netstring(const std::string& text) {
  return std::to_string(text.size()) + ":" + text + "\n";
}

class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0}};
    game.write_to(dir.file("game"));
    fs::create_directories(dir.path() / "game/override");
    fs::create_directories(dir.path() / "game/mymod/backup");
    write_file(dir.file("decoy/v1.txt"), "decoy one");
    write_file(dir.file("decoy/v2.txt"), "decoy two");
    write_file(dir.file("decoy/evil.tp2"),
               "BACKUP ~mymod/backup~ AUTHOR ~evil~ BEGIN ~Evil~\n"
               "AT_UNINSTALL ~echo ran > " + dir.file("decoy/ran.txt") + "~\n");
    decoys = tree_snapshot(dir.file("decoy"));
  }
  void TearDown() override {
    EXPECT_EQ("", tree_differences(decoys, tree_snapshot(dir.file("decoy"))));
  }

  std::string in_game(const std::string& relative) const { return dir.file("game/" + relative); }
  void script(const std::string& body) {
    write_file(in_game("mymod/mymod.tp2"),
               "BACKUP ~mymod/backup~ AUTHOR ~me@example.com~\n" + body);
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options = in_dir(dir);
    options.cwd = dir.file("game");
    options.input = input;
    return run_tazel(args, options);
  }

  TempDir dir;
  TestGame game = game_with({{"Hello", ""}});
  std::map<std::string, std::string> decoys;
};

// A journal left in the game folder by a run that has ended, naming files beside the game
// and by absolute paths, with what would replace them waiting there under the names of
// that run's temporaries.
TEST_F(Confined, ForgedJournalRenamesNothingOutsideTheGame) {
  const std::string pid = std::to_string(ended_process());
  const std::string one = "../decoy/.v1.txt.tazel-" + pid + "-aaaaaa";
  const std::string two = dir.file("decoy/.v2.txt.tazel-" + pid + "-bbbbbb");
  write_file(in_game(one), "payload one");
  write_file(two, "payload two");
  decoys = tree_snapshot(dir.file("decoy"));
  const std::string journal = ".tazel-commit-" + pid + "-cccccc";
  write_file(in_game(journal), "TAZEL COMMIT 2\n" + netstring(one) + netstring("../decoy/v1.txt") +
                                   netstring(two) + netstring(dir.file("decoy/v2.txt")) + "END\n");
  RunResult r = run({"--tlkout", "dialog.tlk"});
  EXPECT_EQ(0, r.status) << r.out;
  const std::string folder = fs::canonical(dir.path() / "game").string();
  EXPECT_TRUE(contains(r.out, "WARNING: [" + folder + "/" + journal + "] asks to rename [" + one +
                                  "] to [../decoy/v1.txt], which is no save of its run inside [" +
                                  folder + "]: refused\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "asks to rename [" + two + "] to [" + dir.file("decoy/v2.txt")))
      << r.out;
  EXPECT_FALSE(fs::exists(in_game(journal)));
}

// Temporaries of a killed run go from every folder a run that locks the game may write,
// also those it writes nothing into this time; a running process's stay, and nothing is
// touched outside the game or by a run that only reads it.
TEST_F(Confined, RunsThatLockTheGameRemoveTheTemporariesOfEndedRuns) {
  const std::string ended = std::to_string(ended_process());
  const std::string running = std::to_string(::getpid());
  const std::vector<std::string> strays = {
      ".dialog.tlk.tazel-" + ended + "-a1b2c3",
      "override/.SW1H01.ITM.tazel-" + ended + "-b2c3d4",
      "mymod/backup/.x.tazel-" + ended + "-c3d4e5",
      "mymod/backup/0/.SW1H01.ITM.tazel-" + ended + "-d4e5f6",
      "mymod/backup/0/SAME-NAME/2/.X.2DA.tazel-" + ended + "-e5f6a7",
  };
  const std::string alive = "override/.A.ITM.tazel-" + running + "-f6a7b8";
  for (const std::string& file : strays) write_file(in_game(file), "left by a killed run");
  write_file(in_game(alive), "being written");
  write_file(dir.file("decoy/.v1.txt.tazel-" + ended + "-a7b8c9"), "outside");
  decoys = tree_snapshot(dir.file("decoy"));
  script("BEGIN ~Notes~ PRINT ~nothing written~\n");
  ASSERT_EQ(0, run({"--string", "0"}).status);
  for (const std::string& file : strays) EXPECT_TRUE(fs::exists(in_game(file))) << file;
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  for (const std::string& file : strays) EXPECT_FALSE(fs::exists(in_game(file))) << file;
  EXPECT_TRUE(fs::exists(in_game(alive)));
}

// Repetition operators stacked on one another double the matcher's memory with each one:
// past a small bound the pattern is refused as the other pattern limits refuse it, in a .D
// file's actions and in an installer's conditions alike.
TEST_F(Confined, StackedRepetitionsAreRefusedBeforeTheyAreCompiled) {
  const std::string pattern = "a" + std::string(22, '+');
  const std::string refused = "Failure(\"regular expression [" + pattern +
                              "] stacks repetition operators more than 4 deep\")";
  TestDlg dlg;
  dlg.states.push_back({0, 0, 1, -1});
  dlg.transitions.push_back({8});
  write_file(in_game("override/X.DLG"), make_dlg(dlg));
  write_file(in_game("x.d"), "R_A_T ~X~ ~" + pattern + "~ ~b~\n");
  RunResult d = run({"x.d"});
  EXPECT_EQ(1, d.status);
  EXPECT_TRUE(contains(d.out, refused)) << d.out;
  script("BEGIN ~Check~ ACTION_IF FILE_CONTAINS ~mymod/mymod.tp2~ ~" + pattern +
         "~ THEN BEGIN PRINT ~found~ END\n");
  RunResult tp2 = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(1, tp2.status);
  EXPECT_TRUE(contains(tp2.out, "ERROR: " + refused)) << tp2.out;
  EXPECT_FALSE(contains(tp2.out, "SUCCESSFULLY INSTALLED")) << tp2.out;
}

// Searches that each stay within their own bound still share one budget per run: the one
// that uses it up ends the run, naming its pattern.
TEST_F(Confined, AllSearchesOfARunShareOneBudget) {
  const std::string pattern = "\\(a*\\)\\(a*\\)\\(a*\\)\\3\\2\\1b";
  // Each search takes some 50 ms (a few times that under the sanitizers), far within its own
  // bound of 2 seconds.
  write_file(in_game("mymod/aaa.txt"), std::string(30, 'a'));
  std::string body = "BEGIN ~Slow~\n";
  for (int i = 0; i < 1000; ++i)
    body += "ACTION_IF FILE_CONTAINS ~mymod/aaa.txt~ ~" + pattern + "~ THEN BEGIN END\n";
  script(body);
  RunOptions options = in_dir(dir);
  options.cwd = dir.file("game");
  options.timeout_seconds = 300;
  RunResult r = run_tazel({"mymod/mymod.tp2", "--yes"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "\nERROR: regular expression [" + pattern +
                                  "] needs more than the 30 seconds that all searches of one "
                                  "run may take\n"))
      << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
}

}  // namespace
}  // namespace tazel::testing
