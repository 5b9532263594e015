// Dialogues end to end: .DLG arguments turned into .D files with every emitter option,
// coupled .TRA files and their shared numbering, the --dout and --out naming rules, the
// failures of the job, and --dcmp-from/--dcmp-to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

using namespace std::string_literals;

// Resource type given to the dialogues that go into the game's resources list. Loose dialogues,
// such as those written to override, carry no such number and are named by their .DLG file.
constexpr std::uint16_t k_dlg = 1011;

// FOO: flags 3; state 0 triggered, with a reply, a trigger, an action over two lines, and a
// reply with a journal and a high flag bit; state 1 leads to BAR; state 2 says a strref
// outside the table.
TestDlg foo_dlg() {
  // The tables refer to each other by index, so an inserted state or transition shifts the numbers
  // in the expected texts below, and a change in size also shifts the archive size that one test
  // checks in the log.
  TestDlg foo;
  foo.flags = 3;
  // A state holds its text's strref, its first transition, the number of its transitions and its
  // trigger index, where -1 means no trigger. So {3, 2, 1, -1} says strref 3 and owns just
  // transition 2.
  foo.states = {{0, 0, 2, 0}, {3, 2, 1, -1}, {99, 3, 1, 1}};
  // A transition holds flags, reply, journal, trigger, action, target dialogue and target state.
  // The flags decide which of the others count: 0x1 reply, 0x2 trigger, 0x4 action, 0x8 end of the
  // dialogue, 0x10 journal. In the second entry 0x100 is none of these, so it has to come out as
  // FLAGS 256.
  foo.transitions = {{0x1 | 0x2 | 0x4, 1, 0, 0, 0, "FOO", 1},
                     {0x1 | 0x8 | 0x10 | 0x100, 2, 4, 0, 0, "", 0},
                     {0, 0, 0, 0, 0, "BAR", 0},
                     {0x8, 0, 0, 0, 0, "", 0}};
  foo.state_triggers = {"NumTimesTalkedTo(0)", "Global(\"x\",\"GLOBAL\",1)"};
  foo.transition_triggers = {"True()"};
  // The line break inside the action is CR LF here but a bare line feed in the expected bodies,
  // because crlf() is applied to those as a whole before they are compared.
  foo.actions = {"SetGlobal(\"a\",\"GLOBAL\",1)\r\nEscapeArea()"};
  return foo;
}

// BAR: one state that leads back to FOO's state 1.
TestDlg bar_dlg() {
  TestDlg bar;
  bar.states = {{1, 0, 1, -1}};
  // The target is in lower case on purpose: the emitter has to write it as ~FOO~ and still count
  // it among the transitions that lead to FOO's state 1.
  bar.transitions = {{0, 0, 0, 0, 0, "foo", 1}};
  return bar;
}

// FOO in the archive, BAR loose in the override directory.
TestGame dialogue_game() {
  TestGame game;
  // Entries 0 and 3 are equal, which lets the translation test check that two strrefs can share
  // one number. Entry 2 holds tildes, so it has to be written between double quotes. Valid strrefs
  // end at 4, which makes FOO's 99 invalid.
  game.strings = {{"Hello", ""}, {"Bye", "BYE"}, {"A ~tilde~", ""}, {"Hello", ""},
                  {"Journal", ""}};
  game.resources = {{"FOO", k_dlg, make_dlg(foo_dlg()), 0}};
  return game;
}

// BAR is not in the resources list, so its source in logs and headers is ./override/BAR.DLG. Tests
// that add loose dialogues of their own call this first, as it creates the override directory they
// write to.
void write_game(const TempDir& dir, const TestGame& game) {
  game.write_to(dir.path().string());
  std::filesystem::create_directories(dir.path() / "override");
  write_file(dir.file("override/BAR.DLG"), make_dlg(bar_dlg()));
}

// The comment block expected at the top of a D file. It has bare line feeds, so callers pass it
// through crlf(). The dialogF line is fixed to (none), so it fits only games without a female
// string table; the test that has one turns the header off.
std::string header(const std::string& argument, const std::string& source) {
  return "// creator  : " + tazel_path() +
         " (version 73)\n"
         "// argument : " +
         argument + "\n// game     : .\n// source   : " + source +
         "\n// dialog   : ./dialog.tlk\n// dialogF  : (none)\n\n";
}

// FOO as written with default options, shared by the tests that check the whole file. A from entry
// reads state.transition, with the dialogue's name in front when it is another one: state 1 is
// reached by FOO's own state 0, transition 0, shown as 0.0, and by BAR's, shown as BAR:0.0.
const std::string k_foo_body =
    "BEGIN ~FOO~ 3 // non-zero flags may indicate non-pausing dialogue\n"
    "\n"
    "IF ~NumTimesTalkedTo(0)~ THEN BEGIN 0 // from:\n"
    "  SAY #0 /* ~Hello~ */\n"
    "  IF ~True()~ THEN REPLY #1 /* ~Bye~ [BYE] */ DO ~SetGlobal(\"a\",\"GLOBAL\",1)\n"
    "EscapeArea()~ GOTO 1\n"
    "  IF ~~ THEN REPLY #2 /* \"A ~tilde~\" */ JOURNAL #4 /* ~Journal~ */ FLAGS 256 EXIT\n"
    "END\n"
    "\n"
    "IF ~~ THEN BEGIN 1 // from: 0.0 BAR:0.0\n"
    "  SAY #3 /* ~Hello~ */\n"
    "  IF ~~ THEN EXTERN ~BAR~ 0\n"
    "END\n"
    "\n"
    "IF ~Global(\"x\",\"GLOBAL\",1)~ THEN BEGIN 2 // from:\n"
    "  SAY #99 /* <Invalid Strref 99> */\n"
    "  IF ~~ THEN EXIT\n"
    "END\n";

TEST(DlgToD, WritesEachArgumentWithHeaderAndComments) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  // BAR is handled first, so FOO's state 1 lists FOO's own transition (loaded later) first.
  RunResult r = run_tazel({"FOO.DLG", "BAR.DLG"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  // The whole output is compared, so the order of the lines counts: both dialogues are loaded
  // before the first D file is created. That is what lets BAR's from comment name FOO, which is
  // loaded after it. The 382 bytes are the size of the archive holding FOO, so this number moves
  // whenever foo_dlg() changes size.
  EXPECT_EQ(version_line() + loading_lines(game) +
                loaded_line("./override/BAR.DLG", make_dlg(bar_dlg())) + "[BAR.DLG] loaded\n" +
                "[./data\\Default.bif] 382 bytes, 1 file entries\n"
                "[FOO.DLG] loaded\n"
                "[./BAR.D] created from [BAR.DLG]\n"
                "[./FOO.D] created from [FOO.DLG]\n",
            r.out);
  // FOO comes out of the archive and BAR from a loose file, so the two source lines in the headers
  // differ.
  EXPECT_EQ(crlf(header("FOO.DLG", "./data\\Default.bif") + k_foo_body),
            read_file(dir.file("FOO.D")));
  EXPECT_EQ(crlf(header("BAR.DLG", "./override/BAR.DLG") +
                 "BEGIN ~BAR~\n\nIF ~~ THEN BEGIN 0 // from: FOO:1.0\n"
                 "  SAY #1 /* ~Bye~ [BYE] */\n  IF ~~ THEN EXTERN ~FOO~ 1\nEND\n"),
            read_file(dir.file("BAR.D")));
  // Without --trans no translation file may appear beside the D file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("FOO.TRA")));
}

TEST(DlgToD, CommentOptionsAndTextFirst) {
  TempDir dir;
  TestGame game = dialogue_game();
  game.with_female = true;
  // The female table covers three situations. Strref 0 is the same in both tables and is written
  // once; strref 1 differs only in its sound and strref 3 only in its text, and both are written
  // twice. The table is one entry short, so strref 4 has no female text and shows as <Invalid
  // Strref 4> after the male one.
  game.female_strings = {{"Hello", ""}, {"Bye", "BYEF"}, {"A ~tilde~", ""}, {"Hullo", ""}};
  write_game(dir, game);
  struct Case {
    std::vector<std::string> options;
    std::string d_file;
  };
  // With --nocom alone the header, the from lists, the flags note and the text comments all go.
  // With --noheader and --nofrom the flags note and the strref comments stay. --text swaps the two
  // forms, putting the literal in the code and the strref in the comment, so together with --nocom
  // no strref is left in the file.
  const std::vector<Case> cases = {
      {{"--nocom"},
       "BEGIN ~FOO~ 3\n\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN 0\n  SAY #0\n"
       "  IF ~True()~ THEN REPLY #1 DO ~SetGlobal(\"a\",\"GLOBAL\",1)\nEscapeArea()~ GOTO 1\n"
       "  IF ~~ THEN REPLY #2 JOURNAL #4 FLAGS 256 EXIT\nEND\n\n"
       "IF ~~ THEN BEGIN 1\n  SAY #3\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n\n"
       "IF ~Global(\"x\",\"GLOBAL\",1)~ THEN BEGIN 2\n  SAY #99\n  IF ~~ THEN EXIT\nEND\n"},
      {{"--noheader", "--nofrom", "--text"},
       "BEGIN ~FOO~ 3 // non-zero flags may indicate non-pausing dialogue\n\n"
       "IF ~NumTimesTalkedTo(0)~ THEN BEGIN 0\n  SAY ~Hello~ /* #0 */\n"
       "  IF ~True()~ THEN REPLY ~Bye~ [BYE] ~Bye~ [BYEF] /* #1 */ "
       "DO ~SetGlobal(\"a\",\"GLOBAL\",1)\nEscapeArea()~ GOTO 1\n"
       "  IF ~~ THEN REPLY \"A ~tilde~\" /* #2 */ JOURNAL ~Journal~ <Invalid Strref 4> /* #4 */ "
       "FLAGS 256 EXIT\nEND\n\n"
       "IF ~~ THEN BEGIN 1\n  SAY ~Hello~ ~Hullo~ /* #3 */\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n\n"
       "IF ~Global(\"x\",\"GLOBAL\",1)~ THEN BEGIN 2\n"
       "  SAY <Invalid Strref 99> /* #99 */\n  IF ~~ THEN EXIT\nEND\n"},
      {{"--nocom", "--text", "--noheader"},
       "BEGIN ~FOO~ 3\n\nIF ~NumTimesTalkedTo(0)~ THEN BEGIN 0\n  SAY ~Hello~\n"
       "  IF ~True()~ THEN REPLY ~Bye~ [BYE] ~Bye~ [BYEF] "
       "DO ~SetGlobal(\"a\",\"GLOBAL\",1)\nEscapeArea()~ GOTO 1\n"
       "  IF ~~ THEN REPLY \"A ~tilde~\" JOURNAL ~Journal~ <Invalid Strref 4> FLAGS 256 EXIT\n"
       "END\n\n"
       "IF ~~ THEN BEGIN 1\n  SAY ~Hello~ ~Hullo~\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n\n"
       "IF ~Global(\"x\",\"GLOBAL\",1)~ THEN BEGIN 2\n  SAY <Invalid Strref 99>\n"
       "  IF ~~ THEN EXIT\nEND\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = c.options;
    // The argument is in lower case while the file is still named FOO.D. All cases share one
    // directory, so each run has to replace the file of the run before.
    args.push_back("foo.dlg");
    RunResult r = run_tazel(args, in_dir(dir));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(crlf(c.d_file), read_file(dir.file("FOO.D")));
  }
}

TEST(DlgToD, TranslationFilesShareTheirNumbersAcrossTheRun) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  // BAR stands last and is handled first, so its text takes number 1 and FOO's new texts go on
  // from 2.
  RunResult r = run_tazel({"--trans", "--noheader", "FOO.DLG", "BAR.DLG"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("[./BAR.TRA] created as translation file\n"
                                          "[./BAR.D] created from [BAR.DLG]\n"
                                          "[./FOO.TRA] created as translation file\n"
                                          "[./FOO.D] created from [FOO.DLG]\n"));
  // FOO.TRA leaves out @1 although FOO.D uses it, since a number is listed only in the file of the
  // dialogue that first needed it. The two translation files therefore belong together when FOO.D
  // is compiled.
  EXPECT_EQ(crlf("// BAR translation file\n@1   = ~Bye~ [BYE]\n"), read_file(dir.file("BAR.TRA")));
  // "Bye" keeps number 1 from BAR; strref 3 shows as strref 0 does and shares its number.
  EXPECT_EQ(crlf("// FOO translation file\n@2   = ~Hello~\n@3   = \"A ~tilde~\"\n"
                 "@4   = ~Journal~\n@5   = <Invalid Strref 99>\n"),
            read_file(dir.file("FOO.TRA")));
  // The comments keep the original strref next to the text. This is the one place where states 0
  // and 1 still differ, as both say @2 but come from #0 and #3.
  EXPECT_EQ(crlf("BEGIN ~FOO~ 3 // non-zero flags may indicate non-pausing dialogue\n\n"
                 "IF ~NumTimesTalkedTo(0)~ THEN BEGIN 0 // from:\n"
                 "  SAY @2 /* ~Hello~ #0 */\n"
                 "  IF ~True()~ THEN REPLY @1 /* ~Bye~ [BYE] #1 */ "
                 "DO ~SetGlobal(\"a\",\"GLOBAL\",1)\nEscapeArea()~ GOTO 1\n"
                 "  IF ~~ THEN REPLY @3 /* \"A ~tilde~\" #2 */ JOURNAL @4 /* ~Journal~ #4 */ "
                 "FLAGS 256 EXIT\nEND\n\n"
                 "IF ~~ THEN BEGIN 1 // from: 0.0 BAR:0.0\n  SAY @2 /* ~Hello~ #3 */\n"
                 "  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n\n"
                 "IF ~Global(\"x\",\"GLOBAL\",1)~ THEN BEGIN 2 // from:\n"
                 "  SAY @5 /* <Invalid Strref 99> #99 */\n  IF ~~ THEN EXIT\nEND\n"),
            read_file(dir.file("FOO.D")));

  // A new run starts numbering at 1 again. With --transref the entry is the strref and its text
  // moves into a comment, which stays even under --nocom; the title line of the translation file
  // does go.
  r = run_tazel({"--trans", "--transref", "--nocom", "BAR.DLG"}, in_dir(dir));
  EXPECT_EQ(crlf("@1   = #1 /* ~Bye~ [BYE] */\n"), read_file(dir.file("BAR.TRA")));
  EXPECT_EQ(crlf("BEGIN ~BAR~\n\nIF ~~ THEN BEGIN 0\n  SAY @1\n  IF ~~ THEN EXTERN ~FOO~ 1\nEND\n"),
            read_file(dir.file("BAR.D")));
}

TEST(DlgToD, NonTrivialWeightsAreWarnedAboutAndExplained) {
  TempDir dir;
  TestGame game = dialogue_game();
  // State 2 holds trigger 5 and state 4 trigger 1: state 4's trigger is checked first.
  TestDlg weighted;
  // In state order the trigger indices are 0, 5 and 1. The step down from 5 to 1 is what makes the
  // weights non-trivial, and then each state with a trigger gets a WEIGHT, even state 1, whose
  // index is in its place. States 0 and 3 have no trigger and get none.
  weighted.states = {{0, 0, 0, -1}, {0, 0, 0, 0}, {0, 0, 0, 5}, {0, 0, 0, -1}, {0, 0, 0, 1}};
  // The three empty entries are used by no state; they fill the table so that index 5 exists.
  weighted.state_triggers = {"A()", "B()", "", "", "", "C()"};
  game.resources.push_back({"WEIGHT", k_dlg, make_dlg(weighted), 0});
  game.resources.push_back({"PLAIN", k_dlg, make_dlg(foo_dlg()), 0});
  write_game(dir, game);
  RunResult r = run_tazel({"--noheader", "--nofrom", "weight.dlg", "plain.dlg"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  const std::string rule(50, '/');
  const std::string state = "  SAY #0 /* ~Hello~ */\nEND\n";
  EXPECT_EQ(crlf("BEGIN ~WEIGHT~\n" + rule +
                 "\n// WARNING: this file contains non-trivial WEIGHTs\n" + rule + "\n" +
                 "\nIF ~~ THEN BEGIN 0\n" + state +
                 "\nIF WEIGHT #0 ~A()~ THEN BEGIN 1\n" + state +
                 "\nIF WEIGHT #5 /* Triggers after states #: 4 even though they appear after "
                 "this state */\n~C()~ THEN BEGIN 2\n" +
                 state + "\nIF ~~ THEN BEGIN 3\n" + state +
                 "\nIF WEIGHT #1 ~B()~ THEN BEGIN 4\n" + state),
            read_file(dir.file("WEIGHT.D")));
  // FOO's trigger indices are 0 and 1 in state order, which is the order a reader would assume, so
  // no weight is written. This also shows that the warning for one dialogue does not carry over to
  // the next in the same run.
  EXPECT_EQ(std::string::npos, read_file(dir.file("PLAIN.D")).find("WEIGHT"));

  // The weights are part of the dialogue's meaning and remain under --nocom; just the warning
  // block and the note about state 4 disappear.
  run_tazel({"--noheader", "--nocom", "weight.dlg"}, in_dir(dir));
  EXPECT_EQ(crlf("BEGIN ~WEIGHT~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\nEND\n"
                 "\nIF WEIGHT #0 ~A()~ THEN BEGIN 1\n  SAY #0\nEND\n"
                 "\nIF WEIGHT #5 ~C()~ THEN BEGIN 2\n  SAY #0\nEND\n"
                 "\nIF ~~ THEN BEGIN 3\n  SAY #0\nEND\n"
                 "\nIF WEIGHT #1 ~B()~ THEN BEGIN 4\n  SAY #0\nEND\n"),
            read_file(dir.file("WEIGHT.D")));
}

TEST(DlgToD, DoutNamesAreTakenInOrderByTheArgumentsHandled) {
  TempDir dir;
  TestGame game = dialogue_game();
  game.resources.push_back({"A", k_dlg, make_dlg(bar_dlg()), 0});
  game.resources.push_back({"B", k_dlg, make_dlg(bar_dlg()), 0});
  write_game(dir, game);
  std::filesystem::create_directories(dir.path() / "OUT" / "sub");
  // Handled in the order C, B, A: C takes X.D, B sub/Y.D, A its own name.
  RunResult r = run_tazel({"--out", "OUT", "--trans", "--dout", "X.D", "--dout", "sub/Y.D",
                           "A.DLG", "B.DLG", "BAR.DLG"},
                          in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("[OUT/X.TRA] created as translation file\n"
                                          "[OUT/X.D] created from [BAR.DLG]\n"
                                          "[OUT/sub/Y.TRA] created as translation file\n"
                                          "[OUT/sub/Y.D] created from [B.DLG]\n"
                                          "[OUT/A.TRA] created as translation file\n"
                                          "[OUT/A.D] created from [A.DLG]\n"));
  for (const char* file : {"OUT/X.D", "OUT/X.TRA", "OUT/sub/Y.D", "OUT/sub/Y.TRA", "OUT/A.D"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(file))) << file;

  // An explicit path ignores --out; the translation name cuts at the last dot.
  r = run_tazel({"--out", "OUT", "--trans", "--dout", ".\\here.x.d", "A.DLG"}, in_dir(dir));
  EXPECT_NE(std::string::npos, r.out.find("[.\\here.x.TRA] created as translation file\n"
                                          "[.\\here.x.d] created from [A.DLG]\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("here.x.d")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("here.x.TRA")));
}

TEST(DlgToD, FailuresNameTheArgument) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  // A D file name without any dot has no translation file name.
  std::filesystem::create_directories(dir.path() / "OUT");
  // --trans is not given, yet the missing dot still fails the run: the translation file's name is
  // worked out whether or not that file is wanted.
  RunResult r = run_tazel({"--out", "OUT", "--dout", "nodot", "BAR.DLG"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("[BAR.DLG] loaded\nERROR: problem handling [BAR]: Not_found\n" +
                       final_error("Not_found")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("OUT/nodot")));

  // BAR is handled before NOPE, so a run that wrote each dialogue as soon as it was loaded would
  // leave a BAR.D behind.
  r = run_tazel({"NOPE.DLG", "BAR.DLG"}, in_dir(dir));
  EXPECT_NE(std::string::npos, r.out.find("ERROR: problem handling [NOPE]: Failure(\"resource NOPE.DLG not found\")\n"));
  // Every argument is loaded before any is written.
  EXPECT_FALSE(std::filesystem::exists(dir.file("BAR.D")));

  // The D files written before a failure are in place; the one that failed is not.
  std::filesystem::create_directories(dir.path() / "FOO.D");
  r = run_tazel({"--trans", "FOO.DLG", "BAR.DLG"}, in_dir(dir));
  EXPECT_NE(std::string::npos, r.out.find("ERROR: problem creating [./FOO.D] from [FOO]: "));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("BAR.D")));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("BAR.TRA")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("FOO.TRA")));
}

TEST(DlgToD, BadFilesBecomeEmptyDialogues) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  // The state table starts at byte 52 and a state takes 16 bytes, so the first one would end at
  // 68. Cutting at 60 leaves the header whole and breaks off inside state 0.
  std::string cut = make_dlg(foo_dlg()).substr(0, 60);
  write_file(dir.file("override/CUT.DLG"), cut);
  write_file(dir.file("override/TINY.DLG"), "DLG V1.0");
  RunResult r = run_tazel({"--noheader", "CUT.DLG", "TINY.DLG"}, in_dir(dir));
  // The run goes on after the ERROR line, which its status reports.
  EXPECT_EQ(1, r.status);
  // The warning for TINY ends without a line break, so the loaded message follows on the same
  // line. It is the ERROR line for CUT that makes the status 1.
  EXPECT_NE(std::string::npos,
            r.out.find(loaded_line("./override/TINY.DLG", 8) +
                       "WARNING: TINY is not a valid DLG file (too small)[TINY.DLG] loaded\n" +
                       loaded_line("./override/CUT.DLG", cut) +
                       "ERROR: problem loading state 0: Failure(\"entry 0 of the table at 52 lies "
                       "outside the file\")\n[CUT.DLG] loaded\n"));
  // FOO's flags of 3 are missing here: a dialogue that fails to load is replaced by an empty one
  // as a whole, without keeping the parts that were read.
  EXPECT_EQ(crlf("BEGIN ~CUT~\n"), read_file(dir.file("CUT.D")));
  EXPECT_EQ(crlf("BEGIN ~TINY~\n"), read_file(dir.file("TINY.D")));
}

// Flag words with the top bit set are written as the unsigned numbers the D reader takes
// back (a negative number is not a D word).
TEST(DlgToD, HighFlagBitsReadBackAsTheSameBytes) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  TestDlg high;
  high.flags = 0x80000001u;
  high.states = {{0, 0, 2, -1}};
  // The low five bits are expressed by keywords and the rest by FLAGS. In the first transition 0x8
  // becomes EXIT and 0xFFFFFF00 is left, which is 4294967040; in the second 0x1 becomes REPLY and
  // 0x80000000 is left, which is 2147483648. The second leads to HIGH itself and is therefore a
  // GOTO.
  high.transitions = {{0xFFFFFF00u | 0x8, 0, 0, 0, 0, "", 0}, {0x80000000u | 0x1, 1, 0, 0, 0, "HIGH", 0}};
  const std::string bytes = make_dlg(high);
  write_file(dir.file("override/HIGH.DLG"), bytes);
  for (const char* sub : {"d", "out"}) std::filesystem::create_directories(dir.path() / sub);
  // Text and compiled dialogue go to directories of their own, so the source in override stays as
  // it was. The texts are written as strrefs, so compiling them again gives the same numbers.
  run_tazel({"--noheader", "--nocom", "HIGH.DLG", "--out", "d"}, in_dir(dir));
  EXPECT_EQ(crlf("BEGIN ~HIGH~ 2147483649\n\nIF ~~ THEN BEGIN 0\n  SAY #0\n"
                 "  IF ~~ THEN FLAGS 4294967040 EXIT\n"
                 "  IF ~~ THEN REPLY #1 FLAGS 2147483648 GOTO 0\nEND\n"),
            read_file(dir.file("d/HIGH.D")));
  RunResult r = run_tazel({"d/HIGH.D", "--out", "out"}, in_dir(dir));
  EXPECT_EQ(bytes, read_file(dir.file("out/HIGH.DLG"))) << r.out;
}

// --dcmp-from / --dcmp-to

TEST(DlgCompare, PrintsTheStatesThatDiffer) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  TestDlg changed = foo_dlg();
  // Transition 2 is the single transition of state 1. It led to BAR's state 0 and now leads to
  // FOO's own state 2, so the other two states stay equal.
  changed.transitions[2].next_dialogue = "FOO";
  changed.transitions[2].next_state = 2;
  TestDlg longer = foo_dlg();
  longer.states.push_back({0, 0, 0, -1});
  for (const char* sub : {"a", "b", "c"}) std::filesystem::create_directories(dir.path() / sub);
  write_file(dir.file("a/foo.dlg"), make_dlg(foo_dlg()));
  write_file(dir.file("b/foo.dlg"), make_dlg(changed));
  write_file(dir.file("c/foo.dlg"), make_dlg(longer));

  // Here the archive's FOO is compared with a loose copy of the same bytes, so nothing stands
  // between REPLACE and END. The result goes to the file named by --textout, with CR LF line ends;
  // the comparisons below leave that option out and find it in the run's output with bare line
  // feeds.
  RunResult r = run_tazel(
      {"--textout", "t.txt", "--dcmp-from", "FOO.DLG", "--dcmp-to", "./a/foo.dlg"}, in_dir(dir));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(crlf("REPLACE ~FOO~\n\n\nEND\n"), read_file(dir.file("t.txt")));

  // Only state 1 changed; it is printed as the "to" dialogue has it, whose own states are
  // GOTO targets. Both loads fed the from-index.
  r = run_tazel({"--dcmp-from", "./a/foo.dlg", "--dcmp-to", "./b/foo.dlg"}, in_dir(dir));
  EXPECT_NE(std::string::npos,
            r.out.find(loaded_line("./b/foo.dlg", make_dlg(changed)) +
                       "[foo.DLG] loaded\nREPLACE ~FOO~\n\n"
                       "\nIF ~~ THEN BEGIN 1 // from: 0.0 0.0\n  SAY #3 /* ~Hello~ */\n"
                       "  IF ~~ THEN GOTO 2\nEND\n\nEND\n"))
      << r.out;

  r = run_tazel({"--dcmp-from", "./a/foo.dlg", "--dcmp-to", "./c/foo.dlg"}, in_dir(dir));
  EXPECT_NE(std::string::npos,
            r.out.find("[foo.DLG] loaded\n" +
                       final_error("Failure(\"different number of states\")")))
      << r.out;
  // The numbers of states are compared before printing starts, so a failed comparison leaves no
  // half-written REPLACE block.
  EXPECT_EQ(std::string::npos, r.out.find("REPLACE"));
}

// --dot: a graph for each dialogue the run loads (DLG arguments) or compiles, whose nodes
// and edges are its states and transitions, that Graphviz renders.

std::size_t count_lines(const std::string& text, const std::string& part) {
  // Counts occurrences, not lines: a part that stands twice on one line counts twice. The result
  // is a number of lines only for parts that occur once in a line, as those used below do.
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Renders a graph with Graphviz when it is installed (scripts/setup.sh installs it).
void expect_renders(const std::string& dot_file) {
  // Without Graphviz the check is skipped, so the tests still pass on a developer's machine. On a
  // build server, where CI is set to true, its absence is a failure, so the check cannot drop out
  // unnoticed.
  if (std::system("command -v dot >/dev/null 2>&1") != 0) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
      ADD_FAILURE() << "Graphviz is not installed";
    return;
  }
  // The path goes to the shell between single quotes and so must not hold one itself. The picture
  // is written beside the graph, in the test's temporary directory.
  std::string command = "dot -Tsvg '" + dot_file + "' -o '" + dot_file + ".svg' 2>&1";
  EXPECT_EQ(0, std::system(command.c_str())) << dot_file;
}

TEST(DialogueGraphs, LoadedAndCompiledDialoguesAreDrawn) {
  TempDir dir;
  TestGame game = dialogue_game();
  write_game(dir, game);
  write_file(dir.file("new.d"),
             "BEGIN NEW IF ~~ THEN BEGIN a SAY ~He said \"caf\xE9\" \\ then~\n"
             "  IF ~~ THEN REPLY ~To FOO~ EXTERN FOO 1\n"
             "  IF ~True()~ THEN GOTO b\nEND\n"
             "IF ~~ THEN BEGIN b SAY ~Bye~ IF ~~ THEN EXIT END\n");
  // One run covers both sources of graphs: FOO is loaded from the game and NEW is compiled from
  // text. NEW brings texts of its own, and --tlkout names the string table file to write for them.
  RunResult r = run_tazel({"FOO.DLG", "new.d", "--out", "override", "--tlkout", "new.tlk",
                           "--dot", "graphs", "--dot-conditions", "--noheader"},
                          in_dir(dir));
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "[graphs/FOO.dot] written\n"));
  EXPECT_TRUE(contains(r.out, "[graphs/NEW.dot] written\n"));

  // FOO: 3 states and 4 transitions; state 1 leads to BAR, two transitions end it.
  std::string foo = read_file(dir.file("graphs/FOO.dot"));
  EXPECT_EQ(0u, foo.find("digraph \"FOO\" {\n"));
  // States and transitions both carry this label form, so the transitions are taken off: 7 matches
  // less 4 arrows leaves 3 states. The node for BAR is not among them, as its shape comes before
  // its label.
  EXPECT_EQ(3u, count_lines(foo, " [label=\"") - count_lines(foo, " -> "));
  EXPECT_EQ(4u, count_lines(foo, " -> "));
  EXPECT_TRUE(contains(foo, "  x0 [shape=ellipse, label=\"BAR 0\"];\n")) << foo;
  EXPECT_TRUE(contains(foo, "\\nIF NumTimesTalkedTo(0)\"];\n")) << foo;

  std::string compiled = read_file(dir.file("graphs/NEW.dot"));
  // Three characters need care in a label: the double quote and the backslash get a backslash in
  // front, and the byte E9 becomes the character reference 233. The labels a and b of the source
  // turn into states 0 and 1.
  EXPECT_TRUE(contains(compiled, "  s0 [label=\"0: He said \\\"caf&#233;\\\" \\\\ then\"];\n"))
      << compiled;
  // FOO is loaded in the same run, yet it is drawn in this graph as an outside node. These nodes
  // are numbered for each graph, so x0 is FOO 1 here and BAR 0 in the other.
  EXPECT_TRUE(contains(compiled, "  s0 -> x0 [label=\"To FOO\"];\n")) << compiled;
  EXPECT_TRUE(contains(compiled, "  s0 -> s1 [label=\"(no reply)\\nIF True()\"];\n")) << compiled;
  EXPECT_TRUE(contains(compiled, "  s1 -> end [label=\"(no reply)\"];\n")) << compiled;
  for (const char* file : {"graphs/FOO.dot", "graphs/NEW.dot"}) expect_renders(dir.file(file));
}

TEST(DialogueGraphs, AGraphThatCannotBeWrittenIsAnError) {
  TempDir dir;
  write_game(dir, dialogue_game());
  // A plain file with the folder's name makes it impossible to write a graph inside it.
  write_file(dir.file("graphs"), "a file, not a folder");
  RunResult r = run_tazel({"FOO.DLG", "--dot", "graphs"}, in_dir(dir));
  EXPECT_EQ(1, r.status);
  EXPECT_TRUE(contains(r.err, "ERROR: problem writing graph [graphs/FOO.dot]: ")) << r.err;
  // The graph's failure is reported on the error stream and in the status, but it does not stop
  // the main job: the D file is still written.
  EXPECT_TRUE(std::filesystem::exists(dir.file("FOO.D")));
}

}  // namespace
}  // namespace tazel::testing
