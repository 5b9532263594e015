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
               "AT_UNINSTALL ~echo ran > " +
                   dir.file("decoy/ran.txt") + "~\n");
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
  const std::string folder = absolute_as_shown(fs::canonical(dir.path() / "game").string());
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
  // The test's process id names no process of the Windows program's (Wine's own numbers).
  if (!testing_windows_program()) {
    EXPECT_TRUE(fs::exists(in_game(alive)));
  }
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

// Lines of a real component's uninstall list forged to reach outside the game: absolute,
// with "..", through a link. The whole list is refused, nothing is put back or deleted for
// the component, and the log goes on naming it; the genuine list then uninstalls it.
TEST_F(Confined, UninstallListLinesOutsideTheGameAreRefused) {
  fs::create_directory_symlink("../decoy", in_game("lnk"));
  write_file(in_game("mymod/a.itm"), "mod item");
  script("BEGIN ~A~ COPY ~mymod/a.itm~ ~override/a.itm~\n");
  ASSERT_EQ(0, run({"mymod/mymod.tp2", "--yes"}).status);
  const std::string list = "mymod/backup/0/UNINSTALL.0";
  const std::string genuine = read_file(in_game(list));
  ASSERT_EQ("override/a.itm\n", genuine);
  const std::string log = read_file(in_game("Tazel.log"));
  write_file(in_game("mymod/backup/0/v1.txt"), "payload one");
  write_file(in_game("mymod/backup/0/v2.txt"), "payload two");
  const std::pair<std::string, std::string> cases[] = {
      {"../decoy/v1.txt", "climbs out with .."},
      {"..\\decoy\\v1.txt", "climbs out with .."},
      {"override/../../decoy/v1.txt", "climbs out with .."},
      {dir.file("decoy/v2.txt"), "is an absolute path"},
      {"lnk/v1.txt", "leads out through a symbolic link"},
      {"LNK\\v2.txt", "leads out through a symbolic link"},
  };
  for (const auto& [line, reason] : cases) {
    write_file(in_game(list), genuine + line + "\n");
    RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_EQ(1, r.status) << line;
    EXPECT_TRUE(contains(r.out, "ERROR: line 2 of [" + list + "] names [" + line + "], which " +
                                    reason +
                                    ": an uninstall touches only files inside the game folder\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out,
                         "Error Uninstalling [mymod/mymod.tp2] component 0:\nnothing is "
                         "uninstalled: [" +
                             list + "] names files outside the game folder\n"))
        << r.out;
    EXPECT_EQ("mod item", read_file(in_game("override/a.itm"))) << line;
    EXPECT_EQ(log, read_file(in_game("Tazel.log"))) << line;
    EXPECT_EQ(genuine + line + "\n", read_file(in_game(list))) << line;
  }
  write_file(in_game(list), genuine);
  RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_FALSE(fs::exists(in_game("override/a.itm")));
}

// A Tazel.log that marks a component as being installed makes the next run that writes the
// game put its files back first: a mark whose list names files outside the game, or whose
// script lies outside it, stops that run with nothing touched and the log as it was.
TEST_F(Confined, ForgedMarksOfUnfinishedWorkReachNothingOutside) {
  script("BEGIN ~A~\nBEGIN ~B~\n");
  write_file(in_game("mymod/backup/1/UNINSTALL.1"),
             "../decoy/v1.txt\n" + dir.file("decoy/v2.txt") + "\n");
  write_file(in_game("mymod/backup/1/v2.txt"), "payload");
  const std::string marks[] = {"// Installing: ~mymod/mymod.tp2~ #0 #1\n",
                               "// Uninstalling: ~../decoy/evil.tp2~ #0 #0\n"};
  const std::string refusals[] = {
      "ERROR: line 1 of [mymod/backup/1/UNINSTALL.1] names [../decoy/v1.txt], which climbs out "
      "with ..: an uninstall touches only files inside the game folder\n",
      "ERROR: [Tazel.log] names the script [../decoy/evil.tp2], which climbs out with ..: it is "
      "not read, and its entry stays as it is\n"};
  for (int i = 0; i < 2; ++i) {
    const std::string log = installed_log_text(marks[i]);
    write_file(in_game("Tazel.log"), log);
    RunResult r = run({"mymod/mymod.tp2", "--yes"});
    EXPECT_EQ(1, r.status) << marks[i];
    EXPECT_TRUE(contains(r.out, refusals[i])) << r.out;
    EXPECT_FALSE(contains(r.out, "Installing [A]")) << r.out;
    EXPECT_EQ(log, read_file(in_game("Tazel.log"))) << marks[i];
  }
}

// A Tazel.log line naming a script outside the game folder: removing a component installed
// before it would take that script's component down first, reading the script and running its
// uninstall commands. The name is refused, the removal stops there, and every entry stays.
TEST_F(Confined, LoggedScriptsOutsideTheGameAreNotRead) {
  write_file(in_game("mymod/a.itm"), "mod item");
  script("BEGIN ~A~ COPY ~mymod/a.itm~ ~override/a.itm~\n");
  ASSERT_EQ(0, run({"mymod/mymod.tp2", "--yes"}).status);
  const std::pair<std::string, std::string> names[] = {
      {"../decoy/evil.tp2", "climbs out with .."},
      {"..\\decoy\\evil.tp2", "climbs out with .."},
      {"mymod/../../decoy/evil.tp2", "climbs out with .."},
      {dir.file("decoy/evil.tp2"), "is an absolute path"},
  };
  for (const auto& [name, reason] : names) {
    const std::string log = installed_log_text("~mymod/mymod.tp2~ #0 #0\n~" + name + "~ #0 #0\n");
    write_file(in_game("Tazel.log"), log);
    RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_EQ(1, r.status) << name;
    EXPECT_TRUE(contains(r.out, "ERROR: [Tazel.log] names the script [" + name + "], which " +
                                    reason + ": it is not read, and its entry stays as it is\n"))
        << r.out;
    EXPECT_EQ(log, read_file(in_game("Tazel.log"))) << name;
    EXPECT_EQ("mod item", read_file(in_game("override/a.itm"))) << name;
  }
}

// A script whose name holds a tilde is logged between double quotes, one holding both
// delimiters between five tildes, so the next run reads every entry back; a name that no
// literal can hold is refused before anything is installed.
TEST_F(Confined, ScriptNamesAreLoggedInAFormTheLogReadsBack) {
  if (testing_windows_program()) GTEST_SKIP() << "a Windows file name cannot hold a double quote";
  const std::string plain = "BACKUP ~mymod/backup~ AUTHOR ~me~ BEGIN ~A~\n";
  write_file(in_game("my~mod/setup.tp2"), plain);
  write_file(in_game("q\"~/setup.tp2"), plain);
  write_file(in_game("bad\"~~~~~/setup.tp2"), plain);
  write_file(in_game("x~\"~~~~~y.tp2"), plain);
  ASSERT_EQ(0, run({"my~mod/setup.tp2", "--yes"}).status);
  ASSERT_EQ(0, run({"q\"~/setup.tp2", "--yes"}).status);
  const std::string both =
      installed_log_text("\"my~mod/setup.tp2\" #0 #0\n~~~~~q\"~/setup.tp2~~~~~ #0 #0\n");
  EXPECT_EQ(both, read_file(in_game("Tazel.log")));
  for (const std::string name : {"bad\"~~~~~/setup.tp2", "x~\"~~~~~y.tp2"}) {
    RunResult r = run({name, "--yes"});
    EXPECT_EQ(1, r.status) << name;
    EXPECT_TRUE(contains(r.out, "ERROR: the name [" + name +
                                    "] holds both ~ and \" with a ~ at its end or five in a row, "
                                    "which no literal can hold: [Tazel.log] could not name the "
                                    "script for its uninstall, so it is not run\n"))
        << r.out;
    EXPECT_FALSE(contains(r.out, "Installing")) << r.out;
    EXPECT_EQ(both, read_file(in_game("Tazel.log")));
  }
  // Both are still known as installed: removing them goes through their own uninstall.
  RunResult r = run({"my~mod/setup.tp2", "--uninstall"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(installed_log_text("~~~~~q\"~/setup.tp2~~~~~ #0 #0\n"),
            read_file(in_game("Tazel.log")));
}

// A component number no component can have makes the log unreadable, as any parse error
// does; a line written twice is merged, so that removing its component removes it.
TEST_F(Confined, LogNumbersOutOfRangeAndDuplicatedLines) {
  script("BEGIN ~A~\nBEGIN ~B~\n");
  for (const std::string line : {"~mymod/mymod.tp2~ #0 #4294967297\n", "~mymod/mymod.tp2~ #-1 #0\n",
                                 "~mymod/mymod.tp2~ #2147483648 #0\n"}) {
    fs::remove(in_game("Tazel.log.bad"));
    write_file(in_game("Tazel.log"), installed_log_text(line));
    RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_TRUE(contains(r.out, "\tNumber Out Of Range (0 to 2147483647)\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "WARNING: [Tazel.log] could not be read")) << r.out;
    EXPECT_EQ(installed_log_text(line), read_file(in_game("Tazel.log.bad"))) << line;
    EXPECT_EQ(installed_log_text(""), read_file(in_game("Tazel.log"))) << line;
  }
  ASSERT_EQ(0, run({"mymod/mymod.tp2", "--yes"}).status);
  write_file(in_game("Tazel.log"),
             installed_log_text("~mymod/mymod.tp2~ #0 #0\n~mymod/mymod.tp2~ #0 #1\n"
                                "~MYMOD/mymod.tp2~ #0 #0\n"));
  RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "WARNING: [Tazel.log] lists [MYMOD/mymod.tp2] component 0 more than "
                       "once: its first line is kept\n"))
      << r.out;
  EXPECT_EQ(installed_log_text(""), read_file(in_game("Tazel.log")));
}

// A patch whose result would be larger than the file-size limit fails its component with the
// limit in its message, before the buffer is built.
TEST_F(Confined, PatchesThatWouldPassTheSizeLimitFailTheirComponent) {
  write_file(in_game("mymod/a.itm"), std::string(1000, 'a'));
  const std::string huge(1100000, 'b');
  script("BEGIN ~Grow~ COPY ~mymod/a.itm~ ~override/a.itm~ REPLACE_TEXTUALLY ~a~ ~" + huge + "~\n");
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out,
                       "ERROR: [mymod/a.itm] -> [override/a.itm] Patching Failed (COPY) "
                       "(Failure(\"REPLACE_TEXTUALLY: the patched file would be larger "
                       "than 1073741824 bytes\"))\n"))
      << r.out.substr(0, 3000);
  EXPECT_FALSE(fs::exists(in_game("override/a.itm")));
}

// A file the install creates through a link in override/ is the file the link names: the
// uninstall deletes that file, or puts back its old contents, and keeps the link. A link that
// leads out of the game folder is written through by the install, with a warning, and the
// uninstall refuses to reach through it.
TEST_F(Confined, LinksInOverrideAreFollowedAndKept) {
  // On Windows a link whose target is missing is no link: this first part is Linux's.
  if (!testing_windows_program()) {
    fs::create_directories(dir.path() / "game/store");
    write_file(in_game("store/OLD.ITM"), "old item");
    fs::create_symlink("../store/NEW.ITM", in_game("override/NEW.ITM"));
    fs::create_symlink("../store/OLD.ITM", in_game("override/OLD.ITM"));
    write_file(in_game("mymod/a.itm"), "mod item");
    script(
        "BEGIN ~A~ COPY ~mymod/a.itm~ ~override/NEW.ITM~ COPY ~mymod/a.itm~ ~override/OLD.ITM~\n");
    ASSERT_EQ(0, run({"mymod/mymod.tp2", "--yes"}).status);
    EXPECT_EQ("mod item", read_file(in_game("store/NEW.ITM")));
    EXPECT_EQ("mod item", read_file(in_game("store/OLD.ITM")));
    RunResult r = run({"mymod/mymod.tp2", "--uninstall"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_FALSE(fs::exists(in_game("store/NEW.ITM")));
    EXPECT_EQ("old item", read_file(in_game("store/OLD.ITM")));
    EXPECT_TRUE(fs::is_symlink(in_game("override/NEW.ITM")));
    EXPECT_TRUE(fs::is_symlink(in_game("override/OLD.ITM")));
  }

  write_file(in_game("mymod/a.itm"), "mod item");
  write_file(dir.file("kept/OUT.ITM"), "kept elsewhere");
  fs::create_symlink("../../kept/OUT.ITM", in_game("override/OUT.ITM"));
  script("BEGIN ~B~ COPY ~mymod/a.itm~ ~override/OUT.ITM~\n");
  RunResult r = run({"mymod/mymod.tp2", "--yes"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.out,
                       "WARNING: [override/OUT.ITM] leads out through a symbolic link: "
                       "uninstalling the component will not put it back, as an uninstall "
                       "touches only files inside the game folder\n"))
      << r.out;
  EXPECT_EQ("mod item", read_file(dir.file("kept/OUT.ITM")));
  r = run({"mymod/mymod.tp2", "--uninstall"});
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.out, "names [override/OUT.ITM], which leads out through a symbolic link"))
      << r.out;
  EXPECT_EQ("mod item", read_file(dir.file("kept/OUT.ITM")));
  EXPECT_TRUE(fs::is_symlink(in_game("override/OUT.ITM")));
}

}  // namespace
}  // namespace tazel::testing
