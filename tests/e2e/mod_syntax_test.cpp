// The dialogue forms that published mods use, compiled end to end: short transitions,
// chains with entry conditions, their endings and line actions, the journal kinds, names
// with dots and exclamation marks, five-tilde texts, and the errors of forms left out.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/compile_fixture.h"
#include "support/expected.h"

namespace tazel::testing {
namespace {

using ModSyntax = CompileTest;

// An empty trigger between two plus signs counts as no trigger, so the reply with #3 is expected
// without the 0x2 flag, just like one opened with ++. EXTEND takes the same forms, with a bare
// number as the target state.
TEST_F(ModSyntax, ShortTransitionsAreRepliesWithAnOptionalTrigger) {
  compile_source(
      "BEGIN ~short~\n"
      "IF ~~ THEN BEGIN a SAY #0\n"
      "  + ~Global(\"X\",\"GLOBAL\",2)~ + #1 + b\n"
      "  ++ #2 DO ~IncrementGlobal(\"L\",\"GLOBAL\",1)~ EXTERN ~foo~ 1\n"
      "  + ~~ + #3 JOURNAL #0 EXIT\n"
      "END\n"
      "IF ~~ THEN BEGIN b SAY #1 ++ #0 GOTO a END\n"
      "EXTEND ~foo~ 2 + ~True()~ + #2 + 0 END\n");
  TestDlg expected;
  // A state row holds its text, first transition, transition count and trigger index, with -1 for
  // no trigger. State b starts at 3 because a owns transitions 0 to 2.
  expected.states = {{0, 0, 3, -1}, {1, 3, 1, -1}};
  // A row holds flags, reply text, journal text, trigger index, action index, target dialogue and
  // target state. The flags used here are 0x1 reply, 0x2 trigger, 0x4 action, 0x8 exit and 0x10
  // journal.
  expected.transitions = {{0x1 | 0x2, 1, 0, 0, 0, "SHORT", 1},
                          {0x1 | 0x4, 2, 0, 0, 0, "FOO", 1},
                          {0x1 | 0x10 | 0x8, 3, 0},
                          {0x1, 0, 0, 0, 0, "SHORT", 0}};
  expected.transition_triggers = {"Global(\"X\",\"GLOBAL\",2)"};
  expected.actions = {"IncrementGlobal(\"L\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(expected), saved("SHORT"));
  TestDlg foo = plain_dlg(3);
  // State 2 is the last one, so its new reply goes at the end of the table and no other state's
  // first index moves.
  foo.states[2].transition_count = 2;
  foo.transitions.push_back({0x1 | 0x2, 2, 0, 0, 0, "FOO", 0});
  foo.transition_triggers = {"True()"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
}

// The order of FLAGS and the journal keyword matters. FLAGS 0x200 written after UNSOLVED_JOURNAL
// drops its 0x40, while SOLVED_JOURNAL written after FLAGS adds 0x100 to the 0x200. The reply and
// journal bits, 0x1 and 0x10, survive in both orders.
TEST_F(ModSyntax, JournalKindsSetTheirFlag) {
  compile_source(
      "BEGIN ~j~ IF ~~ THEN BEGIN a SAY #0\n"
      "  IF ~~ THEN SOLVED_JOURNAL #1 EXIT\n"
      "  IF ~~ THEN UNSOLVED_JOURNAL #2 EXIT\n"
      "  ++ #3 UNSOLVED_JOURNAL #1 FLAGS 0x200 GOTO a\n"
      "  ++ #3 FLAGS 0x200 SOLVED_JOURNAL #1 GOTO a\n"
      "END\n");
  TestDlg expected;
  expected.states = {{0, 0, 4, -1}};
  expected.transitions = {{0x10 | 0x8 | 0x100, 0, 1},
                          {0x10 | 0x8 | 0x40, 0, 2},
                          {0x1 | 0x10 | 0x200, 3, 1, 0, 0, "J", 0},
                          {0x1 | 0x10 | 0x200 | 0x100, 3, 1, 0, 0, "J", 0}};
  EXPECT_EQ(make_dlg(expected), saved("J"));
}

// A label such as ft1.3 must be read as one word, not split at the dot or taken for a number. An
// EXTERN that names its own dialogue resolves the label as GOTO does, here to state 0.
TEST_F(ModSyntax, NamesAndLabelsWithDotsAndExclamationMarks) {
  compile_source(
      "BEGIN B!Gav\n"
      "IF ~~ THEN BEGIN ft1.3 SAY #0 IF ~~ THEN GOTO b.c END\n"
      "IF ~~ THEN BEGIN b.c SAY #1 ++ #2 EXTERN B!Gav ft1.3 END\n");
  TestDlg expected;
  expected.states = {{0, 0, 1, -1}, {1, 1, 1, -1}};
  expected.transitions = {{0, 0, 0, 0, 0, "B!GAV", 1}, {0x1, 2, 0, 0, 0, "B!GAV", 0}};
  EXPECT_EQ(make_dlg(expected), saved("B!GAV"));
}

// The entry condition and weight go to the first state; the line's action goes on the
// transition that leaves its state; EXIT ends every walk that runs past the last line.
TEST_F(ModSyntax, ChainWithAnEntryConditionActionsAndExit) {
  compile_source(
      "CHAIN\n"
      "IF WEIGHT #3 ~Global(\"C\",\"GLOBAL\",0)~\n"
      "THEN ~bar~ meet\n"
      "  #0 DO ~SetGlobal(\"C\",\"GLOBAL\",1)~\n"
      "  == ~foo~ #1\n"
      "  = IF ~Cond()~ THEN #2\n"
      "EXIT\n");
  TestDlg bar = plain_dlg(1);
  // The new state follows the one bar already has, so it is state 1 with transition 1. The weight
  // shows up in no field of the expected dialogue.
  bar.states.push_back({0, 1, 1, 0});
  bar.transitions.push_back({0x4, 0, 0, 0, 0, "FOO", 3});
  bar.state_triggers = {"Global(\"C\",\"GLOBAL\",0)"};
  bar.actions = {"SetGlobal(\"C\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
  TestDlg foo = plain_dlg(3);
  // The condition belongs to the line after it, so the state before that line carries both ways
  // on: a plain exit first, then the move to state 4 under Cond(). Without the exit the talk would
  // have no way out when Cond() is false.
  foo.states.push_back({1, 3, 2, -1});
  foo.states.push_back({2, 5, 1, -1});
  foo.transitions.push_back({0x8});
  foo.transitions.push_back({0x2, 0, 0, 0, 0, "FOO", 4});
  foo.transitions.push_back({0x8});
  foo.transition_triggers = {"Cond()"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
}

// A second line by the same speaker still gets a state of its own, so x1 makes states 1 and 2.
// Replies listed after END belong to the chain's last state, and COPY_TRANS may stand among them.
TEST_F(ModSyntax, ChainEndings) {
  compile_source(
      "BEGIN ~c~\n"
      "IF ~~ THEN BEGIN start SAY #3 IF ~~ THEN EXIT END\n"
      "CHAIN ~c~ x1 #0 == ~c~ #1 DO ~A()~ EXTERN ~foo~ 2\n"
      "CHAIN ~c~ x2 #0 EXIT\n"
      "CHAIN ~c~ x3 #1 COPY_TRANS ~foo~ 1\n"
      "CHAIN ~c~ x4 #2 END\n"
      "  ++ #1 + start\n"
      "  + ~T()~ + #2 DO ~B()~ EXIT\n"
      "  COPY_TRANS ~C~ start\n"
      "REPLACE_SAY ~C~ start #0\n");
  TestDlg expected;
  // State 0 shows text 0, not the 3 it was written with, because of the REPLACE_SAY at the end.
  // State 5 owns transitions 5 to 7: two replies and the exit copied from start.
  expected.states = {{0, 0, 1, -1}, {0, 1, 1, -1}, {1, 2, 1, -1},
                     {0, 3, 1, -1}, {1, 4, 1, -1}, {2, 5, 3, -1}};
  expected.transitions = {
      {0x8}, {0, 0, 0, 0, 0, "C", 2},   {0x4, 0, 0, 0, 0, "FOO", 2},         {0x8},
      {0x8}, {0x1, 1, 0, 0, 0, "C", 0}, {0x1 | 0x2 | 0x4 | 0x8, 2, 0, 0, 1}, {0x8}};
  expected.transition_triggers = {"T()"};
  expected.actions = {"A()", "B()"};
  EXPECT_EQ(make_dlg(expected), saved("C"));
}

// The line action of an INTERJECT_COPY_TRANS goes on the copied transitions.
TEST_F(ModSyntax, SynonymsTakeTheNewForms) {
  compile_source(
      "I_C_T ~foo~ 1 V == ~bar~ #2 DO ~SetGlobal(\"D\",\"GLOBAL\",1)~ END\n"
      "A_T_T ~bar~ 0 ~Added()~\n"
      "EXTEND ~foo~ 0 ++ #1 DO ~Own()~ + 1 END\n");
  TestDlg foo = plain_dlg(3);
  // States 0 and 1 each gain one transition, so the later first indexes shift: state 1 moves from
  // 1 to 2, and state 2 from 2 to 4.
  foo.states = {{0, 0, 2, -1}, {1, 2, 2, -1}, {2, 4, 1, -1}};
  foo.transitions = {
      {0x8}, {0x1 | 0x4, 1, 0, 0, 0, "FOO", 1}, {0x8}, {0x2 | 0x4, 0, 0, 0, 1, "BAR", 1}, {0x8}};
  foo.transition_triggers = {"Global(\"V\",\"GLOBAL\",0)\r\n"};
  // Own() takes action index 0 and the interjection's action index 1, although the I_C_T comes
  // first in the source.
  foo.actions = {"Own()", "SetGlobal(\"V\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(foo), saved("FOO"));
  TestDlg bar;
  bar.states = {{0, 0, 1, -1}, {2, 1, 1, -1}};
  // Added() guards only state 0, the one A_T_T names; the exit copied into the new state 1 has the
  // line's action but no trigger.
  bar.transitions = {{0x2 | 0x8, 0, 0, 0}, {0x4 | 0x8, 0, 0, 0, 0}};
  bar.transition_triggers = {"Added()"};
  bar.actions = {"SetGlobal(\"D\",\"GLOBAL\",1)"};
  EXPECT_EQ(make_dlg(bar), saved("BAR"));
}

// Texts holding both delimiters, in a state text and a trigger; the emitter writes them
// back in the same form.
TEST_F(ModSyntax, FiveTildeTextsCompileAndAreEmittedSoThatTheyReadBack) {
  // With both a tilde and a double quote inside, neither can delimit the text alone.
  const std::string said = "He said \"~hi~\"";
  const std::string trigger = "Global(\"~x~\",\"GLOBAL\",1)";
  compile_source("BEGIN ~t~ IF ~~~~~" + trigger + "~~~~~ THEN BEGIN a SAY ~~~~~" + said +
                 "~~~~~ IF ~~ THEN EXIT END\n");
  TestDlg expected;
  expected.states = {{4, 0, 1, 0}};
  expected.transitions = {{0x8}};
  expected.state_triggers = {trigger};
  const std::string bytes = make_dlg(expected);
  EXPECT_EQ(bytes, saved("T"));
  // The state refers to the literal as string 4, so the new table must hold it there with its
  // inner quotes and tildes intact.
  RunResult strings = run_tazel({"--tlkin", "new.tlk", "--string", "4"}, in_dir(dir));
  EXPECT_TRUE(contains(strings.out, "String #4 is ~" + said + "~\n")) << strings.out;

  run_tazel({"out/T.DLG", "--tlkin", "new.tlk", "--text", "--nocom", "--noheader", "--out", "d"},
            in_dir(dir));
  EXPECT_EQ(crlf("BEGIN ~T~\n\nIF ~~~~~" + trigger + "~~~~~ THEN BEGIN 0\n  SAY ~~~~~" + said +
                 "~~~~~\n  IF ~~ THEN EXIT\nEND\n"),
            read_file(dir.file("d/T.D")));
  // Remove the first result, so that the last comparison cannot pass on a leftover file.
  std::filesystem::remove(dir.file("out/T.DLG"));
  // Reading new.tlk, which already holds the text, lets it resolve to string 4 again; the bytes
  // could not match under another number.
  RunResult again = compile({"d/T.D"}, {"--tlkin", "new.tlk"});
  EXPECT_FALSE(contains(again.out, "ERROR")) << again.out;
  EXPECT_EQ(bytes, saved("T"));
}

struct ErrorCase {
  std::string source;
  std::string message;
};

// Installer variables outside strings (expanded only by the installer) and mistakes in the
// new forms fail where they stand.
TEST_F(ModSyntax, ErrorsPointAtTheOffendingToken) {
  const std::string syntax = "\tsyntax error\n";
  const ErrorCase cases[] = {
      {"APPEND ~foo~ IF ~~ a SAY #0 IF ~~ EXTERN %tutu_var%GAVIN 1 END END",
       "[e.d] LEXER ERROR at line 1 column 40-40\nNear Text:  \n\tinvalid character [%]\n"},
      {"CHAIN IF ~t~\nTHEN ~bar~ x #0\n== ~foo~ #1 END\nBEGIN ~y~",
       "[e.d] PARSE ERROR at line 4 column 1-5\nNear Text: BEGIN\n" + syntax},
      {"EXTEND_BOTTOM ~foo~ 0\n  + ~True()~ #1 EXIT\nEND",
       "[e.d] PARSE ERROR at line 2 column 14-15\nNear Text: #1\n" + syntax},
      {"APPEND ~foo~ IF ~~ a SAY #0 ++ #1 DO ~x~ END END",
       "[e.d] PARSE ERROR at line 1 column 41-43\nNear Text: END\n" + syntax},
  };
  for (const ErrorCase& c : cases) expect_parse_failure(c.source, c.message);
}

}  // namespace
}  // namespace tazel::testing
