/*
 * Runs lists of D actions through the compiler fixture and checks the resulting dialogues, the
 * printed warnings and the failures. A list either begins its dialogue or edits a plain one
 * written beforehand, and its order matters, as later actions see what earlier ones changed. Many
 * results are compared as the text of shape_of, which shows each state's transitions in order.
 */
#include "dialog/actions.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "dialog/compiler_test_fixtures.h"

namespace tazel {
namespace {

using namespace fixtures;

using Actions = CompilerTest;

// A dialogue X whose state 0 has the transitions A, B and C (exits told apart by trigger).
DAction abc() {
  return begin("X", {state("0", {exit_with("A"), exit_with("B"), exit_with("C")})});
}

// `expected` is the shape of X after T joins A, B and C; an empty `warning` means that only the
// "Adding X" message is printed.
struct ExtendCase {
  bool top;
  int position;
  const char* expected;
  const char* warning;
};

TEST_F(Actions, ExtendPositions) {
  const ExtendCase cases[] = {
      {false, 0, "0 -> EXIT(A) EXIT(B) EXIT(C) EXIT(T)", ""},
      {false, 1, "0 -> EXIT(A) EXIT(B) EXIT(T) EXIT(C)", ""},
      {false, 5, "0 -> EXIT(A) EXIT(T) EXIT(B) EXIT(C)",
       "WARNING: EXTEND_BOTTOM #position 5 out of range 0-3\n"},
      {true, 0, "0 -> EXIT(T) EXIT(A) EXIT(B) EXIT(C)", ""},
      {true, 1, "0 -> EXIT(A) EXIT(T) EXIT(B) EXIT(C)", ""},
      {true, 5, "0 -> EXIT(A) EXIT(B) EXIT(T) EXIT(C)",
       "WARNING: EXTEND_TOP #position 5 out of range 0-3\n"},
  };
  for (const ExtendCase& c : cases) {
    new_batch();
    std::vector<TransitionPtr> added{exit_with("T")};
    DAction extend = c.top ? DAction(d::EXTEND_TOP{"X", {"0"}, c.position, added})
                           : DAction(d::EXTEND_BOTTOM{"X", {"0"}, c.position, added});
    run({abc(), extend});
    EXPECT_EQ(c.expected, shape_of("X")) << c.top << c.position;
    EXPECT_EQ(std::string("Adding X to internal list of available DLGs\n") + c.warning, printed);
  }
}

TEST_F(Actions, ExtendSkipsStatesOutOfRangeAndSharesItsRecords) {
  write_plain_dlg("G", 10);
  auto added = exit_with("T");
  // "40" is no label of G, so it is tried as a number: hence two warnings, one for the label and
  // one for the range.
  run({d::EXTEND_TOP{"G", {"2", "40", "3"}, 0, {added}},
       d::ADD_TRANS_TRIGGER{{"G", "3", {}, "N"}}});
  EXPECT_NE(std::string::npos,
            printed.find("WARNING: internal label [40] not found in processed DLG [G]\n"
                         "WARNING: EXTEND_TOP state #40 out of range 0-10, SKIPPED\n"));
  const Dialogue& g = table().dialogue("G");
  EXPECT_EQ(g.states[2]->transitions[0], g.states[3]->transitions[0]);
  // The trigger was added through state 3 alone; state 2 shows it because both hold the same
  // record.
  EXPECT_EQ("N\r\nT", *g.states[2]->transitions[0]->trigger);
  EXPECT_EQ(1u, g.states[1]->transitions.size());
}

TEST_F(Actions, ExtendFailuresOfThePosition) {
  EXPECT_THROW(run({abc(), d::EXTEND_BOTTOM{"X", {"0"}, -1, {exit_with()}}}), Failure);
  try {
    // State 0 has no transitions, so position 2 is clamped to 0 - 1 = -1: the warning comes first,
    // then the failure.
    run({begin("Y", {state("0")}), d::EXTEND_TOP{"Y", {"0"}, 2, {exit_with()}}});
    FAIL();
  } catch (const Failure&) {
    EXPECT_NE(std::string::npos,
              printed.find("WARNING: EXTEND_TOP #position 2 out of range 0-0\n"));
  }
  new_batch();
  try {
    run({abc(), d::EXTEND_TOP{"X", {"0"}, -3, {exit_with()}}});
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("Failure(\"EXTEND_TOP #position must be non-negative\")", e.describe());
  }
}

TEST_F(Actions, ReplaceKeepsTheStateNumberAndItsNewLabel) {
  write_plain_dlg("G", 3);
  auto replacement = state("1", {to("G", "2")}, 7);
  // "1" is replaced in place, so z's transition to "1" reaches the new state; "8" is skipped
  // without stopping the run.
  run({d::REPLACE{"G", {replacement, state("8")}}, d::APPEND{"G", {state("z", {to("G", "1")})}}});
  EXPECT_EQ(
      "WARNING: internal label [8] not found in processed DLG [G]\n"
      "WARNING: REPLACE 8 out of range 0-3\n",
      printed.substr(printed.find("WARNING")));
  EXPECT_EQ("0 -> EXIT | 1 -> G#2 | 2 -> EXIT | z -> G#1", shape_of("G"));
  EXPECT_EQ(replacement, table().dialogue("G").states[1]);
}

// No state is labelled "0", so it is taken as number 0, which is "first". Once that is replaced,
// n's transition to "first" finds no state and the run fails.
TEST_F(Actions, AReplacedLabelLeavesTheIndex) {
  // "x" replaces state 0 (found by number); the old label "first" is gone afterwards.
  EXPECT_THROW(run({begin("A", {state("first"), state("1")}), d::REPLACE{"A", {state("0")}},
                    d::APPEND{"A", {state("n", {to("A", "first")})}}}),
               Failure);
  EXPECT_NE(std::string::npos, printed.find("Known labels: 0 1 n\n"));
}

TEST_F(Actions, SayWeightAndStateTriggers) {
  auto triggered = state("1");
  triggered->trigger = "Old()";
  run({begin("A", {state("0"), triggered, state("2")}), d::REPLACE_SAY{"A", "0", TlkIndex{5}},
       d::SET_WEIGHT{"A", "2", -4}, d::ADD_STATE_TRIGGER{{"A", "0", {"1"}, "New()"}},
       d::REPLACE_STATE_TRIGGER{{"A", "2", {}, "Only()"}}});
  const auto& states = table().dialogue("A").states;
  EXPECT_EQ(TlkString(TlkIndex{5}), states[0]->say);
  EXPECT_EQ(-4, states[2]->weight);
  EXPECT_EQ("New()\r\n", states[0]->trigger);
  EXPECT_EQ("New()\r\nOld()", states[1]->trigger);
  EXPECT_EQ("Only()", states[2]->trigger);
}

TEST_F(Actions, TransTriggersArePrependedOrSet) {
  // The transitions have no trigger, a text and an empty text: only the first gets "N()" without a
  // line break.
  run({begin("A", {state("0", {exit_with(), exit_with("Old()"), exit_with("")})}),
       d::ADD_TRANS_TRIGGER{{"A", "0", {}, "N()"}}});
  EXPECT_EQ("0 -> EXIT(N()) EXIT(N()\r\nOld()) EXIT(N()\r\n)", shape_of("A"));
}

TEST_F(Actions, ActionsOnAMissingStateFailWithoutTouchingIt) {
  write_plain_dlg("G", 2);
  // G has states 0 and 1, so "2" is just past the end. In the ADD_STATE_TRIGGER case "0" is found
  // and the failure comes from "9".
  const std::vector<DAction> cases = {
      d::REPLACE_SAY{"G", "9", TlkIndex{1}}, d::SET_WEIGHT{"G", "9", 1},
      d::ADD_STATE_TRIGGER{{"G", "0", {"9"}, "T"}}, d::REPLACE_STATE_TRIGGER{{"G", "-1", {}, "T"}},
      d::ADD_TRANS_TRIGGER{{"G", "2", {}, "T"}}};
  for (const DAction& action : cases) {
    new_batch();
    try {
      run({action});
      ADD_FAILURE() << action.index();
    } catch (const Failure& e) {
      EXPECT_EQ(0u, std::string(e.describe()).find("Failure(\"DLG [G] has no state "))
          << e.describe();
    }
  }
}

TEST_F(Actions, RegularExpressionReplacementInTriggersAndActions) {
  auto s = state("0", {exit_with("See(\"Bob\")"), exit_with()});
  s->trigger = "Global(\"Bob\",\"X\",1)";
  s->transitions[0]->action = "Kill(\"Bob\")";
  s->transitions[1]->action = "Bob()";
  // The group captures Bob without its quotes and the template puts them back, giving "Bobby". The
  // first replacement leaves actions alone; otherwise Kill("Bob") would end as Kill("Jimby").
  run({begin("A", {s}), d::REPLACE_TRIGGER_TEXT{"A", "\"\\(B[a-z]+\\)\"", "\"\\1by\""},
       d::REPLACE_ACTION_TEXT{"A", "Bob", "Jim"}});
  EXPECT_EQ("Global(\"Bobby\",\"X\",1)", s->trigger);
  EXPECT_EQ("See(\"Bobby\")", *s->transitions[0]->trigger);
  EXPECT_FALSE(s->transitions[1]->trigger.has_value());
  EXPECT_EQ("Kill(\"Jim\")", *s->transitions[0]->action);
  EXPECT_EQ("Jim()", *s->transitions[1]->action);
}

}  // namespace
}  // namespace tazel
