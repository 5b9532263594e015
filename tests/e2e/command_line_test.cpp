// The command line end to end: usage and its paging, the parser's messages and exit
// statuses, the log with its timings, and the pause at exit.
#include <gtest/gtest.h>

#include "support/expected.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

const std::string k_banner =
    "\t\tTazel (verison 73: \"string-set-tra\")\n\nusage: Tazel [options] D,DLG,TRA,TP,TP2-files"
    "\n\nGeneral Input Options:\n\n";
const std::string k_usage_end =
    "  --autolog \tlog output and details to TSETUP.DEBUG\n\nHelp Options:\n\n"
    "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CommandLine, NoArgumentsPrintsUsageAndExits1) {
  TempDir dir;
  RunResult r = run_tazel({}, in_dir(dir));
  // The usage shown for a missing argument ends with a failing status, while the same usage asked
  // for with --help ends with 0. In both cases the version line goes to standard output and the
  // usage to standard error.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(version_line(), r.out);
  EXPECT_EQ(0u, r.err.find(k_banner));
}

TEST(CommandLine, HelpPrintsTheWholeUsageAndExits0) {
  TempDir dir;
  RunResult r = run_tazel({"--help"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(version_line(), r.out);
  EXPECT_EQ(0u, r.err.find(k_banner + "  --game X\tset main game directory to X\n"));
  EXPECT_NE(std::string::npos,
            r.err.find("  --uninstall \tanswer all TP2 questions with 'Uninstall'\n\n"
                       "General Output Options:\n\n  --out X\temit all output files"));
  EXPECT_NE(std::string::npos, r.err.find("\n   \nITM/SPL Options:\n\n  --list-eff X\t"));
  // Equal only when the closing text is the very end of the output; anything printed after it
  // would move the match forward.
  EXPECT_EQ(r.err.size() - k_usage_end.size(), r.err.rfind(k_usage_end));
  // The default terminal of in_dir doesn't page; "vt100" and an unset TERM do, as the paging tests
  // below show.
  EXPECT_EQ(0u, count(r.err, "Press Enter"));
}

struct ParserCase {
  std::vector<std::string> args;
  int status;
  std::string err_start;  // before the usage text; the program path stands for %s
  std::string out;        // after the version line
};

TEST(CommandLine, ParserErrorsGiveTheirMessagesAndStatuses) {
  const ParserCase cases[] = {
      {{"-x"}, 2, "%s: unknown option `-x'.\n", ""},
      {{"--string"}, 2, "%s: option `--string' needs an argument.\n", ""},
      {{"--string", "abc"}, 2,
       "%s: wrong argument `abc'; option `--string' expects an integer.\n", ""},
      {{"foo.bmp"}, 1, "", "Unknown argument: [foo.bmp]\n\n"},
      {{"-help"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    RunResult r = run_tazel(c.args, in_dir(dir));
    std::string expected_err = c.err_start;
    // Cases with an empty `err_start` have no placeholder, and for them the usage banner must open
    // the error output.
    if (auto at = expected_err.find("%s"); at != std::string::npos)
      expected_err.replace(at, 2, tazel_path());
    EXPECT_EQ(c.status, r.status) << c.args[0];
    EXPECT_EQ(0u, r.err.find(expected_err + k_banner)) << c.args[0];
    EXPECT_EQ(version_line() + c.out, r.out) << c.args[0];
  }
}

TEST(CommandLine, IntegerArgumentsTakeEveryNotation) {
  TempDir dir;
  // The accepted forms are hexadecimal, negative decimal, octal and binary: 0x1F is 31, 0o17 is 15
  // and 0b101 is 5.
  for (std::string value : {"0x1F", "-12", "0o17", "0b101"}) {
    RunResult r = run_tazel({"--nogame", "--traify#", value}, in_dir(dir));
    EXPECT_EQ(0, r.status) << value << r.err;
  }
  // These fail for different reasons: a prefix without digits, a trailing letter, and two values
  // too large for 64 bits. Each must give status 2, the status of a wrong argument.
  for (std::string value : {"0x", "12a", "99999999999999999999", "0xFFFFFFFFFFFFFFFFFF"}) {
    RunResult r = run_tazel({"--nogame", "--traify#", value}, in_dir(dir));
    EXPECT_EQ(2, r.status) << value;
  }
}

TEST(CommandLine, UsagePagesAfterTenRowsThenEveryEleven) {
  TempDir dir;
  RunOptions options = in_dir(dir, "vt100");
  // Each pause takes one line of input. Five are supplied for the four pauses expected, so the run
  // doesn't wait.
  options.input = "\n\n\n\n\n";
  RunResult r = run_tazel({"--help"}, options);
  EXPECT_EQ(0, r.status);
  const std::string pause = "\n\t\tPress Enter For More Options\n";
  EXPECT_EQ(4u, count(r.err, pause));
  auto first = r.err.find(pause);
  // Option rows start with two spaces and "--", so counting that prefix between the banner and the
  // first pause gives the rows of the first page.
  EXPECT_EQ(10u, count(r.err.substr(k_banner.size(), first - k_banner.size()), "  --"));
  auto second = r.err.find(pause, first + 1);
  // The text between the first two pauses is the second page. It runs from --backup to --traify,
  // and --traify# must already fall on the third.
  std::string page = r.err.substr(first + pause.size(), second - first - pause.size());
  EXPECT_EQ(0u, page.find("  --backup X"));
  EXPECT_NE(std::string::npos, page.find("  --traify X"));
  EXPECT_EQ(std::string::npos, page.find("  --traify#"));
}

TEST(CommandLine, UnsetTermPagesToo) {
  TempDir dir;
  RunOptions options = in_dir(dir);
  // TERM is taken out of the variables the options set and is also named as one to unset, so that
  // the program sees no value at all.
  options.env.erase("TERM");
  options.unset_env = {"TERM"};
  RunResult r = run_tazel({"--help"}, options);
  EXPECT_EQ(4u, count(r.err, "Press Enter For More Options"));
}

TEST(CommandLine, LogHoldsHeaderAndTimingsWithCrLf) {
  TempDir dir;
  RunResult r = run_tazel({"--log", "x.log", "--nogame"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  std::string log = read_file(dir.file("x.log"));
  // The log opens with the version, a blank line and the command line as it was given, each ended
  // by CR LF.
  EXPECT_EQ(0u, log.find("Tazel v 73 Log\r\n\r\n " + tazel_path() + " --log x.log --nogame\r\n"));
  EXPECT_NE(std::string::npos, log.find("\r\n\t\tTazel Timings\r\nTOTAL                                   "));
  EXPECT_EQ(std::string::npos, r.out.find("Timings"));
}

TEST(CommandLine, LogThatCannotBeOpenedWarns) {
  TempDir dir;
  RunResult r = run_tazel({"--log", "no/such/dir/x.log", "--nogame"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  // The match stops at the error code, leaving the rest of the system message free. Status 0 shows
  // that a run goes on without its log, unlike --textout below, which ends with status 2.
  EXPECT_NE(std::string::npos,
            r.out.find("WARNING: unable to open log file [no/such/dir/x.log]: Sys_error(ENOENT"));
}

TEST(CommandLine, TextOutputThatCannotBeOpenedIsAWrongArgument) {
  TempDir dir;
  RunResult r = run_tazel({"--textout", "no/such/dir/out.txt"}, in_dir(dir));
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(0u, r.err.find(tazel_path() + ": wrong argument `no/such/dir/out.txt'; option "
                                          "`--textout' expects a writable file.\n"));
}

TEST(CommandLine, InstallerScriptTurnsOnThePauseAtExit) {
  TempDir dir;
  // No mod.tp2 is written here, yet the run exits with 0 and pauses: naming an installer script is
  // enough to turn the pause on.
  RunResult with = run_tazel({"--nogame", "mod.tp2"}, in_dir(dir));
  EXPECT_EQ(0, with.status);
  EXPECT_NE(std::string::npos, with.out.find("\nPress ENTER to exit.\n"));
  RunResult without = run_tazel({"--nogame"}, in_dir(dir));
  EXPECT_EQ(std::string::npos, without.out.find("Press ENTER"));
}

}  // namespace
}  // namespace tazel::testing

namespace tazel::testing {
namespace {

TEST(SetupMode, ProgramNamedSetupLogsAndPausesWithoutArguments) {
  TempDir dir;
  write_file(dir.file("MYMOD.TP2"), "BACKUP ~x~");
  RunOptions options = in_dir(dir);
  // The log name comes from the last part of this backslash path, without its extension and in
  // upper case: Setup-MyMod.exe gives SETUP-MYMOD.DEBUG.
  options.argv0 = "C:\\Games\\Setup-MyMod.exe";
  RunResult r = run_tazel({}, options);
  EXPECT_EQ(1, r.status);
  std::string log = read_file(dir.file("SETUP-MYMOD.DEBUG"));
  EXPECT_EQ(0u, log.find("Tazel v 73 Log\r\n\r\n C:\\Games\\Setup-MyMod.exe\r\n"));
  EXPECT_NE(std::string::npos, log.find("Unable to find CHITIN.KEY"));
  // The pause must also appear on a failing run; this one ends with status 1 because the directory
  // holds no CHITIN.KEY.
  EXPECT_NE(std::string::npos, r.out.find("\nPress ENTER to exit.\n"));
}

}  // namespace
}  // namespace tazel::testing
