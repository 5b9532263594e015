// The D compiler end to end: .D files compiled against a small game into .DLG files, new
// strings appended with --tlkout, the order of several files, every action's messages,
// failing batches, and dialogues that survive DLG -> D -> DLG unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/compile_fixture.h"
#include "support/expected.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::testing {
namespace {

// Each search resumes one character after the last hit, so overlapping hits count as well.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(CompileTest, NewDialogueWithNewAndReusedStrings) {
  // Two BEGIN blocks make three states: `=` in SAY gives the second text a state of its own, so
  // `first` is state 0, its second text state 1 and `last` state 2. Of the texts, `Fresh` and
  // `Entry` are new and become strings 4 and 5; `Fresh` is used twice but added once.
  write_file(dir.file("a.d"),
             "BEGIN ~new~ 1\n"
             "IF WEIGHT #2 ~See(Player1)~ THEN BEGIN first SAY ~Fresh~ = ~Reused~\n"
             "  IF ~True()~ THEN REPLY ~Fresh~ DO ~SetGlobal(\"x\",\"GLOBAL\",1)~\n"
             "    JOURNAL ~Entry~ FLAGS 256 GOTO last\n"
             "END\n"
             "IF ~~ THEN BEGIN last SAY #1\n"
             "  IF ~~ THEN EXTERN ~foo~ 2\n"
             "  IF ~~ THEN REPLY ~Sounded~ [SND] EXIT\n"
             "END\n");
  RunResult r = compile({"a.d"}, {"--tlkout", "new.tlk"});
  // The ten characters are the five of `Fresh` and the five of `Entry`, and six entries are the
  // game's four plus these two.
  EXPECT_EQ(version_line() + loading_lines(small_game()) +
                "[a.d] parsed\n"
                "Adding NEW to internal list of available DLGs\n"
                "[NEW.DLG] saved\t3 states, 4 trans, 1 strig, 1 ttrig, 1 actions\n"
                "10 characters added to DIALOG.TLK\n"
                "[new.tlk] created, 6 string entries\n",
            r.out);
  TestDlg expected;
  expected.flags = 1;
  // The fields are the string said, the first transition, the number of transitions and the
  // trigger, -1 for none. State 0 says string 4 and owns transition 0, state 1 says the existing
  // string 2 and owns transition 1, and state 2 owns transitions 2 and 3.
  expected.states = {{4, 0, 1, 0}, {2, 1, 1, -1}, {1, 2, 2, -1}};
  // The first transition just leads from `Fresh` to state 1. The reply written in the source moves
  // to that second state, with the bits for reply, trigger, action and journal added to FLAGS 256
  // (0x100).
  expected.transitions = {{0, 0, 0, 0, 0, "NEW", 1},
                          {0x1 | 0x2 | 0x4 | 0x10 | 0x100, 4, 5, 0, 0, "NEW", 2},
                          {0, 0, 0, 0, 0, "FOO", 2},
                          {0x1 | 0x8, 3}};
  expected.state_triggers = {"See(Player1)"};
  expected.transition_triggers = {"True()"};
  expected.actions = {"SetGlobal(\"x\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("out/NEW.DLG")));
  RunResult strings =
      run_tazel({"--tlkin", "new.tlk", "--string", "5", "--string", "4"}, in_dir(dir));
  // Asked for as 5 and then 4, the strings are printed as 4 and then 5.
  EXPECT_TRUE(contains(strings.out, "String #4 is ~Fresh~\nString #5 is ~Entry~\n")) << strings.out;
}

TEST_F(CompileTest, FilesAreProcessedInTheOrderGiven) {
  write_file(dir.file("a.d"), "APPEND ~foo~ IF ~~ THEN BEGIN a SAY #0 IF ~~ THEN GOTO b END END");
  write_file(dir.file("b.d"), "APPEND ~foo~ IF ~~ THEN BEGIN b SAY #1 IF ~~ THEN GOTO a END END");
  TestDlg expected = plain_dlg(3);
  // FOO has states 0 to 2, so `a` becomes state 3 and `b` state 4. Each GOTO names a label from
  // the other file, which works only because labels are resolved after both files have been
  // applied.
  expected.states.push_back({0, 3, 1, -1});
  expected.states.push_back({1, 4, 1, -1});
  expected.transitions.push_back({0, 0, 0, 0, 0, "FOO", 4});
  expected.transitions.push_back({0, 0, 0, 0, 0, "FOO", 3});
  RunResult r = compile({"a.d", "b.d"});
  // Parsed from the last given; the file parsed last is processed first.
  EXPECT_TRUE(contains(r.out, "[b.d] parsed\n[a.d] parsed\n")) << r.out;
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("out/FOO.DLG")));
  compile({"b.d", "a.d"});
  // With the files reversed, `b` is state 3 and `a` state 4. They still point at each other, 3 to
  // 4 and 4 to 3, so only the strings they say change places.
  std::swap(expected.states[3].say, expected.states[4].say);
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("out/FOO.DLG")));
}

TEST_F(CompileTest, ModificationsOfALoadedDialogue) {
  write_file(dir.file("m.d"),
             "EXTEND_BOTTOM ~foo~ 0 99 #5\n"
             "  IF ~Extra()~ THEN EXIT\n"
             "END\n"
             "EXTEND_TOP ~foo~ 1\n"
             "  IF ~Top()~ THEN DO ~SetGlobal(\"a\",\"LOCALS\",1)~ GOTO 2\n"
             "END\n"
             "ADD_TRANS_TRIGGER ~foo~ 0 ~Added()~\n"
             "ADD_STATE_TRIGGER ~foo~ 2 ~First()~\n"
             "REPLACE_STATE_TRIGGER ~foo~ 1 ~Now()~\n"
             "SET_WEIGHT ~FOO~ 1 #0\n"
             "REPLACE_SAY ~FOO~ 2 #3\n"
             "REPLACE_TRIGGER_TEXT ~foo~ ~N\\(o\\)w~ ~L\\1\\1k~\n"
             "REPLACE_ACTION_TEXT ~foo~ ~\"a\"~ ~\"b\"~\n"
             "REPLACE ~foo~ IF ~~ THEN BEGIN 7 SAY #3 IF ~~ THEN EXIT END END\n");
  RunResult r = compile({"m.d"});
  // A bad position or an unknown state brings a warning, not a failure: the other actions still
  // apply and the dialogue is saved. EXTEND_BOTTOM at position 5 even adds its transition to state
  // 0, at the end, and skips just state 99.
  EXPECT_TRUE(contains(r.out,
                       "[FOO.DLG] loaded\n"
                       "WARNING: EXTEND_BOTTOM #position 5 out of range 0-1\n"
                       "WARNING: internal label [99] not found in processed DLG [FOO]\n"
                       "WARNING: EXTEND_BOTTOM state #99 out of range 0-3, SKIPPED\n"
                       "WARNING: internal label [7] not found in processed DLG [FOO]\n"
                       "WARNING: REPLACE 7 out of range 0-3\n"
                       "[FOO.DLG] saved\t3 states, 5 trans, 2 strig, 3 ttrig, 1 actions\n"))
      << r.out;
  TestDlg expected;
  // State 1 takes trigger 0, as SET_WEIGHT asked, and state 2 says string 3 after REPLACE_SAY.
  // State 0 now owns two transitions, which moves the first transition of state 1 to 2 and that of
  // state 2 to 4.
  expected.states = {{0, 0, 2, -1}, {1, 2, 2, 0}, {3, 4, 1, 1}};
  expected.transitions = {
      {0x2 | 0x8, 0, 0, 0}, {0x2 | 0x8, 0, 0, 1}, {0x2 | 0x4, 0, 0, 2, 0, "FOO", 2}, {0x8}, {0x8}};
  // `Look()` starts as the `Now()` put on state 1: the pattern captures the `o` and the
  // replacement writes it twice between `L` and `k`. `First()` keeps a line end because it was put
  // in front of an empty trigger.
  expected.state_triggers = {"Look()", "First()\r\n"};
  // The added trigger goes in front of what a transition already had, so the one with `Extra()`
  // holds both, split by CR LF, while the one without a trigger gets `Added()` alone.
  expected.transition_triggers = {"Added()", "Added()\r\nExtra()", "Top()"};
  expected.actions = {"SetGlobal(\"b\",\"LOCALS\",1)"};
  EXPECT_EQ(make_dlg(expected), read_file(dir.file("out/FOO.DLG")));
}

TEST_F(CompileTest, InterjectionsAndChainsBetweenDialogues) {
  write_file(dir.file("c.d"),
             "INTERJECT_COPY_TRANS ~foo~ 1 Var\n"
             "  == ~bar~ ~Wait!~\n"
             "  == ~foo~ IF ~Cond()~ THEN ~What?~\n"
             "END\n"
             "CHAIN ~bar~ talk\n"
             "  ~One~\n"
             "  == ~foo~ ~Two~\n"
             "END ~bar~ 0\n");
  RunResult r = compile({"c.d"}, {"--tlkout", "new.tlk"});
  EXPECT_TRUE(contains(r.out,
                       "[FOO.DLG] saved\t5 states, 6 trans, 0 strig, 1 ttrig, 1 actions\n"
                       "[BAR.DLG] saved\t3 states, 4 trans, 0 strig, 1 ttrig, 0 actions\n"))
      << r.out;
  // State 1 keeps its own exit and gains a transition into BAR, guarded by the variable being 0
  // and setting it to 1, so the interjection plays once. State 3 is the interjected `What?`, which
  // ends with the copied exit, and state 4 is the chain's `Two`.
  EXPECT_EQ(crlf("BEGIN ~FOO~\n\n"
                 "IF ~~ THEN BEGIN 0\n  SAY #0\n  IF ~~ THEN EXIT\nEND\n\n"
                 "IF ~~ THEN BEGIN 1\n  SAY #1\n  IF ~~ THEN EXIT\n"
                 "  IF ~Global(\"Var\",\"GLOBAL\",0)\n~ THEN DO ~SetGlobal(\"Var\",\"GLOBAL\",1)~ "
                 "EXTERN ~BAR~ 1\nEND\n\n"
                 "IF ~~ THEN BEGIN 2\n  SAY #2\n  IF ~~ THEN EXIT\nEND\n\n"
                 "IF ~~ THEN BEGIN 3\n  SAY #4\n  IF ~~ THEN EXIT\nEND\n\n"
                 "IF ~~ THEN BEGIN 4\n  SAY #5\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n"),
            emitted(dir, "FOO"));
  // State 1 is `Wait!`. It goes on to FOO only when `Cond()` holds, so it also carries the copied
  // exit for the case where the next line is left out. State 2 is the chain's `One`, leading to
  // `Two` in FOO.
  EXPECT_EQ(crlf("BEGIN ~BAR~\n\n"
                 "IF ~~ THEN BEGIN 0\n  SAY #0\n  IF ~~ THEN EXIT\nEND\n\n"
                 "IF ~~ THEN BEGIN 1\n  SAY #6\n  IF ~~ THEN EXIT\n"
                 "  IF ~Cond()~ THEN EXTERN ~FOO~ 3\nEND\n\n"
                 "IF ~~ THEN BEGIN 2\n  SAY #7\n  IF ~~ THEN EXTERN ~FOO~ 4\nEND\n"),
            emitted(dir, "BAR"));
  RunResult strings = run_tazel(
      {"--tlkin", "new.tlk", "--string", "7", "--string", "6", "--string", "5", "--string", "4"},
      in_dir(dir));
  // New strings are numbered dialogue by dialogue, not in source order: FOO's two lines take 4 and
  // 5, and `Wait!`, the first text in the file, gets 6.
  EXPECT_TRUE(contains(strings.out,
                       "String #4 is ~What?~\nString #5 is ~Two~\n"
                       "String #6 is ~Wait!~\nString #7 is ~One~\n"))
      << strings.out;
}

TEST_F(CompileTest, SayChainsNestedChain2AndInterject) {
  write_file(dir.file("i.d"),
             "APPEND ~bar~\n"
             "  IF ~~ THEN BEGIN hub SAY ~A~ = ~B~ = ~C~\n"
             "    IF ~~ THEN EXIT\n"
             "  END\n"
             "  CHAIN2 ~FOO~ c2 ~Line one~ == ~Line two~ END ~bar~ hub\n"
             "END\n"
             "INTERJECT ~foo~ 0 Flag\n"
             "  == ~foo~ ~Me~\n"
             "END ~bar~ hub\n");
  RunResult r = compile({"i.d"}, {"--tlkout", "new.tlk"});
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
  // Builds the opening of a state as the emitter writes it, up to its SAY line; the transitions
  // and END are added by each use.
  auto plain = [](int state, int say) {
    return "IF ~~ THEN BEGIN " + std::to_string(state) + "\n  SAY #" + std::to_string(say) + "\n";
  };
  // The three texts of `hub` become states 1 to 3, linked by GOTO, and only the last has the exit
  // written in the source. State 4 is the second line of the CHAIN2, which ends at `hub`, state 1.
  EXPECT_EQ(
      crlf("BEGIN ~BAR~\n\n" + plain(0, 0) + "  IF ~~ THEN EXIT\nEND\n\n" + plain(1, 4) +
           "  IF ~~ THEN GOTO 2\nEND\n\n" + plain(2, 5) + "  IF ~~ THEN GOTO 3\nEND\n\n" +
           plain(3, 6) + "  IF ~~ THEN EXIT\nEND\n\n" + plain(4, 7) + "  IF ~~ THEN GOTO 1\nEND\n"),
      emitted(dir, "BAR"));
  // The lines of CHAIN2 alternate between the two dialogues: the first is state 4 here and leads
  // to state 4 of BAR. The INTERJECT adds a guarded transition to state 0, into state 3, which
  // goes to its END target instead of back to a copied exit.
  EXPECT_EQ(
      crlf("BEGIN ~FOO~\n\n" + plain(0, 0) +
           "  IF ~~ THEN EXIT\n"
           "  IF ~Global(\"Flag\",\"GLOBAL\",0)\n~ THEN DO ~SetGlobal(\"Flag\",\"GLOBAL\",1)~ "
           "GOTO 3\nEND\n\n" +
           plain(1, 1) + "  IF ~~ THEN EXIT\nEND\n\n" + plain(2, 2) + "  IF ~~ THEN EXIT\nEND\n\n" +
           plain(3, 8) + "  IF ~~ THEN EXTERN ~BAR~ 1\nEND\n\n" + plain(4, 9) +
           "  IF ~~ THEN EXTERN ~BAR~ 4\nEND\n"),
      emitted(dir, "FOO"));
}

TEST_F(CompileTest, AFailingBatchReportsAndSavesNothing) {
  write_file(dir.file("a.d"), "BEGIN ~fine~ IF ~~ THEN BEGIN 0 SAY #0 IF ~~ THEN EXIT END");
  write_file(dir.file("b.d"),
             "APPEND ~foo~ IF ~~ THEN BEGIN x SAY #0 IF ~~ THEN GOTO nowhere END END");
  RunResult r = compile({"a.d", "b.d"});
  EXPECT_TRUE(contains(r.out,
                       "ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [FOO]\n"
                       "Known labels: 0 1 2 x\n"
                       "ERROR: Cannot postprocess FOO\n"
                       "ERROR: problem processing D files: Failure(\"cannot resolve label\")\n" +
                           final_error("Failure(\"cannot resolve label\")")))
      << r.out;
  // FINE has no fault of its own, yet it is not written either: one label that cannot be resolved
  // keeps the whole batch from being saved.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

TEST_F(CompileTest, AParseErrorStopsBeforeTheLaterFiles) {
  write_file(dir.file("a.d"), "BEGIN ~fine~ IF ~~ THEN BEGIN 0 SAY #0 IF ~~ THEN EXIT END");
  write_file(dir.file("b.d"), "APPEND ~foo~ IF");
  RunResult r = compile({"a.d", "b.d"});
  EXPECT_TRUE(contains(r.out, "ERROR: problem parsing D file [b.d]: Parsing.Parse_error\n" +
                                  final_error("Parsing.Parse_error")))
      << r.out;
  // Files are parsed from the last given, so b.d fails before a.d is reached and no message may
  // mention a.d.
  EXPECT_FALSE(contains(r.out, "[a.d]"));
  r = compile({"missing.d"});
  EXPECT_TRUE(contains(r.out, "ERROR: problem parsing D file [missing.d]: ")) << r.out;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

// The names of the files in `dir`.
std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, and the tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// A dialogue named in several letter cases is one dialogue: loaded once, changed by every
// action, saved once under the spelling the batch used first.
TEST_F(CompileTest, OneDialogueNamedInSeveralLetterCases) {
  write_file(dir.file("c.d"),
             "APPEND ~bar~\n"
             "  IF ~~ THEN BEGIN one SAY #1 IF ~~ THEN GOTO two END\n"
             "  APPENDI ~bar~ IF ~~ THEN BEGIN two SAY #2 IF ~~ THEN GOTO one END END\n"
             "END\n"
             "REPLACE_SAY ~bar~ 0 #3\n"
             "EXTEND_BOTTOM ~foo~ 0 COPY_TRANS ~Bar~ 0 END\n"
             "SET_WEIGHT ~bAR~ one #4\n");
  RunResult r = compile({"c.d"});
  // A lower-case copy lets the count catch a second load reported under any spelling of the name.
  std::string lower = r.out;
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(1u, count_of(lower, "[bar.dlg] loaded")) << r.out;
  EXPECT_TRUE(contains(r.out, "[BAR.DLG] saved\t3 states, 3 trans")) << r.out;
  EXPECT_EQ((std::vector<std::string>{"BAR.DLG", "FOO.DLG"}), listing(dir.path() / "out"));
  TestDlg bar;
  // State 0 says string 3 after REPLACE_SAY, and the two appended states follow as 1 and 2.
  // SET_WEIGHT on `one` leaves no mark here, because that state has no trigger.
  bar.states = {{3, 0, 1, -1}, {1, 1, 1, -1}, {2, 2, 1, -1}};
  // GOTO in APPENDI names its dialogue as written.
  bar.transitions = {{0x8}, {0, 0, 0, 0, 0, "BAR", 2}, {0, 0, 0, 0, 0, "bar", 1}};
  EXPECT_EQ(make_dlg(bar), read_file(dir.file("out/BAR.DLG")));
  TestDlg foo = plain_dlg(3);
  foo.states[0].transition_count = 2;
  foo.transitions.insert(foo.transitions.begin() + 1, {0x8});
  // The copied exit was inserted at index 1, behind state 0's own, so the transitions of the later
  // states each start one further on.
  for (std::size_t i = 1; i < foo.states.size(); ++i) foo.states[i].first_transition += 1;
  EXPECT_EQ(make_dlg(foo), read_file(dir.file("out/FOO.DLG")));

  // Saved into the directory that holds the dialogue, it replaces the file there.
  write_file(dir.file("s.d"), "REPLACE_SAY ~bar~ 0 #2\n");
  run_tazel({"s.d", "--out", "override"}, in_dir(dir));
  // A single entry shows that the lower-case `bar` of the script did not leave a second file
  // beside BAR.DLG.
  EXPECT_EQ((std::vector<std::string>{"BAR.DLG"}), listing(dir.path() / "override"));
  // The source was the game's own BAR with its one state; the three-state version saved to `out`
  // above plays no part.
  TestDlg replaced = plain_dlg(1);
  replaced.states[0].say = 2;
  EXPECT_EQ(make_dlg(replaced), read_file(dir.file("override/BAR.DLG")));
}

TEST_F(CompileTest, BeginOfALoadedNameFails) {
  write_file(dir.file("a.d"), "APPEND ~foo~ END");
  write_file(dir.file("b.d"), "BEGIN ~foo~");
  // b.d's BEGIN is seen first, so the APPEND adds to the new dialogue; two BEGINs fail.
  RunResult r = compile({"a.d", "b.d"});
  // The BEGIN creates FOO before the APPEND asks for it, so the game's three-state dialogue is not
  // loaded and the result is saved with no states.
  EXPECT_FALSE(contains(r.out, "[FOO.DLG] loaded")) << r.out;
  EXPECT_TRUE(contains(r.out, "[FOO.DLG] saved\t0 states")) << r.out;
  write_file(dir.file("a.d"), "BEGIN ~foo~");
  r = compile({"a.d", "b.d"});
  EXPECT_TRUE(contains(r.out,
                       "BEGIN FOO when FOO is already loaded/created\n"
                       "(you should say BEGIN FOO exactly once and before APPEND FOO, etc.)\n"
                       "ERROR: problem processing D files: Failure(\"invalid D file\")\n"))
      << r.out;
}

// Dialogues whose triggers are already in their saved form come back byte for byte from
// the D text the emitter writes for them.
struct RoundTrip {
  // Has no extension and names both the .DLG and the .D file. Transitions in `dlg` that stay in
  // their own dialogue must use the same name.
  const char* name;
  TestDlg dlg;
};

std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> cases;
  // A chain between two dialogues, with EXTERN targets into one the batch never loads.
  TestDlg x;
  x.states = {{0, 0, 2, 0}, {1, 2, 1, -1}, {2, 3, 1, -1}};
  x.transitions = {{0x2, 0, 0, 0, 0, "X", 1},
                   {0, 0, 0, 0, 0, "ELSEWHERE", 12},
                   {0, 0, 0, 0, 0, "FOO", 2},
                   {0x8}};
  x.state_triggers = {"NumTimesTalkedTo(0)"};
  x.transition_triggers = {"Global(\"a\",\"GLOBAL\",1)\r\nTrue()"};
  cases.push_back({"X", x});
  // State triggers stored out of state order: the weights keep that order.
  TestDlg w;
  // The triggers belong to states 1, 3 and 0 in that order. Numbered by state they would come out
  // as 0, 1 and 2 for states 0, 1 and 3, so the bytes match only if the D text carries the
  // weights.
  w.states = {{0, 0, 1, 2}, {1, 1, 1, 0}, {2, 2, 1, -1}, {3, 3, 1, 1}};
  w.transitions = {{0x8}, {0x8}, {0, 0, 0, 0, 0, "W", 0}, {0x8}};
  w.state_triggers = {"Global(\"one\",\"LOCALS\",1)", "Global(\"three\",\"LOCALS\",1)",
                      "Global(\"zero\",\"LOCALS\",1)"};
  cases.push_back({"W", w});
  // Replies, journals, actions and high flag bits; dialogue flags.
  TestDlg j;
  j.flags = 7;
  j.states = {{0, 0, 3, -1}};
  // An index counts only when its flag bit is set: the first transition lacks 0x2, so its trigger
  // index 0 refers to nothing, while the second has 0x2 and does use trigger 0.
  j.transitions = {{0x1 | 0x4 | 0x10 | 0x8 | 0x100, 1, 2, 0, 0},
                   {0x1 | 0x2 | 0x200 | 0x40, 3, 0, 0, 0, "J", 0},
                   {0x10 | 0x4 | 0x8, 0, 2, 0, 1}};
  j.transition_triggers = {"PartyHasItem(\"MISC01\")"};
  j.actions = {"GiveItem(\"MISC01\",Myself)\r\nEscapeArea()", "AddJournalEntry(2,QUEST)"};
  cases.push_back({"J", j});
  return cases;
}

TEST_F(CompileTest, EmittedDialoguesCompileBackToTheSameBytes) {
  for (const RoundTrip& c : round_trips()) {
    const std::string name = c.name;
    const std::string bytes = make_dlg(c.dlg);
    // Placed in the override folder so that the program finds it by name in the next step.
    write_file(dir.file("override/" + name + ".DLG"), bytes);
    RunResult emit = run_tazel({name + ".DLG", "--out", "d"}, in_dir(dir));
    // Stops the test here, since the compile below has nothing to read without the emitted file.
    ASSERT_TRUE(std::filesystem::exists(dir.file("d/" + name + ".D"))) << emit.out;
    RunResult r = compile({"d/" + name + ".D"});
    EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
    // Compares whole files, so a change in the order of states, triggers or strings of script
    // fails the case even if the dialogue would play the same.
    EXPECT_EQ(bytes, read_file(dir.file("out/" + name + ".DLG"))) << name << "\n" << r.out;
  }
}

}  // namespace
}  // namespace tazel::testing
