/*
 * Checks that reading a command line fills an Options value without touching files, and that
 * applying this value is what opens files and ends the run. The parser tests inspect the fields,
 * the stop and the file steps, which steps_of flattens into one comparable string. The
 * ApplyOptions test passes parsed values to apply_options through apply_quietly, then looks at the
 * exit status and the files left on disk. The remaining tests cover the loader's settings and the
 * choice of setup scripts, the latter against real files in a temporary directory.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/files.h"
#include "base/messages.h"
#include "game/settings.h"
#include "support/runner.h"

namespace tazel {
namespace {

using Kind = FileStep::Kind;

// Renders each step as kind:path plus a space, in list order, so one string comparison covers
// kinds, paths and order together. Expected strings therefore end in a space. The step's option is
// not rendered.
std::string steps_of(const Options& options) {
  std::string text;
  for (const FileStep& step : options.file_steps) {
    const char* kind = step.kind == Kind::OpenLog            ? "log"
                       : step.kind == Kind::OpenTextOutput   ? "textout"
                       : step.kind == Kind::AppendTextOutput ? "textapp"
                                                             : "setup";
    text += std::string(kind) + ":" + step.path + " ";
  }
  return text;
}

TEST(ParseCommandLine, ReadsEveryWordIntoTheValueAndTouchesNothingElse) {
  testing::TempDir dir;
  // Locals are destroyed in reverse order, so the working-directory guard goes before the
  // directory object it was built from.
  testing::ScopedCwd cwd(dir.path());
  Options o = parse_command_line(
      {"tazel",     "--game",     "g1",          "--search", "s",     "--game",    "g2",
       "main.tlk",  "--ftlkin",   "f.tlk",       "--log",    "a.log", "--textapp", "t.txt",
       "--autolog", "--nofrom",   "--biff-name", "0x10",     "a.d",   "b.D",       "x.dlg",
       "i.itm",     "--list-eff", "e.eff",       "s.tp2",    "--yes", "--backup",  "bk"},
      false);
  EXPECT_EQ((std::deque<std::string>{"g2", "g1"}), o.game_dirs);
  EXPECT_EQ((std::vector<std::string>{"s"}), o.search_dirs);
  EXPECT_EQ("main.tlk", o.tlk_path);
  EXPECT_EQ("f.tlk", o.ftlk_path);
  // The bare --autolog adds a log step with its own file name, and it stays behind the --textapp
  // step because steps keep the order of the words.
  EXPECT_EQ("log:a.log textapp:t.txt log:TSETUP.DEBUG ", steps_of(o));
  EXPECT_FALSE(o.d_output.from);
  // Integer arguments accept the 0x prefix: 0x10 is read as 16.
  EXPECT_EQ(16, o.biff_name_offset);
  // a.d is pushed to the front first and b.D after it, so b.D leads. The extension is recognised
  // in either case, while the stored path keeps its spelling.
  EXPECT_EQ((std::deque<std::string>{"b.D", "a.d"}), o.d_files);
  EXPECT_EQ("X", o.dlg_files.front().base);
  // A plain i.itm argument lands in the same list as the value of --list-eff, again with the later
  // word in front.
  EXPECT_EQ((std::deque<std::string>{"e.eff", "i.itm"}), o.effect_files);
  EXPECT_EQ((std::vector<std::string>{"s.tp2"}), o.tp2_files);
  EXPECT_TRUE(o.always_yes);
  EXPECT_EQ("bk", o.backup_dir);
  EXPECT_FALSE(o.setup_mode);
  EXPECT_FALSE(o.stop);
  // Nothing took effect yet.
  EXPECT_EQ(nullptr, log_channel());
  // The words name a.log, t.txt and TSETUP.DEBUG as outputs, so a directory that is still empty
  // shows that parsing opened none of them.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ParseCommandLine, SetupModeActsWhereItStands) {
  Options by_option = parse_command_line(
      {"/x/My-Setup.exe", "--tlkout", "mine.tlk", "--autotp", "--ftlkout", "f.tlk", "a.tp2"},
      false);
  EXPECT_TRUE(by_option.setup_mode);
  EXPECT_TRUE(by_option.pause_at_exit);
  // Setup mode sets its table names at the point where --autotp stands: the earlier mine.tlk is
  // overwritten, while the later --ftlkout value replaces the one set by the mode.
  EXPECT_EQ("dialog.tlk", by_option.tlkout);
  EXPECT_EQ("f.tlk", by_option.ftlkout);
  EXPECT_EQ("dialog.tlk", by_option.tlk_path);
  // The path /x/My-Setup.exe is reduced to MY-SETUP. The setup step carries this base name, not a
  // script file, because the scripts are looked up when the step runs.
  EXPECT_EQ("log:MY-SETUP.DEBUG setup:MY-SETUP ", steps_of(by_option));

  Options by_name = parse_command_line({"setup-mod", "--log", "l.log", "--tlkin", "t.tlk"}, true);
  EXPECT_TRUE(by_name.setup_mode);
  // With the second argument true the mode comes before the first word, so its two steps precede
  // the log that --log asks for.
  EXPECT_EQ("log:SETUP-MOD.DEBUG setup:SETUP-MOD log:l.log ", steps_of(by_name));
  EXPECT_EQ("t.tlk", by_name.tlk_path);
  // No word names a female table here, so the mode's own choice remains, whereas --tlkin has
  // replaced its main table.
  EXPECT_EQ("dialogf.tlk", by_name.ftlk_path);
}

TEST(ParseCommandLine, StopsAtHelpOrTheFirstErrorKeepingTheStepsBeforeIt) {
  using StopKind = CommandLineStop::Kind;
  // Each case starts with the program name, --log and a.log, so words[3] is the word under test
  // and serves as the failure label. A new case needs at least four words.
  struct Case {
    std::vector<std::string> words;
    StopKind kind;
    std::string message;
  };
  // Words after the stopping one must leave no trace, hence the second --log in several rows. In
  // the row with --string= the empty joined value is what gets rejected; the 5 behind it is not
  // taken instead.
  const Case cases[] = {
      {{"p", "--log", "a.log", "-x", "--log", "b.log"}, StopKind::BadOption,
       "p: unknown option `-x'.\n"},
      {{"p", "--log", "a.log", "--help", "--log", "b.log"}, StopKind::Help, ""},
      {{"p", "--log", "a.log", "-help"}, StopKind::Help, ""},
      {{"p", "--log", "a.log", "-h", "-x"}, StopKind::Help, ""},
      {{"p", "--log", "a.log", "--version", "--help"}, StopKind::Version, ""},
      {{"p", "--log", "a.log", "--string"}, StopKind::BadOption,
       "p: option `--string' needs an argument.\n"},
      {{"p", "--log", "a.log", "--string=", "5"}, StopKind::BadOption,
       "p: wrong argument `'; option `--string' expects an integer.\n"},
      {{"p", "--log", "a.log", "--string", "1x", "--log", "b.log"}, StopKind::BadOption,
       "p: wrong argument `1x'; option `--string' expects an integer.\n"},
      {{"p", "--log", "a.log", "--nogame=yes"}, StopKind::BadOption,
       "p: option `--nogame' takes no argument.\n"},
      {{"p", "--log", "a.log", "--bogus=1"}, StopKind::BadOption, "p: unknown option `--bogus'.\n"},
      {{"p", "--log", "a.log", "foo.bmp", "--log", "b.log"}, StopKind::UnknownArgument,
       "Unknown argument: [foo.bmp]\n\n"},
      {{"p", "--log", "a.log", "--", "--help"}, StopKind::UnknownArgument,
       "Unknown argument: [--help]\n\n"},
  };
  for (const Case& c : cases) {
    Options o = parse_command_line(c.words, false);
    // ASSERT leaves the test when there is no stop, which keeps the next lines from dereferencing
    // an empty optional.
    ASSERT_TRUE(o.stop) << c.words[3];
    EXPECT_EQ(c.kind, o.stop->kind) << c.words[3];
    EXPECT_EQ(c.message, o.stop->message) << c.words[3];
    EXPECT_EQ("log:a.log ", steps_of(o)) << c.words[3];
  }
}

TEST(ParseCommandLine, ValuesJoinedWithEqualsAndFilesAfterTheDoubleDash) {
  Options o = parse_command_line({"p", "--out=over=ride", "--string=0x10", "--tlkout=", "--",
                                  "-odd.d", "--game.tp2"},
                                 false);
  EXPECT_FALSE(o.stop);
  // The word is split at its first equals sign, so the value keeps the second one.
  EXPECT_EQ("over=ride", o.out_dir);
  EXPECT_EQ((std::deque<long long>{16}), o.strings);
  // An empty joined value still counts as given: the optional holds an empty string and is not
  // unset.
  EXPECT_EQ("", o.tlkout);
  EXPECT_EQ((std::deque<std::string>{"-odd.d"}), o.d_files);
  EXPECT_EQ((std::vector<std::string>{"--game.tp2"}), o.tp2_files);
  // A value taken as the next word is taken whatever it looks like.
  Options next = parse_command_line({"p", "--out", "--", "--textout", "-x"}, false);
  EXPECT_EQ("--", next.out_dir);
  ASSERT_EQ(1u, next.file_steps.size());
  EXPECT_EQ("-x", next.file_steps[0].path);
}

// Runs apply_options with the console captured; returns the exit status it ended with, or
// -1 when it returned.
int apply_quietly(Options& options) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Stays -1 when apply_options returns normally, which keeps a plain return distinct from an exit
  // with status 0.
  int status = -1;
  try {
    apply_options(options);
  } catch (const CommandLineExit& exit) {
    status = exit.status;
  }
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  return status;
}

TEST(ApplyOptions, OpensTheFilesInOrderBeforeReportingTheStop) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  testing::write_file("t.txt", "old\n");
  Options stopped =
      parse_command_line({"p", "--textapp", "t.txt", "--log", "a.log", "x.bmp"}, false);
  EXPECT_EQ(1, apply_quietly(stopped));
  close_log();
  // The stop's message reaches a.log because the log step runs before the stop is reported.
  EXPECT_NE(std::string::npos, testing::read_file("a.log").find("Unknown argument: [x.bmp]"));
  // The old line survives because --textapp opens for appending, and the message and usage text do
  // not go to the text output.
  EXPECT_EQ("old\n", testing::read_file("t.txt"));
  reset_messages();

  // A text output that cannot be opened ends the run there: later steps do not happen.
  Options unwritable = parse_command_line(
      {"p", "--textout", "no/such/dir/t.txt", "--log", "b.log", "--string", "x"}, false);
  EXPECT_EQ(2, apply_quietly(unwritable));
  // The bad --string value would also end the run with status 2, so the status alone cannot tell
  // which failure came first. The absence of b.log shows that it was the text output.
  EXPECT_FALSE(std::filesystem::exists("b.log"));
}

TEST(LoaderSettings, TheCommandLineGivesTheLoaderItsSettings) {
  Options o =
      parse_command_line({"p", "--game", "a", "--game", "b", "--search", "s", "t.tlk"}, false);
  const LoaderSettings settings = loader_settings(o, {".", "C:/Games/BG2"});
  // Both --game values come before the usual directories, the last given first: a then b yields b,
  // a.
  EXPECT_EQ((std::deque<std::string>{"b", "a", ".", "C:/Games/BG2"}), settings.game_dirs);
  EXPECT_EQ((std::vector<std::string>{".", "s"}), settings.search_dirs);
  EXPECT_EQ("t.tlk", settings.tlk_path);
  EXPECT_FALSE(settings.ftlk_path);
  EXPECT_TRUE(settings.allowed_missing.empty());
}

TEST(SetupScripts, TakeTheBaseNameThenItsSecondPieceThenEveryScript) {
  struct Case {
    const char* base;
    std::vector<std::string> files;
    std::vector<std::string> expected;
  };
  // The rows follow the order of preference. SETUP-MOD-V2 has no script of its own name, so the
  // piece between its dashes selects MOD.TP2 and other.tp2 is ignored. SETUP has no dash and goes
  // straight to the full list, where x.tp does not qualify.
  const Case cases[] = {
      {"SETUP-MOD", {"SETUP-MOD.TP2", "MOD.TP2", "other.tp2"}, {"SETUP-MOD.TP2"}},
      {"SETUP-MOD-V2", {"MOD.TP2", "other.tp2"}, {"MOD.TP2"}},
      {"SETUP-MOD", {"other.tp2", "b.TP2", "notes.txt"}, {"b.TP2", "other.tp2"}},
      {"SETUP", {"MOD.TP2", "x.tp"}, {"MOD.TP2"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    for (const std::string& file : c.files) testing::write_file(file, "BACKUP ~b~");
    std::vector<std::string> chosen = setup_scripts(c.base);
    // Directory listing order is not fixed, so these rows compare sorted lists; the order itself
    // is checked below.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(c.expected, chosen) << c.base;
  }
  // An empty BASE.TP2 counts as missing; then every script, the last listed first.
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  testing::write_file("SETUP-MOD.TP2", "");
  for (const char* file : {"a.tp2", "b.tp2", "c.tp2"}) testing::write_file(file, "x");
  // The expected order comes from a real listing, reversed. It includes the empty SETUP-MOD.TP2,
  // which is passed over as the first choice but is still a .TP2 file in the directory.
  std::vector<std::string> listed = read_directory(".");
  std::vector<std::string> expected;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) expected.push_back(*it);
  EXPECT_EQ(expected, setup_scripts("SETUP-MOD"));
}

}  // namespace
}  // namespace tazel
