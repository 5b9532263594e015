// The later dialogue forms compiled end to end: the INTERJECT_COPY_TRANS variants, chain
// lines without THEN, BRANCH and IF_FILE_EXISTS segments, INTERJECT endings, the actions on
// chosen transitions and the trigger filters, COPY_TRANS_LATE, the *_TEXT_REGEXP actions,
// and the errors of their bad forms. Every dialogue they make also comes back byte for byte
// through the emitter and the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/compile_fixture.h"
#include "support/expected.h"

namespace tazel::testing {
namespace {

// Compiles short D sources against a small game and compares each saved dialogue byte for byte
// with a table written by hand and encoded by make_dlg. The tables build on the game's own data:
// foo starts with states 0 to 2 and bar with state 0, state N says string N and holds one plain
// exit, so new states number from 3 in foo and from 1 in bar. The compile has to come before saved
// and expect_round_trip, which work on its output. The last two tests compare error messages
// instead.
class LaterForms : public CompileTest {
 protected:
  void SetUp() override {
    CompileTest::SetUp();
    // The second compile writes here, apart from the first one's output, so that both versions
    // exist when they are compared.
    std::filesystem::create_directories(dir.path() / "back");
  }
  // Emits each saved dialogue as D text and compiles that alone: the same bytes come back.
  void expect_round_trip(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const std::string text = emitted(dir, name);
      // The D file read here is the one the emitted call above leaves under d/, so the two lines
      // cannot be swapped. The text variable itself only serves the failure message.
      RunResult r = run_tazel({"d/" + name + ".D", "--out", "back"}, in_dir(dir));
      EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
      EXPECT_EQ(saved(name), read_file(dir.file("back/" + name + ".DLG"))) << name << "\n" << text;
    }
  }
};

// Bits of a transition's first field, joined with |. The fields after it are reply string, journal
// string, trigger index, action index, next dialogue and next state; an index counts only when its
// bit is set, so a 0 without k_trigger does not name trigger 0.
constexpr std::uint32_t k_reply = 0x1, k_trigger = 0x2, k_action = 0x4, k_exit = 0x8,
                        k_journal = 0x10;

TestDlgTransition exit_transition() {
  return {k_exit};
}

// I_C_T2 is built as I_C_T; I_C_T3 adds an entry into every later line with a condition,
// after the first line's, and I_C_T4 is built as I_C_T3.
TEST_F(LaterForms, InterjectCopyTransVariants) {
  // The second block has two conditional lines, for A and B, with an unconditional foo line
  // between them. The foo line gives state 1 no entry of its own; it is reached only through the
  // line before it.
  const std::string source =
      "I_C_T2 ~foo~ 0 V2 == ~bar~ #1 END\n"
      "I_C_T3 ~foo~ 1 V3\n"
      "  == ~bar~ IF ~InParty(\"A\")~ #2\n"
      "  == ~foo~ #3\n"
      "  == ~bar~ IF ~InParty(\"B\")~ THEN #0\n"
      "END\n";
  compile_source(source);
  TestDlg foo;
  // State rows are string, first transition, transition count and trigger index, with -1 for no
  // trigger. State 1 owns transitions 2 to 4: its exit, the entry for A into bar 2 and the entry
  // for B into bar 3. State 3 is the new foo line, with the copied exit at 6 and the conditional
  // step to bar 3 at 7.
  foo.states = {{0, 0, 2, -1}, {1, 2, 3, -1}, {2, 5, 1, -1}, {3, 6, 2, -1}};
  foo.transitions = {exit_transition(),
                     {k_trigger | k_action, 0, 0, 0, 0, "BAR", 1},
                     exit_transition(),
                     {k_trigger | k_action, 0, 0, 1, 1, "BAR", 2},
                     {k_trigger | k_action, 0, 0, 2, 2, "BAR", 3},
                     exit_transition(),
                     exit_transition(),
                     {k_trigger, 0, 0, 3, 0, "BAR", 3}};
  // The variable check and a line's condition are joined by a line break, which stays at the end
  // when there is no condition, as for V2. The step from foo 3 to bar 3 tests InParty("B") alone,
  // since V3 is already set by then.
  foo.transition_triggers = {"Global(\"V2\",\"GLOBAL\",0)\r\n",
                             "Global(\"V3\",\"GLOBAL\",0)\r\nInParty(\"A\")",
                             "Global(\"V3\",\"GLOBAL\",0)\r\nInParty(\"B\")", "InParty(\"B\")"};
  // Each entry carries its own SetGlobal, so V3's action is stored twice: whichever entry is taken
  // has to mark the interjection as seen.
  foo.actions = {"SetGlobal(\"V2\",\"GLOBAL\",1)", "SetGlobal(\"V3\",\"GLOBAL\",1)",
                 "SetGlobal(\"V3\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  TestDlg bar;
  bar.states = {{0, 0, 1, -1}, {1, 1, 1, -1}, {2, 2, 2, -1}, {0, 4, 1, -1}};
  bar.transitions = {exit_transition(),
                     exit_transition(),
                     exit_transition(),
                     {0, 0, 0, 0, 0, "FOO", 3},
                     exit_transition()};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
  expect_round_trip({"FOO", "BAR"});

  // The other spellings build the same dialogues.
  const std::string foo_bytes = saved("FOO");
  // Both results are kept in memory because the next compile saves the same two dialogues again.
  const std::string bar_bytes = saved("BAR");
  std::string other = source;
  other.replace(other.find("I_C_T2"), 6, "INTERJECT_COPY_TRANS");
  other.replace(other.find("I_C_T3"), 6, "INTERJECT_COPY_TRANS4");
  compile_source(other);
  EXPECT_EQ(foo_bytes, saved("FOO"));
  EXPECT_EQ(bar_bytes, saved("BAR"));
}

// A chain line's condition without THEN; BRANCH conditions in front of the lines'; an
// IF_FILE_EXISTS segment of a dialogue the game lacks is left out, and an interjection
// left without lines adds nothing; INTERJECT and CHAIN ending in transitions.
TEST_F(LaterForms, ChainsWithBranchesAbsentSpeakersAndEndingTransitions) {
  RunResult r = compile_source(
      "CHAIN ~bar~ talk\n"
      "  #0\n"
      "  == ~foo~ IF ~Cond()~ #1\n"
      "  BRANCH ~InParty(\"N\")~ BEGIN\n"
      "    == ~bar~ #2\n"
      "    == IF_FILE_EXISTS ~nobody~ #3\n"
      "  END\n"
      "  == IF_FILE_EXISTS ~foo~ IF ~Second()~ THEN #3\n"
      "END\n"
      "  ++ #1 EXTERN ~foo~ 2\n"
      "  + ~Last()~ + #2 EXIT\n"
      "INTERJECT ~foo~ 2 Seen\n"
      "  == ~bar~ #1\n"
      "END ++ #0 GOTO 0\n"
      "I_C_T ~foo~ 0 Gone == IF_FILE_EXISTS ~nobody~ #0 END\n");
  // An absent dialogue must not even be mentioned in the output, so leaving it out is silent.
  EXPECT_FALSE(contains(r.out, "NOBODY")) << r.out;
  TestDlg foo;
  // State 3 is the chain's #1 and state 4 its #3. State 2 gains the INTERJECT entry, while state 0
  // still has one transition because the last interjection lost its only speaker.
  foo.states = {{0, 0, 1, -1}, {1, 1, 1, -1}, {2, 2, 2, -1}, {1, 4, 4, -1}, {3, 8, 2, -1}};
  foo.transitions = {exit_transition(),
                     exit_transition(),
                     exit_transition(),
                     {k_trigger | k_action, 0, 0, 0, 0, "BAR", 3},
                     {k_reply, 1, 0, 0, 0, "FOO", 2},
                     {k_reply | k_trigger | k_exit, 2, 0, 1},
                     {k_trigger, 0, 0, 2, 0, "FOO", 4},
                     {k_trigger, 0, 0, 3, 0, "BAR", 2},
                     {k_reply, 1, 0, 0, 0, "FOO", 2},
                     {k_reply | k_trigger | k_exit, 2, 0, 4}};
  foo.transition_triggers = {"Global(\"Seen\",\"GLOBAL\",0)\r\n", "Last()", "Second()",
                             "InParty(\"N\")", "Last()"};
  foo.actions = {"SetGlobal(\"Seen\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  TestDlg bar;
  // Every line after the chain's first is conditional, so state 1 must be able to skip them all.
  // Its transitions 1 to 5 are therefore the two ending replies, then the steps to foo 4, bar 2
  // and foo 3, the farthest line first and the nearest last. State 2 can only skip the line after
  // it, so it has the ending and one step. State 3 is the INTERJECT line; its GOTO 0 leads to foo
  // 0, the dialogue interjected into, not to bar, which speaks the line.
  bar.states = {{0, 0, 1, -1}, {0, 1, 5, -1}, {2, 6, 3, -1}, {1, 9, 1, -1}};
  bar.transitions = {exit_transition(),
                     {k_reply, 1, 0, 0, 0, "FOO", 2},
                     {k_reply | k_trigger | k_exit, 2, 0, 0},
                     {k_trigger, 0, 0, 1, 0, "FOO", 4},
                     {k_trigger, 0, 0, 2, 0, "BAR", 2},
                     {k_trigger, 0, 0, 3, 0, "FOO", 3},
                     {k_reply, 1, 0, 0, 0, "FOO", 2},
                     {k_reply | k_trigger | k_exit, 2, 0, 4},
                     {k_trigger, 0, 0, 5, 0, "FOO", 4},
                     {k_reply, 0, 0, 0, 0, "FOO", 0}};
  bar.transition_triggers = {"Last()", "Second()", "InParty(\"N\")",
                             "Cond()", "Last()",   "Second()"};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
  expect_round_trip({"FOO", "BAR"});
}

// The actions on chosen transitions and the filters, applied in the order written among
// the older actions: each sees what the actions before it did.
TEST_F(LaterForms, TransitionActionsAndFiltersInBatchOrder) {
  // On foo 0 the first action skips transition 1 because EscapeArea is already there, and only
  // later does that text become LeaveArea. Before() lands in front of First() although it is
  // written later. For bar, Early() is added before EXTEND_TOP puts a new exit in front, so only
  // the second transition has it.
  RunResult r = compile_source(
      "ADD_TRANS_ACTION ~bar~ BEGIN 0 END BEGIN END ~Early()~\n"
      "EXTEND_TOP ~bar~ 0 IF ~~ THEN EXIT END\n"
      "EXTEND_BOTTOM ~foo~ 0\n"
      "  IF ~A()~ THEN DO ~EscapeArea()~ EXIT\n"
      "  IF ~~ THEN REPLY #1 GOTO 1\n"
      "END\n"
      "ADD_TRANS_ACTION ~foo~ BEGIN 0 END BEGIN END ~SetGlobal(\"t\",\"GLOBAL\",1)~\n"
      "  UNLESS ~EscapeArea~\n"
      "ADD_TRANS_ACTION ~foo~ BEGIN 1 2 END BEGIN 0 5 END ~First()~\n"
      "ADD_TRANS_ACTION ~foo~ BEGIN 1 END BEGIN END ~Before()~\n"
      "A_T_T ~foo~ 0 ~Cond()~ DO 1 2 IF ~A()~\n"
      "A_T_T ~foo~ 0 ~Other()~ DO 0 UNLESS ~X~\n"
      "REPLACE_TRANS_ACTION ~foo~ BEGIN 0 END BEGIN 1 END ~Escape\\(Area\\)~ ~Leave\\1~\n"
      "REPLACE_TRANS_TRIGGER ~foo~ BEGIN 0 END BEGIN END ~A()~ ~B()~\n"
      "ALTER_TRANS ~foo~ BEGIN 0 END BEGIN 2 END\n"
      "  BEGIN REPLY ~~ FLAGS ~0x200~ SOLVED_JOURNAL #3 TRIGGER ~T()~ EPILOGUE \"EXTERN ~bar~ 0\" "
      "END\n"
      "ALTER_TRANS ~foo~ BEGIN 2 END BEGIN END BEGIN ~ACTION~ ~~ EPILOGUE ~GOTO 0~ END\n"
      "R_S_T ~foo~ 1 ~Global(\"x\",\"LOCALS\",1)~\n"
      "A_S_T ~foo~ 1 ~Added()~ 2 UNLESS ~LOCALS~\n"
      "SET_WEIGHT ~foo~ 1 #5 IF ~LOCALS~\n"
      "SET_WEIGHT ~foo~ 2 #1 IF ~Added~\n"
      "SET_WEIGHT ~foo~ 2 #9 UNLESS ~Added~\n");
  // The warning comes once for state 1 and once for state 2. Transition 0 of both states is still
  // changed, so a bad index does not cancel the rest of the action.
  EXPECT_TRUE(contains(r.out,
                       "WARNING: ADD_TRANS_ACTION transition #5 out of range 0-1, SKIPPED\n"
                       "WARNING: ADD_TRANS_ACTION transition #5 out of range 0-1, SKIPPED\n"))
      << r.out;
  TestDlg foo;
  // State 2's trigger has the lower weight, so it is stored first.
  foo.states = {{0, 0, 3, -1}, {1, 3, 1, 1}, {2, 4, 1, 0}};
  // In transition 2 the empty REPLY removed the reply, SOLVED_JOURNAL gave k_journal and 0x100,
  // FLAGS gave 0x200, and the SetGlobal added earlier stayed. In the last one the empty ACTION
  // removed First(), leaving no flags at all.
  foo.transitions = {{k_trigger | k_action | k_exit, 0, 0, 0, 0},
                     {k_trigger | k_action | k_exit, 0, 0, 1, 1},
                     {k_trigger | k_action | k_journal | 0x100 | 0x200, 0, 3, 2, 2, "BAR", 0},
                     {k_action | k_exit, 0, 0, 0, 3},
                     {0, 0, 0, 0, 0, "FOO", 0}};
  // UNLESS ~LOCALS~ kept Added() off state 1. The weights become 5 for state 1 and 1 for state 2;
  // the 9 is refused because state 2's trigger contains Added. Had it been applied, 5 would sort
  // before 9 and the two triggers would change places.
  foo.state_triggers = {"Added()\r\n", "Global(\"x\",\"LOCALS\",1)"};
  // Transition 0 had no trigger, which counts as not containing X, so UNLESS lets Other() in.
  // Cond() went only to transition 1, because transition 2 has no A() to match.
  foo.transition_triggers = {"Other()", "Cond()\r\nB()", "T()"};
  foo.actions = {"SetGlobal(\"t\",\"GLOBAL\",1)", "LeaveArea()", "SetGlobal(\"t\",\"GLOBAL\",1)",
                 "Before()\r\nFirst()"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  TestDlg bar;
  bar.states = {{0, 0, 2, -1}};
  bar.transitions = {exit_transition(), {k_action | k_exit, 0, 0, 0, 0}};
  bar.actions = {"Early()"};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
  expect_round_trip({"FOO", "BAR"});
}

// ALTER_TRANS texts: "@N" in a string and @N are translations, other strings literal texts.
TEST_F(LaterForms, AlterTransTextsAreTranslatedOrNew) {
  write_file(dir.file("x.tra"), "@1 = ~Altered~\n@2 = ~Noted~\n");
  write_file(dir.file("m.d"),
             "ALTER_TRANS ~foo~ BEGIN 0 1 END BEGIN END\n"
             "  BEGIN REPLY ~@1~ JOURNAL @2 END\n"
             "ALTER_TRANS ~foo~ BEGIN 2 END BEGIN 0 END BEGIN \"REPLY\" ~Fresh~ END\n");
  RunResult r = compile({"x.tra", "m.d"}, {"--tlkout", "new.tlk"});
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
  TestDlg foo = plain_dlg(3);
  // The game's strings end at 3, so new ones start at 4. Both transitions get the same pair, 4 and
  // 5: one added text is shared, not added again for each transition.
  for (int i = 0; i < 2; ++i) foo.transitions[i] = {k_reply | k_journal | k_exit, 4, 5};
  foo.transitions[2] = {k_reply | k_exit, 6};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  // The strings are asked for as 6, 5, 4 but expected in ascending order.
  RunResult strings = run_tazel(
      {"--tlkin", "new.tlk", "--string", "6", "--string", "5", "--string", "4"}, in_dir(dir));
  EXPECT_TRUE(
      contains(strings.out, "String #4 is ~Altered~\nString #5 is ~Noted~\nString #6 is ~Fresh~\n"))
      << strings.out;
  expect_round_trip({"FOO"});
}

// COPY_TRANS_LATE copies a state as the batch's actions left it, also one the batch
// appends; COPY_TRANS takes its copies before any action, so such a state is not there yet.
TEST_F(LaterForms, CopyTransLateCopiesAfterTheActions) {
  compile_source(
      "APPEND ~foo~\n"
      "  IF ~~ THEN BEGIN fresh SAY #3\n"
      "    IF ~~ THEN REPLY #1 EXIT\n"
      "  END\n"
      "END\n"
      "EXTEND_BOTTOM ~bar~ 0 COPY_TRANS_LATE ~foo~ fresh END\n"
      "EXTEND_BOTTOM ~foo~ 0 COPY_TRANS ~foo~ 1 COPY_TRANS_LATE ~foo~ 1 END\n"
      "EXTEND_TOP ~foo~ 1 IF ~Late()~ THEN EXIT END\n"
      "ADD_TRANS_ACTION ~foo~ BEGIN fresh END BEGIN END ~A()~\n");
  TestDlg foo;
  // State 0 has four transitions: its own exit, one from COPY_TRANS, taken before EXTEND_TOP
  // changed state 1, and two from COPY_TRANS_LATE, which sees Late() as well.
  foo.states = {{0, 0, 4, -1}, {1, 4, 2, -1}, {2, 6, 1, -1}, {3, 7, 1, -1}};
  foo.transitions = {exit_transition(),
                     exit_transition(),
                     {k_trigger | k_exit, 0, 0, 0},
                     exit_transition(),
                     {k_trigger | k_exit, 0, 0, 1},
                     exit_transition(),
                     exit_transition(),
                     {k_reply | k_action | k_exit, 1, 0, 0, 0}};
  foo.transition_triggers = {"Late()", "Late()"};
  foo.actions = {"A()"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  TestDlg bar;
  bar.states = {{0, 0, 2, -1}};
  // The copy of fresh already has A(), although ADD_TRANS_ACTION is written after the
  // EXTEND_BOTTOM that asks for the copy.
  bar.transitions = {exit_transition(), {k_reply | k_action | k_exit, 1, 0, 0, 0}};
  bar.actions = {"A()"};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
  expect_round_trip({"FOO", "BAR"});

  write_file(dir.file("early.d"),
             "APPEND ~foo~ IF ~~ THEN BEGIN fresh SAY #3 IF ~~ THEN EXIT END END\n"
             "EXTEND_BOTTOM ~bar~ 0 COPY_TRANS ~foo~ fresh END\n");
  RunResult r = compile({"early.d"});
  EXPECT_TRUE(contains(r.out,
                       "ERROR: Cannot resolve internal symbolic label [fresh] for DLG [foo]\n"
                       "Known labels: 0 1 2\nERROR: Cannot process COPY_TRANS\n"))
      << r.out;
}

// The *_TEXT_REGEXP actions change every dialogue of the game, and of the batch, whose
// name matches, whatever the case; the others are not loaded.
TEST_F(LaterForms, TextRegexpActionsReachEveryMatchingDialogue) {
  TestDlg old;
  old.states = {{0, 0, 1, -1}};
  old.transitions = {{k_trigger | k_action | k_exit, 0, 0, 0, 0}};
  old.transition_triggers = {"OldT()"};
  old.actions = {"Old()"};
  write_file(dir.file("override/QA.DLG"), make_dlg(old));
  write_file(dir.file("override/qb.dlg"), make_dlg(old));
  // The first pattern matches all three names, the second only QA and qnew. The case of patterns
  // and file names is mixed on purpose of the match: ^q has to find QA, and ^QA$ is tried beside
  // the lower-case qnew.
  RunResult r = compile_source(
      "BEGIN ~qnew~ IF ~~ THEN BEGIN 0 SAY #0 IF ~OldT()~ THEN DO ~Old()~ EXIT END\n"
      "REPLACE_ACTION_TEXT_REGEXP ~^q~ ~Old~ ~New~\n"
      "REPLACE_TRIGGER_TEXT_REGEXP ~\\(^QA$\\)\\|\\(^qnew$\\)~ ~OldT~ ~NewT~\n");
  EXPECT_FALSE(contains(r.out, "[FOO.DLG] loaded")) << r.out;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
    files.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before the comparison. The
  // exact list also shows that foo and bar were not saved.
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"QA.DLG", "QB.DLG", "QNEW.DLG"}), files);
  // The order matters: QB is checked while only the action has changed, because the second pattern
  // does not match it. Its trigger keeps OldT() even though Old occurs in it, as the action
  // replacement leaves triggers alone.
  TestDlg changed = old;
  changed.actions = {"New()"};
  EXPECT_EQ(make_dlg(changed), saved("QB"));
  changed.transition_triggers = {"NewT()"};
  EXPECT_EQ(make_dlg(changed), saved("QA"));
  EXPECT_EQ(make_dlg(changed), saved("QNEW"));
  expect_round_trip({"QA", "QB", "QNEW"});
}

// A source and the full parse error expected for it, including the position and text of the token
// where parsing stops.
struct ErrorCase {
  std::string source;
  std::string message;
};

// Each later form with a part left out fails where the part is missing.
TEST_F(LaterForms, MissingPartsArePointedAt) {
  const std::string syntax = "\tsyntax error\n";
  const ErrorCase cases[] = {
      {"APPEND ~x~ END\nI_C_T2 ~foo~ V == ~bar~ #0 END",
       "[e.d] PARSE ERROR at line 2 column 16-17\nNear Text: ==\n" + syntax},
      {"ADD_TRANS_ACTION ~foo~ ~X()~",
       "[e.d] PARSE ERROR at line 1 column 23-27\nNear Text: ~X()~\n" + syntax},
      {"APPEND ~foo~ END\n  BRANCH ~c~ BEGIN == ~bar~ #0 END",
       "[e.d] PARSE ERROR at line 2 column 3-8\nNear Text: BRANCH\n" + syntax},
      {"A_T_T ~foo~ 0 ~t~ DO\nEXTEND_TOP ~foo~ 0 END",
       "[e.d] PARSE ERROR at line 2 column 1-10\nNear Text: EXTEND_TOP\n" + syntax},
      {"CHAIN ~bar~ x #0 == ~foo~ IF ~c~ END ~bar~ 0",
       "[e.d] PARSE ERROR at line 1 column 33-35\nNear Text: END\n" + syntax},
      {"ALTER_TRANS ~foo~ BEGIN 0 END BEGIN END BEGIN REPLY END",
       "[e.d] PARSE ERROR at line 1 column 52-54\nNear Text: END\n" + syntax},
  };
  for (const ErrorCase& c : cases) expect_parse_failure(c.source, c.message);
}

// A state that does not exist fails a later action as it fails the older one of its kind.
TEST_F(LaterForms, MissingStatesFailAsInTheOlderActions) {
  struct Pair {
    std::string later;
    std::string older;
    std::string message;
  };
  const std::string after_load = "[FOO.DLG] loaded\n";
  const Pair pairs[] = {
      {"ADD_TRANS_ACTION ~foo~ BEGIN 7 END BEGIN END ~X()~", "A_T_T ~foo~ 7 ~X()~",
       "WARNING: internal label [7] not found in processed DLG [FOO]\n"
       "ERROR: problem processing D files: Failure(\"DLG [FOO] has no state 7\")\n"},
      {"ALTER_TRANS ~foo~ BEGIN nowhere END BEGIN END BEGIN TRIGGER ~~ END",
       "R_S_T ~foo~ nowhere ~x~",
       "ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [FOO]\n"
       "Known labels: 0 1 2\n"
       "ERROR: problem processing D files: Failure(\"cannot resolve label\")\n"},
      {"I_C_T3 ~foo~ 7 V == ~bar~ #0 END", "I_C_T ~foo~ 7 V == ~bar~ #0 END",
       "WARNING: internal label [7] not found in processed DLG [FOO]\n"
       "ERROR: Cannot process COPY_TRANS\n"
       "ERROR: problem processing D files: Failure(\"DLG [FOO] has no state 7\")\n"},
  };
  // Both forms are compiled from the same file name and their output after the load line must be
  // equal. The expected message is checked too, since equality alone would also hold if both forms
  // failed in the same wrong way.
  for (const Pair& pair : pairs) {
    std::string outputs[2];
    for (int i = 0; i < 2; ++i) {
      write_file(dir.file("s.d"), i == 0 ? pair.later : pair.older);
      RunResult r = compile({"s.d"});
      const auto at = r.out.find(after_load);
      // This has to stop the test: if the load line were not found, npos plus the length would
      // wrap round to 16 and the cut would start at an arbitrary place.
      ASSERT_NE(std::string::npos, at) << r.out;
      outputs[i] = r.out.substr(at + after_load.size());
    }
    EXPECT_TRUE(contains(outputs[0], pair.message)) << outputs[0];
    EXPECT_EQ(outputs[1], outputs[0]);
  }
  // None of the failed compiles, later or older form, may leave a dialogue behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

}  // namespace
}  // namespace tazel::testing
