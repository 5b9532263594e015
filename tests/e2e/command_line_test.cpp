// The command line end to end: usage and its paging, the parser's messages and exit
// statuses, the log with its timings, the pause at exit, problem lines on standard error,
// and the cases a terminal changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// The start of the usage up to its first option. Piped runs must show it at offset 0 of its
// stream, after the version line when both share standard output.
const std::string k_banner =
    "\t\tTazel (verison 73: \"string-set-tra\")\n\nusage: Tazel [options] D,DLG,TRA,TP,TP2-files"
    "\n\nGeneral Input Options:\n\n";
// The last lines of the usage, which the help test requires at the very end of the output.
const std::string k_usage_end =
    "  --no-progress \tdo not show a progress line on the terminal\n\nHelp Options:\n\n"
    "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n"
    "  -h\t\tdisplay this list of options\n  --version\tdisplay the version number and exit\n";
const std::string k_try_help = "Try 'tazel --help' for the list of options.\n";
const std::string k_pause = "\n\t\tPress Enter For More Options\n";

// Counts overlapping hits too, since each search resumes one character after the last hit. An
// empty `what` matches at every position, giving size + 1.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CommandLine, NoArgumentsPrintsUsageAndExits1) {
  TempDir dir;
  RunResult r = run_tazel({}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line(), r.out);
  // Without arguments the usage goes to standard error, while standard output holds just the
  // version line.
  EXPECT_EQ(0u, r.err.find(k_banner));
}

TEST(CommandLine, HelpGoesToStandardOutputAndExits0) {
  TempDir dir;
  for (std::string word : {"--help", "-help", "-h"}) {
    // The unknown option after the help word would give status 2 if it were reached, so status 0
    // shows that the help word ends the parse.
    RunResult r = run_tazel({"--nogame", word, "--bogus"}, in_dir(dir));
    EXPECT_EQ(0, r.status) << word;
    EXPECT_EQ("", r.err) << word;
    ASSERT_EQ(0u, r.out.find(version_line() + k_banner + "  --game X\tset main game directory to X\n"))
        << word;
    EXPECT_TRUE(contains(r.out, "  --uninstall \tanswer all TP2 questions with 'Uninstall'\n\n"
                                "General Output Options:\n\n  --out X\temit all output files"));
    EXPECT_TRUE(contains(r.out, "\n   \nITM/SPL Options:\n\n  --list-eff X\t"));
    // The last occurrence starting exactly k_usage_end.size() characters before the end means the
    // output ends with that text.
    EXPECT_EQ(r.out.size() - k_usage_end.size(), r.out.rfind(k_usage_end)) << word;
  }
}

TEST(CommandLine, VersionPrintsOneLineAndExits0) {
  TempDir dir;
  // As with help, the trailing unknown option must not be reached.
  RunResult r = run_tazel({"--nogame", "--version", "--bogus"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("tazel 73\n", r.out);
  EXPECT_EQ("", r.err);
}

struct ParserCase {
  std::vector<std::string> args;
  int status;
  std::string err;  // the whole of standard error; the program path stands for %s
  std::string out;  // after the version line
};

TEST(CommandLine, BadOptionsAreOneLineAndAHintWithStatus2) {
  // The cases cover unknown options, missing values, values of the wrong kind and a value given to
  // a flag. For `--bogus=1` the message names the part before the equals sign alone.
  const ParserCase cases[] = {
      {{"-x"}, 2, "%s: unknown option `-x'.\n" + k_try_help, ""},
      {{"--bogus=1"}, 2, "%s: unknown option `--bogus'.\n" + k_try_help, ""},
      {{"--string"}, 2, "%s: option `--string' needs an argument.\n" + k_try_help, ""},
      {{"--nogame", "--out"}, 2, "%s: option `--out' needs an argument.\n" + k_try_help, ""},
      {{"--string", "abc"}, 2,
       "%s: wrong argument `abc'; option `--string' expects an integer.\n" + k_try_help, ""},
      {{"--string=abc"}, 2,
       "%s: wrong argument `abc'; option `--string' expects an integer.\n" + k_try_help, ""},
      {{"--nogame=1"}, 2, "%s: option `--nogame' takes no argument.\n" + k_try_help, ""},
      {{"--textout", "no/such/dir/out.txt"}, 2,
       "%s: wrong argument `no/such/dir/out.txt'; option `--textout' expects a writable file.\n" +
           k_try_help,
       ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunResult r = run_tazel(c.args, in_dir(dir, "screen"));
    std::string expected_err = c.err;
    // Replaces the first %s and no other, so an expected text may hold just one.
    if (auto at = expected_err.find("%s"); at != std::string::npos)
      expected_err.replace(at, 2, tazel_path());
    EXPECT_EQ(c.status, r.status) << c.args[0];
    EXPECT_EQ(expected_err, r.err) << c.args[0];
    EXPECT_EQ(version_line() + c.out, r.out) << c.args[0];
  }
}

TEST(CommandLine, UnknownFileArgumentsAndNoArgumentsKeepTheUsageOnStandardError) {
  TempDir dir;
  RunResult unknown = run_tazel({"foo.bmp"}, in_dir(dir));
  EXPECT_EQ(1, unknown.status);
  // The two streams split the report: the message about the argument is on standard output, the
  // usage on standard error.
  EXPECT_EQ(version_line() + "Unknown argument: [foo.bmp]\n\n", unknown.out);
  EXPECT_EQ(0u, unknown.err.find(k_banner));
  // After "--" a word that looks like an option is a file argument.
  RunResult after_dashes = run_tazel({"--nogame", "--", "--help"}, in_dir(dir));
  EXPECT_EQ(1, after_dashes.status);
  EXPECT_EQ(version_line() + "Unknown argument: [--help]\n\n", after_dashes.out);
}

TEST(CommandLine, OptionValuesMayBeJoinedWithEquals) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}, {"One", ""}});
  game.write_to(dir.path().string());
  RunResult r = run_tazel({"--string=1", "--textout=out.txt", "--strfind=Zer"}, in_dir(dir));
  EXPECT_EQ(0, r.status) << r.err;
  // The strings still appear on standard output although --textout names a file, and `Zer` finds
  // string 0 by a part of its text.
  EXPECT_TRUE(contains(r.out, "String #1 is ~One~\nString #0 is ~Zero~\n")) << r.out;
}

TEST(CommandLine, IntegerArgumentsTakeEveryNotation) {
  TempDir dir;
  // One value each in hexadecimal, negative decimal, octal and binary.
  for (std::string value : {"0x1F", "-12", "0o17", "0b101"}) {
    RunResult r = run_tazel({"--nogame", "--traify#", value}, in_dir(dir));
    EXPECT_EQ(0, r.status) << value << r.err;
  }
  // Refused are a prefix without digits, a number with a letter after it, and two numbers too
  // large for 64 bits.
  for (std::string value : {"0x", "12a", "99999999999999999999", "0xFFFFFFFFFFFFFFFFFF"}) {
    RunResult r = run_tazel({"--nogame", "--traify#", value}, in_dir(dir));
    EXPECT_EQ(2, r.status) << value;
  }
}

TEST(CommandLine, UsagePagesAfterTenRowsThenEveryElevenOnATerminal) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  TempDir dir;
  RunOptions options = on_terminal(in_dir(dir, "vt100"));
  // One Enter for each of the five pauses expected below.
  options.input = "\n\n\n\n\n";
  RunResult r = run_tazel({"--help"}, options);
  EXPECT_EQ(0, r.status);
  const std::string& shown = r.terminal;
  EXPECT_EQ(5u, count(shown, k_pause));
  auto banner = shown.find(k_banner);
  auto first = shown.find(k_pause);
  ASSERT_NE(std::string::npos, banner);
  // Each option row here starts with two spaces and two dashes, so counting that text between the
  // banner and the first pause counts rows.
  EXPECT_EQ(10u, count(shown.substr(banner, first - banner), "  --"));
  auto second = shown.find(k_pause, first + 1);
  // The second page is what lies between the end of the first pause text and the start of the
  // second.
  std::string page = shown.substr(first + k_pause.size(), second - first - k_pause.size());
  EXPECT_EQ(0u, page.find("  --backup X"));
  // These two checks pin where the page ends: `--traify X` is still on it, `--traify#` is not.
  EXPECT_TRUE(contains(page, "  --traify X"));
  EXPECT_FALSE(contains(page, "  --traify#"));
}

// Paging reads standard input, so it happens only when a person is there to answer: both
// standard input and the usage's stream are terminals (an unset TERM pages too).
TEST(CommandLine, UsagePagesOnlyWhenInputAndItsStreamAreTerminals) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  TempDir dir;
  struct Case {
    std::string streams;
    bool unset_term;
    std::size_t pauses;
  };
  // --help writes to standard output, so `in,err` gives no pause although standard error is a
  // terminal; `out,err` gives none because nobody can answer.
  const Case cases[] = {{"in,out,err", true, 5}, {"in,err", false, 0}, {"out,err", false, 0},
                        {"", false, 0}};
  for (const Case& c : cases) {
    RunOptions options = on_terminal(in_dir(dir, "screen"), c.streams);
    if (c.unset_term) options.unset_env = {"TERM"};
    // A TERM entry left in `env` could bring back the variable that the first case wants unset, so
    // it is dropped for every case and put back where needed.
    options.env.erase("TERM");
    if (!c.unset_term) options.env["TERM"] = "screen";
    options.input = "\n\n\n\n\n";
    options.timeout_seconds = 20;
    RunResult r = run_tazel({"--help"}, options);
    EXPECT_EQ(0, r.status) << c.streams;
    // The usage lands in `out` or in `terminal` depending on the streams of the case, so both are
    // searched.
    EXPECT_EQ(c.pauses, count(r.out + r.terminal, "Press Enter For More Options")) << c.streams;
  }
  // A bad option never reads: TERM=screen with input on a terminal does not wait.
  RunOptions options = on_terminal(in_dir(dir, "screen"));
  // No input is supplied here, so a run that waited for Enter would meet this limit.
  options.timeout_seconds = 20;
  RunResult bad = run_tazel({"--bogus"}, options);
  EXPECT_EQ(2, bad.status);
  EXPECT_TRUE(contains(bad.terminal, k_try_help));
  EXPECT_FALSE(contains(bad.terminal, "Press Enter"));
}

TEST(CommandLine, LogHoldsHeaderAndTimingsWithCrLf) {
  TempDir dir;
  RunResult r = run_tazel({"--log", "x.log", "--nogame"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  std::string log = read_file(dir.file("x.log"));
  // The header repeats the command line, starting with the program path, and its lines end in CR
  // LF.
  EXPECT_EQ(0u, log.find("Tazel v 73 Log\r\n\r\n " + tazel_path() + " --log x.log --nogame\r\n"));
  EXPECT_NE(std::string::npos, log.find("\r\n\t\tTazel Timings\r\nTOTAL                                   "));
  // The timings belong to the log alone and must not show up on standard output.
  EXPECT_EQ(std::string::npos, r.out.find("Timings"));
}

TEST(CommandLine, LogThatCannotBeOpenedWarns) {
  TempDir dir;
  RunResult r = run_tazel({"--log", "no/such/dir/x.log", "--nogame"}, in_dir(dir));
  // A log that cannot be opened costs a warning, not the run.
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("WARNING: unable to open log file [no/such/dir/x.log]: Sys_error(ENOENT"));
}

// "Press ENTER to exit." waits for a person: only with standard input on a terminal, and
// not when the answers were given with --yes or --uninstall.
TEST(CommandLine, InstallerScriptsPauseAtExitOnlyForAPersonAtATerminal) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  TempDir dir;
  write_file(dir.file("mod.tp2"), "BACKUP ~backup~ AUTHOR ~me~\n");
  struct Case {
    std::vector<std::string> args;
    std::string streams;
    bool pauses;
  };
  // Unlike the paging of the usage, this pause looks at standard input alone, so `in` is enough
  // even with the output piped. The last case has a terminal but no script, and does not pause.
  const Case cases[] = {
      {{"--nogame", "mod.tp2"}, "in,out,err", true},
      {{"--nogame", "mod.tp2"}, "in", true},
      {{"--nogame", "mod.tp2"}, "out,err", false},
      {{"--nogame", "mod.tp2", "--yes"}, "in,out,err", false},
      {{"--nogame", "mod.tp2", "--uninstall"}, "in,out,err", false},
      {{"--nogame"}, "in,out,err", false},
  };
  for (const Case& c : cases) {
    RunOptions options = on_terminal(in_dir(dir), c.streams);
    // Pairs the prompt with the Enter that answers it, so the run can end in the cases that pause.
    options.typed = {{"Press ENTER to exit.\n", "\n"}};
    options.timeout_seconds = 20;
    RunResult r = run_tazel(c.args, options);
    const std::string shown = r.out + r.terminal;
    EXPECT_EQ(0, r.status) << c.streams << " " << c.args.back();
    // Compares in both directions: the prompt must be there when `pauses` is true and absent when
    // it is false.
    EXPECT_EQ(c.pauses, contains(shown, "\nPress ENTER to exit.\n")) << c.streams << c.args.back();
  }
}

// A file named on the command line that does not exist fails the run; an empty one is run
// as empty.
TEST(CommandLine, MissingScriptsAndTranslationsFailTheRun) {
  TempDir dir;
  write_file(dir.file("empty.tp2"), "");
  RunResult tp2 = run_tazel({"--nogame", "mod.tp2"}, in_dir(dir));
  EXPECT_EQ(1, tp2.status);
  const std::string tp2_error =
      "ERROR: problem parsing TP file [mod.tp2]: Sys_error(ENOENT, \"mod.tp2: No such file or "
      "directory\")\n";
  // The same error is required on both streams, whole, with the system's reason in it.
  EXPECT_TRUE(contains(tp2.out, tp2_error)) << tp2.out;
  EXPECT_TRUE(contains(tp2.err, tp2_error)) << tp2.err;
  RunResult tra = run_tazel({"--nogame", "mod.tra"}, in_dir(dir));
  EXPECT_EQ(1, tra.status);
  EXPECT_TRUE(contains(tra.err, "ERROR: problem parsing TRA file [mod.tra]: Sys_error(ENOENT"));
  // An empty script exists and parses, so unlike the missing one it ends with status 0.
  EXPECT_EQ(0, run_tazel({"--nogame", "empty.tp2"}, in_dir(dir)).status);
}

// A job that did not do what it was asked ends the run with status 1, and a run that did
// everything with 0.
TEST(CommandLine, RequestsNotDoneMakeTheStatus1) {
  TempDir dir;
  // The game has a single string, so number 0 can be shown and number 1 is the first past the end.
  TestGame game = game_with({{"Zero", ""}});
  game.resources.push_back({"SWORD", 0x3ED, "item", 0});
  game.write_to(dir.path().string());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Each failing case has a working partner: the same option with a string or resource that
  // exists. The last one finds the resource but has no folder to write it to.
  const Case cases[] = {
      {{"--string", "0"}, 0},
      {{"--string", "1"}, 1},
      {{"--biff-get", "SWORD.ITM"}, 0},
      {{"--biff-get", "MISSING.ITM"}, 1},
      {{"--biff-get", "SWORD.ITM", "--out", "no/such/folder"}, 1},
  };
  for (const Case& c : cases) {
    RunResult r = run_tazel(c.args, in_dir(dir));
    // Reads args[1], so each case needs at least two arguments.
    EXPECT_EQ(c.status, r.status) << c.args[1] << r.out;
  }
}

// Every problem line also reaches standard error (whole, from its ERROR or WARNING line on),
// once when standard output is standard error too; a run that printed an ERROR exits 1.
TEST(CommandLine, ProblemLinesAlsoReachStandardError) {
  TempDir dir;
  TestGame game = game_with({{"Zero", ""}});
  game.write_to(dir.path().string());
  // Provokes two warnings, one from the log's path and one from giving --biff-type without
  // --biff-str, next to a search that works.
  RunResult r = run_tazel({"--log", "no/such/dir/x.log", "--biff-type", "ITM", "--strfind", "Zero"},
                          in_dir(dir));
  EXPECT_EQ(0, r.status) << r.err;
  // Compares the whole stream, so the order of the warnings counts and nothing else may be written
  // there.
  EXPECT_EQ(
      "WARNING: unable to open log file [no/such/dir/x.log]: Sys_error(ENOENT, "
      "\"no/such/dir/x.log: No such file or directory\")\n"
      "WARNING: Please specify both --biff-type EXT and --biff-str STRING\n",
      r.err);
  EXPECT_TRUE(contains(r.out, "String #0 is ~Zero~\n"));

  TempDir no_game;
  RunResult failed = run_tazel({"--game", "nowhere"}, in_dir(no_game));
  EXPECT_EQ(1, failed.status);
  EXPECT_TRUE(contains(failed.err, "ERROR: Failure(\"Unable to find CHITIN.KEY")) << failed.err;
  // Wine draws a console of its own on a terminal.
  if (testing_windows_program()) return;
  // With both streams on one terminal, a message sent to each of them would show twice.
  RunResult together = run_tazel({"--game", "nowhere"}, on_terminal(in_dir(no_game), "out,err"));
  EXPECT_EQ(1u, count(together.terminal, "ERROR: Failure(\"Unable to find CHITIN.KEY"))
      << together.terminal;
}

// What a terminal shows after `bytes`: carriage returns go back to the start of the line,
// ESC [ K erases the rest of it.
std::string screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Taken anew for each byte, because emplace_back below may move the lines in memory.
    std::string& line = lines.back();
    if (bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(std::min(line.size(), column));
      // Steps over two of the three bytes of the sequence; the loop's own increment takes the
      // third.
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      // The column never passes the end of the line, so when it is not inside the line it equals
      // its length and push_back writes at the cursor.
      if (column < line.size())
        line[column] = bytes[i];
      else
        line.push_back(bytes[i]);
      ++column;
    }
  }
  std::string text;
  // Newlines go between lines and not after the last, so a screen whose only line was erased comes
  // out as an empty string.
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  return text;
}

// Sets up a game with one string and a single D file that begins three dialogues, which fixes the
// totals the progress line must show: one file, three actions, three dialogues.
class Progress : public ::testing::Test {
 protected:
  // Also called a second time inside a test, to write the starting files again after a run has
  // changed them.
  void SetUp() override {
    game_with({{"Zero", ""}}).write_to(dir.path().string());
    std::string d;
    for (const char* name : {"ONE", "TWO", "THREE"})
      d += "BEGIN " + std::string(name) + " IF ~~ THEN BEGIN s SAY ~Hello from " + name +
           "~ IF ~~ THEN EXIT END\n";
    write_file(dir.file("a.d"), d);
    std::filesystem::create_directories(dir.path() / "override");
  }
  // An empty `terminal_streams` leaves everything piped; otherwise the named streams are put on a
  // terminal. The strings go to dialog.tlk in the game folder itself, so one call changes what the
  // next one starts from.
  RunResult compile(const std::string& terminal_streams, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"a.d", "--out", "override", "--tlkout", "dialog.tlk"};
    args.insert(args.end(), more.begin(), more.end());
    RunOptions options = in_dir(dir);
    if (!terminal_streams.empty()) options = on_terminal(options, terminal_streams);
    return run_tazel(args, options);
  }
  TempDir dir;
};

// On a terminal the line counts the work and the files, and is gone when the run ends.
TEST_F(Progress, ALineOnTheTerminalCountsTheWorkAndIsErasedAtTheEnd) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  RunResult r = compile("err");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(contains(r.terminal, "\rD files parsed 0/1, 0 files written, ")) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, "\rD actions 0/3, 0 files written, ")) << r.terminal;
  EXPECT_TRUE(contains(r.terminal, "\rdialogues saved 0/3, 0 files written")) << r.terminal;
  // Once the bytes are replayed nothing may remain, not even a newline, so the line was erased in
  // place.
  EXPECT_EQ("", screen(r.terminal));
  EXPECT_TRUE(contains(r.out, "[ONE.DLG] saved"));
}

// Lines printed while it shows erase it first: the screen holds exactly what standard
// output holds without a terminal.
TEST_F(Progress, OtherOutputErasesTheLineFirst) {
  if (testing_windows_program()) GTEST_SKIP() << "Wine draws a console of its own on a terminal";
  RunResult piped = compile("");
  // The first run wrote new strings to dialog.tlk. Writing the game again gives both runs the same
  // start, without which their outputs could differ for reasons other than the terminal.
  SetUp();
  RunResult shown = compile("out,err");
  EXPECT_EQ(0, shown.status);
  EXPECT_TRUE(contains(shown.terminal, "\x1b[K"));
  EXPECT_EQ(piped.out, screen(shown.terminal));
}

TEST_F(Progress, NeitherWithNoProgressNorWithoutATerminal) {
  RunResult off = compile("err", {"--no-progress"});
  EXPECT_EQ(0, off.status);
  // Standard error is a terminal here, so it is the option that keeps the line away; the piped run
  // below has no option and stays silent for want of a terminal.
  EXPECT_EQ("", off.terminal);
  RunResult piped = compile("");
  EXPECT_EQ("", piped.err);
}

}  // namespace
}  // namespace tazel::testing

namespace tazel::testing {
namespace {

TEST(SetupMode, ProgramNamedSetupLogsAndPausesWithoutArguments) {
  TempDir dir;
  write_file(dir.file("MYMOD.TP2"), "BACKUP ~x~");
  RunOptions options = in_dir(dir);
  // The log's name comes from the last part of this path, upper-cased and with its extension
  // changed: `Setup-MyMod.exe` gives SETUP-MYMOD.DEBUG.
  options.argv0 = "C:\\Games\\Setup-MyMod.exe";
  RunResult r = run_tazel({}, options);
  // The folder holds a script but no game, so the run fails, and the log must record why.
  EXPECT_EQ(1, r.status);
  std::string log = read_file(dir.file("SETUP-MYMOD.DEBUG"));
  EXPECT_EQ(0u, log.find("Tazel v 73 Log\r\n\r\n C:\\Games\\Setup-MyMod.exe\r\n"));
  EXPECT_NE(std::string::npos, log.find("Unable to find CHITIN.KEY"));
  // Without a terminal, no pause.
  EXPECT_FALSE(contains(r.out, "Press ENTER"));
}

}  // namespace
}  // namespace tazel::testing
