// The installer end to end: a .TP2 file run against a small game, with the questions
// answered on standard input or by --yes and --uninstall; installing, skipping,
// reinstalling and removing components, rollback of a failing component, the
// installed-mods log, and runs that find the work of an interrupted one.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"
#include "support/tree.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_itm = 1005;
constexpr std::uint16_t k_dlg = 1011;

// A dialogue of one state saying strref 0 that ends the dialogue.
std::string one_state_dlg() {
  TestDlg dlg;
  dlg.states.push_back({0, 0, 1, -1});
  dlg.transitions.push_back({8});
  return make_dlg(dlg);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each search starts one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa". An empty `part` would match at every position, so callers pass real text.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}


// Every script needs both lines for these tests: the BACKUP folder is where they look for the
// numbered UNINSTALL lists and copies, and the AUTHOR address appears in the text expected after a
// failed component.
const std::string k_header =
    "BACKUP ~mymod/backup~\n"
    "AUTHOR ~me@example.com~\n";

// GoogleTest builds a new fixture for each test, so no test sees another's folder. Within one
// test, all runs share that folder, which is how a second run finds the log, backups and game
// files the first one left. The members are public because write_two_dialogue_components(), a free
// function, uses them.
class InstallerTest : public ::testing::Test {
 public:
  void SetUp() override {
    game.resources = {{"SW1H01", k_itm, make_item({{1, 2}}), 0},
                      {"FOO", k_dlg, one_state_dlg(), 0}};
    game.write_to(dir.path().string());
    std::filesystem::create_directories(dir.path() / "override");
    std::filesystem::create_directories(dir.path() / "mymod/backup");
    // A loose file that is in no game resource. Components that patch it in place must get its old
    // contents restored, whereas a changed SW1H01 or FOO is a new file in override that must be
    // deleted.
    write_file(dir.file("override/old.itm"), "old item");
  }

  void script(const std::string& body) { write_file(dir.file("mymod/mymod.tp2"), k_header + body); }

  // `input` is the whole of standard input: once its lines are used up, a question that still
  // needs an answer ends the run. The string tables are not saved unless `more` has --tlkout, so
  // tests that look into dialog.tlk pass it.
  RunResult run(const std::string& input, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"mymod/mymod.tp2"};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options = in_dir(dir);
    options.input = input;
    return run_tazel(args, options);
  }

  std::string file(const std::string& relative) { return read_file(dir.file(relative)); }
  bool exists(const std::string& relative) {
    return std::filesystem::exists(dir.path() / relative);
  }
  // Leaves out what legitimately differs after an uninstall or rollback: the backups, the log, the
  // lock file, the script that tests rewrite between snapshots, and dialog.tlk, where appended
  // strings stay. Other files under mymod are compared, so write them before taking the first
  // snapshot.
  std::map<std::string, std::string> game_state() {
    return tree_snapshot(dir.path().string(),
                         {"mymod/backup", "mymod/mymod.tp2", "Tazel.log", "dialog.tlk", "tazel.lock"});
  }

  TempDir dir;
  TestGame game = game_with({{"Hello", ""}, {"Sword", ""}});
};

TEST_F(InstallerTest, OneComponentInstalledFromTheConsole) {
  script("LANGUAGE ~English~ ~english~\nBEGIN ~Empty~\n");
  RunResult r = run("y\n");
  // The run saves the string table it may add to, so it checks it first.
  EXPECT_EQ(version_line() + loading_lines(game) +
                "[./dialog.tlk] claims to be writeable.\n"
                "[./dialog.tlk] claims to be a regular file.\n"
                "[Tazel.log] Sys_error(ENOENT, \"Tazel.log: No such file or directory\")\n"
                "[mymod/mymod.tp2] parsed (for uninstall)\n"
                "Using Language [English]\n"
                "[English] has 0 top-level TRA files\n"
                "\nInstall Package [Empty]\n[Y]es or [N]o? "
                "\nInstalling [Empty]\n"
                "\n\n"
                "\nSUCCESSFULLY INSTALLED [Empty]\n",
            r.out);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  EXPECT_EQ("", file("mymod/backup/0/UNINSTALL.0"));
}

// Asking whether a resource exists is no error: a missing one makes the predicate false
// without the loader's report, and the run still succeeds with status 0.
TEST_F(InstallerTest, AMissingResourceAskedForIsNoError) {
  script("BEGIN ~Check~\n"
         "ACTION_IF FILE_EXISTS_IN_GAME ~NOPE.ITM~ THEN BEGIN PRINT ~there~ END\n"
         "ACTION_IF NOT FILE_EXISTS_IN_GAME ~NOPE.ITM~ THEN BEGIN PRINT ~absent~ END\n"
         "ACTION_IF FILE_EXISTS_IN_GAME ~sw1h01.itm~ THEN BEGIN PRINT ~present~ END\n");
  RunResult r = run("y\n");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
  EXPECT_FALSE(contains(r.out, "\nthere\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nabsent\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\npresent\n")) << r.out;
}

TEST_F(InstallerTest, AnswersAreUpperCasedAndOnlyExactLettersCount) {
  script("BEGIN ~A~\nBEGIN ~B~\n");
  // "yes" and " y" ask again, and so does "x" for the second component, which "n" skips.
  RunResult r = run("yes\n y\nY\nx\nn\n");
  EXPECT_EQ(3u, count(r.out, "\nInstall Package [A]\n[Y]es or [N]o? "));
  EXPECT_EQ(2u, count(r.out, "\nInstall Package [B]\n[Y]es or [N]o? "));
  EXPECT_TRUE(contains(r.out, "\nSkipping [B]\n"));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
}

TEST_F(InstallerTest, AutomaticAnswers) {
  script("BEGIN ~A~\n");
  struct Case {
    std::vector<std::string> options;
    bool installed_before;
    std::string expected_log;
    std::string expected_text;
  };
  const std::vector<Case> cases = {
      {{"--yes"}, false, "~mymod/mymod.tp2~ #0 #0\n", "\nInstalling [A]\n"},
      // --uninstall asks about a component that is not installed, then skips it.
      {{"--uninstall"}, false, "", "[Y]es or [N]o? \nSkipping [A]\n"},
      {{"--uninstall"}, true, "",
       "\nRemoving [A]\n"},
      // --yes wins over --uninstall, whatever their order.
      {{"--uninstall", "--yes"}, true, "~mymod/mymod.tp2~ #0 #0\n",
       "\nRemoving old installation of [A] first ...\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("Tazel.log"));
    if (c.installed_before) run("y\n");
    RunResult r = run("", c.options);
    EXPECT_EQ(installed_log_text(c.expected_log), file("Tazel.log")) << c.options[0];
    EXPECT_TRUE(contains(r.out, c.expected_text)) << r.out;
  }
}

TEST_F(InstallerTest, LanguageQuestionIsAskedUntilANumberInRange) {
  script(
      "LANGUAGE ~English~ ~en~ ~mymod/en.tra~\n"
      "LANGUAGE ~Deutsch~ ~de~ ~mymod/de.tra~\n"
      "BEGIN @1\n");
  write_file(dir.file("mymod/en.tra"), "@1 = ~First~\n");
  write_file(dir.file("mymod/de.tra"), "@1 = ~Erste~\n");
  RunResult r = run("2\nabc\n0x1\ny\n", {"--yes"});
  std::string question = "\nChoose your language:\n 0 [English]\n 1 [Deutsch]\n";
  EXPECT_TRUE(contains(r.out, question + question + question + "Using Language [Deutsch]\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "\nInstalling [Erste]\n"));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #1 #0\n"), file("Tazel.log"));
}

TEST_F(InstallerTest, EndOfInputEndsTheRunInsteadOfAskingAgain) {
  script("BEGIN ~A~\nAT_EXIT ~echo ran >> ran.txt~\nBEGIN ~B~\n");
  RunResult r = run("y\n");
  EXPECT_TRUE(contains(r.out, "\nInstalling [A]\n"));
  EXPECT_EQ(1u, count(r.out, "Install Package [B]"));
  EXPECT_TRUE(contains(
      r.out, "ERROR: problem parsing TP file [mymod/mymod.tp2]: Failure(\"no answer: the "
             "console input ended\")\n"));
  // What was installed before the input ended stays installed and logged.
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  EXPECT_EQ(echoed("ran"), file("ran.txt"));

  write_file(dir.file("mymod/mymod.tp2"),
             k_header + "LANGUAGE ~a~ ~a~\nLANGUAGE ~b~ ~b~\nBEGIN ~A~\n");
  r = run("");
  EXPECT_EQ(1u, count(r.out, "\nChoose your language:\n"));
  EXPECT_TRUE(contains(r.out, "no answer: the console input ended"));
}

TEST_F(InstallerTest, ExitCommandsRunOnceNewestFirst) {
  script(
      "BEGIN ~A~\n"
      "AT_EXIT ~echo first >> order.txt~\n"
      "AT_EXIT ~echo second >> order.txt~\n"
      "AT_EXIT ~echo first >> order.txt~\n"
      "AT_INTERACTIVE_EXIT ~echo interactive >> order.txt~\n");
  RunResult r = run("", {"--yes"});
  EXPECT_EQ(echoed("interactive") + echoed("second") + echoed("first"), file("order.txt"));
  EXPECT_TRUE(contains(r.out, "Executing: [echo interactive >> order.txt]\n"));
}

TEST_F(InstallerTest, ViewOpensTheFileWithTheDesktopsOpener) {
  script("BEGIN ~A~\nAT_EXIT ~view mymod/readme.txt~\n");
  RunResult r = run("", {"--yes"});
  const std::string viewer = testing_windows_program() ? "notepad" : "xdg-open";
  EXPECT_TRUE(contains(r.out, "Executing: [" + viewer + " mymod/readme.txt]\n")) << r.out;
}

TEST_F(InstallerTest, RollbackRunsTheUninstallCommandsButNotTheInteractiveOnes) {
  script(
      "BEGIN ~A~\n"
      "AT_UNINSTALL ~echo uninstall >> ran.txt~\n"
      "AT_INTERACTIVE_UNINSTALL ~echo interactive >> ran.txt~\n"
      "FAIL ~No~\n");
  run("y\nn\n");
  EXPECT_EQ(echoed("uninstall"), file("ran.txt"));
}

// Component 0 adds a state to FOO and creates NEW; component 1 adds another state to FOO.
void write_two_dialogue_components(InstallerTest& t) {
  t.script(
      "BEGIN ~First~\nCOMPILE ~mymod/first.d~\n"
      "BEGIN ~Second~\nCOMPILE ~mymod/second.d~\n");
  // FOO exists only among the game's resources, so compiling this writes two files that override
  // did not have, FOO.DLG and NEW.DLG.
  write_file(t.dir.file("mymod/first.d"),
             "APPEND FOO IF ~~ THEN BEGIN added1 SAY ~One~ IF ~~ THEN EXIT END END\n"
             "BEGIN NEW IF ~~ THEN BEGIN s SAY ~New~ IF ~~ THEN EXIT END\n");
  // This builds on the FOO.DLG that component 0 wrote, so component 0 cannot be taken out on its
  // own: the later component has to come out first.
  write_file(t.dir.file("mymod/second.d"),
             "APPEND FOO IF ~~ THEN BEGIN added2 SAY ~Two~ IF ~~ THEN EXIT END END\n");
}

TEST_F(InstallerTest, UninstallPutsBackEveryFileAndDeletesCreatedOnes) {
  write_two_dialogue_components(*this);
  auto before = game_state();
  RunResult installed = run("", {"--yes"});
  EXPECT_EQ("override/NEW.DLG\noverride/FOO.DLG\n", file("mymod/backup/0/UNINSTALL.0"));
  EXPECT_EQ("override/FOO.DLG\n", file("mymod/backup/1/UNINSTALL.1"));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n~mymod/mymod.tp2~ #0 #1\n"), file("Tazel.log"));
  EXPECT_NE("", tree_differences(before, game_state()));

  RunResult removed = run("", {"--uninstall"});
  EXPECT_EQ("", tree_differences(before, game_state())) << removed.out;
  EXPECT_EQ(installed_log_text(""), file("Tazel.log"));
  EXPECT_TRUE(contains(removed.out,
                       "Will uninstall 2 files for [mymod/mymod.tp2] component 0.\n"
                       "  Deleting [override/NEW.DLG] (to restore original game condition)\n"
                       "  Deleting [override/FOO.DLG] (to restore original game condition)\n"
                       "Uninstalled    2 files for [mymod/mymod.tp2] component 0.\n"
                       "\n\nSUCCESSFULLY REMOVED [First]\n\n"))
      << removed.out;
  // The copies and lists go with the uninstall.
  EXPECT_TRUE(contains(removed.out, "  Restoring backed-up [mymod/backup/1/FOO.DLG]\n"));
  EXPECT_FALSE(exists("mymod/backup/0/UNINSTALL.0"));
  EXPECT_FALSE(exists("mymod/backup/1/FOO.DLG"));
}

TEST_F(InstallerTest, ReinstallTakesLaterComponentsOutAndPutsThemBack) {
  write_two_dialogue_components(*this);
  run("", {"--yes"});
  std::string both = file("override/FOO.DLG");
  RunResult r = run("r\nn\n");
  EXPECT_TRUE(contains(r.out, "\nRemoving old installation of [First] first ...\n"));
  EXPECT_TRUE(contains(r.out, "We must temporarily uninstall [mymod/mymod.tp2] component 1\n"));
  EXPECT_TRUE(contains(r.out, "\nRe-Installing [mymod/mymod.tp2] component 1\n"));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n~mymod/mymod.tp2~ #0 #1\n"), file("Tazel.log"));
  EXPECT_EQ(both, file("override/FOO.DLG"));
  // Both installations are reported, the last one first.
  EXPECT_TRUE(contains(r.out, "\nSUCCESSFULLY INSTALLED [Second]\n\nSUCCESSFULLY INSTALLED [First]\n"));
}

// The failure report names the log to send when there is one, else the console output;
// a failed component makes the exit status 1 and its problem lines reach standard error.
TEST_F(InstallerTest, AFailureAsksForTheLogOrTheConsoleOutput) {
  write_two_dialogue_components(*this);
  write_file(dir.file("mymod/second.d"), "APPEND FOO IF ~~ THEN BEGIN x SAY ~Two~\n");
  RunResult logged = run("y\ny\nn\n", {"--log", "run.log"});
  EXPECT_EQ(1, logged.status);
  EXPECT_TRUE(contains(logged.out, "PLEASE email the file run.log to me@example.com\n"));
  EXPECT_TRUE(contains(logged.err, "ERROR Installing [Second], rolling back to previous state\n"))
      << logged.err;
}

// Ctrl-C typed at a question ends the run at once with the line that says how to go on;
// what was installed before stays installed, and the same command goes on from there.
TEST_F(InstallerTest, CtrlCAtAQuestionEndsTheRunAndTheSameCommandGoesOn) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  script("BEGIN ~A~\nCOPY ~mymod/a.itm~ ~override~\nBEGIN ~B~\nCOPY ~mymod/b.itm~ ~override~\n");
  write_file(dir.file("mymod/a.itm"), "a");
  write_file(dir.file("mymod/b.itm"), "b");
  RunOptions options = on_terminal(in_dir(dir));
  options.typed = {{"[Y]es or [N]o? ", "y\n"}, {"[Y]es or [N]o? ", "\x03"}};
  options.timeout_seconds = 30;
  RunResult r = run_tazel({"mymod/mymod.tp2"}, options);
  EXPECT_EQ(128 + SIGINT, r.status) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, "\nInstall Package [B]\n[Y]es or [N]o? \ninterrupted: run the same "
                                   "command again to put the game back\n"))
      << r.terminal;
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  RunResult again = run("n\ny\n");
  EXPECT_EQ(0, again.status) << again.out;
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n~mymod/mymod.tp2~ #0 #1\n"), file("Tazel.log"));
  EXPECT_EQ("b", file("override/b.itm"));
}

// Ctrl-C while the run waits for an answer on a pipe does the same (the Windows program gets
// it as the console's Ctrl-C), and the run ends as Ctrl-C ends a program: by SIGINT, or on
// Windows with STATUS_CONTROL_C_EXIT, whose low byte Wine gives as the exit status.
TEST_F(InstallerTest, CtrlCWhileWaitingForAnAnswerEndsTheRunAndTheSameCommandGoesOn) {
  script("BEGIN ~A~\nCOPY ~mymod/a.itm~ ~override~\nBEGIN ~B~\nCOPY ~mymod/b.itm~ ~override~\n");
  write_file(dir.file("mymod/a.itm"), "a");
  write_file(dir.file("mymod/b.itm"), "b");
  RunOptions options = in_dir(dir);
  options.input = "y\n";
  options.interrupt_after = "Install Package [B]\n[Y]es or [N]o? ";
  options.timeout_seconds = 30;
  RunResult r = run_tazel({"mymod/mymod.tp2"}, options);
  EXPECT_EQ(testing_windows_program() ? 0x3A : 128 + SIGINT, r.status) << r.out;
  EXPECT_EQ("interrupted: run the same command again to put the game back\n", r.err);
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  RunResult again = run("n\ny\n");
  EXPECT_EQ(0, again.status) << again.out;
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n~mymod/mymod.tp2~ #0 #1\n"), file("Tazel.log"));
  EXPECT_EQ("b", file("override/b.itm"));
}

TEST_F(InstallerTest, FailingComponentIsRolledBack) {
  write_two_dialogue_components(*this);
  write_file(dir.file("mymod/second.d"), "APPEND FOO IF ~~ THEN BEGIN x SAY ~Two~\n");
  auto before = game_state();
  RunResult r = run("y\ny\nn\n");
  EXPECT_TRUE(contains(r.out, "\nERROR Installing [Second], rolling back to previous state\n"));
  EXPECT_TRUE(contains(r.out, "PLEASE email the console output to me@example.com\n"));
  // Without --yes the question comes again, and "n" skips it.
  EXPECT_EQ(2u, count(r.out, "\nInstall Package [Second]\n[Y]es or [N]o? "));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  run("", {"--uninstall"});
  EXPECT_EQ("", tree_differences(before, game_state()));

  r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "Automatically Skipping [Second] because of error.\n"));
}

// Killed after its dialogues are in place, the component is marked in the log as being
// installed: the next run puts it back before it asks anything.
TEST_F(InstallerTest, InterruptedInstallationIsRolledBackOnTheNextRun) {
  if (testing_windows_program()) GTEST_SKIP() << "the fault library is the Linux build's";
  write_two_dialogue_components(*this);
  auto before = game_state();
  FaultPlan plan;
  plan.kill_after = "rename";
  plan.kill_at = 1;
  plan.path = "override/";
  RunOptions options = with_faults(in_dir(dir), plan);
  options.input = "y\nn\n";
  run_tazel({"mymod/mymod.tp2"}, options);
  ASSERT_NE("", tree_differences(before, game_state()));
  EXPECT_TRUE(contains(file("Tazel.log"), "// Installing: ~mymod/mymod.tp2~ #0 #0\r\n"));
  RunResult r = run("n\nn\n");
  EXPECT_TRUE(contains(r.out, "Component 0 of [mymod/mymod.tp2] was being installed or removed "
                              "when an earlier run stopped: putting back its files\n"));
  EXPECT_EQ("", tree_differences(before, game_state()));
  EXPECT_EQ(installed_log_text(""), file("Tazel.log"));
  EXPECT_FALSE(exists("mymod/backup/0/UNINSTALL.0"));
}

TEST_F(InstallerTest, ScriptNamesDifferingInCaseAreOneScript) {
  script("BEGIN ~A~\n");
  run("", {"--yes"});
  RunOptions options = in_dir(dir);
  options.input = "n\n";
  RunResult r = run_tazel({"MYMOD/MYMOD.TP2"}, options);
  EXPECT_TRUE(contains(r.out, "[R]e-Install, [N]o Change or [U]ninstall? ")) << r.out;
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
}

TEST_F(InstallerTest, UnreadableLogIsKeptAsideAndNeverOverwritten) {
  script("BEGIN ~A~\n");
  write_file(dir.file("Tazel.log"), "~broken #0\n");
  RunResult r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "WARNING: [Tazel.log] could not be read; its contents are kept in "
                              "[Tazel.log.bad]"))
      << r.out;
  EXPECT_EQ("~broken #0\n", file("Tazel.log.bad"));
  EXPECT_EQ(installed_log_text("~mymod/mymod.tp2~ #0 #0\n"), file("Tazel.log"));
  write_file(dir.file("Tazel.log"), "again\n");
  run("", {"--yes"});
  EXPECT_EQ("~broken #0\n", file("Tazel.log.bad"));
  EXPECT_EQ("again\n", file("Tazel.log.bad.1"));
}

TEST_F(InstallerTest, UninstallWithoutItsListIsNotASuccess) {
  script("BEGIN ~A~\n");
  run("", {"--yes"});
  // The list is the record of which files to put back or delete; without it the uninstall cannot
  // know its work.
  std::filesystem::remove(dir.file("mymod/backup/0/UNINSTALL.0"));
  RunResult r = run("", {"--uninstall"});
  EXPECT_TRUE(contains(r.out, "Error Uninstalling [mymod/mymod.tp2] component 0:\n"));
  EXPECT_FALSE(contains(r.out, "SUCCESSFULLY REMOVED")) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR: Failure(\"uninstallation error\")\n"));
}

TEST_F(InstallerTest, ProgramNamedSetupRunsItsScriptAndSavesTheTables) {
  write_file(dir.file("mymod.tp2"), k_header + "BEGIN ~A~\nCOMPILE ~mymod/new.d~\n");
  write_file(dir.file("mymod/new.d"), "BEGIN NEW IF ~~ THEN BEGIN s SAY ~Brand new~ IF ~~ THEN EXIT END\n");
  RunOptions options = in_dir(dir);
  options.argv0 = "/somewhere/Setup-MyMod";
  options.input = "y\n\n";
  RunResult r = run_tazel({}, options);
  EXPECT_EQ(installed_log_text("~MYMOD.TP2~ #0 #0\n"), file("Tazel.log"));
  EXPECT_TRUE(exists("SETUP-MYMOD.DEBUG"));
  EXPECT_TRUE(contains(file("dialog.tlk"), "Brand new"));
  // Standard input is no terminal: no pause at exit.
  EXPECT_FALSE(contains(r.out, "Press ENTER"));
}

// Without a script of its own name, the setup program runs every script of the folder, the
// last listed first: that decides which is installed first.
TEST_F(InstallerTest, SetupProgramRunsTheFolderScriptsLastListedFirst) {
  for (const char* name : {"one.tp2", "two.tp2", "three.tp2"})
    write_file(dir.file(name), k_header + "BEGIN ~" + name + "~\n");
  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.substr(name.size() - 4) == ".tp2") listed.push_back(name);
  }
  // Windows (and Wine) list a folder in the order of its names.
  if (testing_windows_program()) std::sort(listed.begin(), listed.end());
  std::string expected;
  for (const std::string& name : listed) expected = "~" + name + "~ #0 #0\n" + expected;
  RunOptions options = in_dir(dir);
  options.argv0 = "/somewhere/setup";
  options.input = "y\ny\ny\n\n";
  run_tazel({}, options);
  EXPECT_EQ(installed_log_text(expected), file("Tazel.log"));
}

TEST_F(InstallerTest, CompiledDialoguesAreDrawnWithDot) {
  script("BEGIN ~A~\nCOMPILE ~mymod/new.d~\n");
  write_file(dir.file("mymod/new.d"),
             "BEGIN NEW IF ~~ THEN BEGIN s SAY ~Brand new~ IF ~~ THEN EXIT END\n");
  RunResult r = run("", {"--yes", "--dot", "graphs", "--tlkout", "dialog.tlk"});
  EXPECT_EQ(0, r.status) << r.out;
  // The new string is still queued when the graph is written: its text is shown all the same.
  EXPECT_TRUE(contains(file("graphs/NEW.dot"), "  s0 [label=\"0: Brand new\"];\n"))
      << file("graphs/NEW.dot");
}

TEST_F(InstallerTest, FilesWithTheSameNameInTwoFoldersGetTheirOwnContentsBack) {
  write_file(dir.file("X.2DA"), "root table");
  write_file(dir.file("override/X.2DA"), "override table");
  write_file(dir.file("mymod/x.2da"), "the mod's table");
  script(
      "BEGIN ~Tables~\n"
      "COPY ~mymod/x.2da~ ~override/X.2DA~\n"
      "COPY ~mymod/x.2da~ ~X.2DA~\n"
      "COPY ~mymod/x.2da~ ~OVERRIDE\\x.2da~\n");
  auto before = game_state();
  run("", {"--yes"});
  EXPECT_EQ("the mod's table", file("X.2DA"));
  // Three copies give two entries, because the third target is the first one spelled with another
  // case and a backslash. Backing it up again would replace the original "override table" with the
  // mod's table.
  EXPECT_EQ("override/X.2DA\nX.2DA\n", file("mymod/backup/0/UNINSTALL.0"));
  run("", {"--uninstall"});
  EXPECT_EQ("", tree_differences(before, game_state()));
}

// Components that fail at their last action, after writing and patching: each is rolled
// back, and the game folder is as it was.
TEST_F(InstallerTest, FailingComponentsLeaveTheGameAsItWas) {
  const std::string writes =
      "COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0 7\n"
      "COPY ~override/old.itm~ ~override/old.itm~ WRITE_ASCII 0 ~new~\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_LONG 0x1000 1\n", "do not fit"},
      {"COPY_EXISTING ~SW1H01.ITM~ ~override~ WRITE_SHORT 0 ~x~\n", "is not an integer"},
      {"COPY_EXISTING ~SW1H01.ITM~ ~override~ SAY nowhere ~Text~\n",
       "unknown symbolic patch location [nowhere]"},
      {"COPY ~mymod/missing.itm~ ~override~\n", "error loading [mymod/missing.itm]"},
      {"COPY_EXISTING ~MISSING.ITM~ ~override~\n", "Resource [MISSING] [ITM] not found"},
      {"PRINT @12\n", "No translation provided for @12"},
      {"COMPILE ~mymod/broken.d~\n", "PARSE ERROR"},
      {"FAIL ~Stop~\n", "FAILURE:\nStop\n"},
  };
  write_file(dir.file("mymod/broken.d"), "BEGIN ~X~ IF\n");
  auto before = game_state();
  for (const auto& [last, message] : cases) {
    script("BEGIN ~Failing~\n" + writes + last);
    RunResult r = run("", {"--yes", "--tlkout", "dialog.tlk"});
    EXPECT_TRUE(contains(r.out, message)) << last << r.out;
    EXPECT_TRUE(contains(r.out, "\nERROR Installing [Failing], rolling back to previous state\n"))
        << last;
    EXPECT_EQ("", tree_differences(before, game_state())) << last;
    EXPECT_EQ(installed_log_text(""), file("Tazel.log")) << last;
  }
}

TEST_F(InstallerTest, ScriptThatDoesNotParseRunsNothing) {
  script("BEGIN ~A~\nCOPY ~a~\n");
  RunResult r = run("", {"--yes"});
  EXPECT_TRUE(contains(r.out, "ERROR: problem parsing TP file [mymod/mymod.tp2]: "
                              "Parsing.Parse_error\n"))
      << r.out;
  // A component that fails leaves a log with only its header; a script that cannot be parsed stops
  // the run before any log is written.
  EXPECT_FALSE(exists("Tazel.log"));
}

TEST_F(InstallerTest, StringsOfAFailedComponentStayInTheTable) {
  script("BEGIN ~A~\nCOPY_EXISTING ~SW1H01.ITM~ ~override~ SAY DESC ~Kept text~\nFAIL ~No~\n");
  run("", {"--yes", "--tlkout", "dialog.tlk"});
  // The rollback puts files back but does not take out strings that SAY appended. --tlkout is
  // needed for the string to reach the file.
  EXPECT_TRUE(contains(file("dialog.tlk"), "Kept text"));
  EXPECT_FALSE(exists("override/SW1H01.ITM"));
}

// The translations a COMPILE loads are its own: whether it fails or succeeds, the next
// component sees none of them.
TEST_F(InstallerTest, ACompileTakesItsTranslationsWithItWhenItFails) {
  script(
      "BEGIN ~First~\nCOMPILE ~mymod/x.d~ USING ~mymod/x.tra~\n"
      "BEGIN ~Second~\nPRINT @1\n");
  write_file(dir.file("mymod/x.tra"), "@1 = ~LEAKED~\n");
  for (const char* d_file :
       {"BEGIN ~x~ IF ~~ a SAY", "BEGIN ~x~ IF ~~ a SAY ~ok~ IF ~~ EXIT END"}) {
    write_file(dir.file("mymod/x.d"), d_file);
    RunResult r = run("", {"--yes"});
    EXPECT_FALSE(contains(r.out, "LEAKED")) << r.out;
    EXPECT_TRUE(contains(r.out, "ERROR: No translation provided for @1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Automatically Skipping [Second] because of error.\n")) << r.out;
  }
}

}  // namespace
}  // namespace tazel::testing
