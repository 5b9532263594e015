/*
 * Runs chain actions on small dialogues written for each test and compares the resulting states as
 * text. The fixture notes the label counter before the test starts, and added() rewrites the drawn
 * labels relative to it, so expectations do not depend on how many labels were used before. In the
 * expected texts "X#2" is a transition resolved to state 2 of X, "X:top" one still held as a
 * label, and parentheses hold a condition. Where sharing matters, the tests compare record
 * pointers as well.
 */
#include "dialog/chains.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "dialog/compiler_test_fixtures.h"

namespace tazel {
namespace {

using namespace fixtures;

// Chains appended to game dialogues; labels are compared by the chain-label numbers drawn,
// so each test notes the counter first.
class Chains : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    // Drawing a label uses it up, so base + 1 is the first number the test's own actions get. The
    // 7 characters cut off below are "!chain_".
    std::string label = game.chain_labels.fresh();
    base = std::stoi(label.substr(7));
  }
  std::string chain(int offset) const { return "!chain_" + std::to_string(base + offset); }
  // The states of `name` after its first `skip` (the loaded ones), as shape() shows them,
  // with the chain labels written relative to the counter: "+1" for the first drawn.
  std::string added(const std::string& name, std::size_t skip) {
    const auto& states = table().dialogue(name).states;
    std::string text = shape(Dialogue{"", {states.begin() + skip, states.end()}, 0});
    // Covers the nine labels after the noted one; a test that draws more would see the rest in raw
    // form.
    for (int i = 9; i >= 1; --i) {
      std::string from = chain(i);
      // Searching from the front again still ends, because the "+N" put in contains no chain
      // label.
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
        text.replace(at, from.size(), "+" + std::to_string(i));
    }
    return text;
  }
  static ChainLine line(const std::string& speaker, std::int32_t text,
                        std::optional<std::string> trigger = std::nullopt) {
    return ChainLine{speaker, std::move(trigger), TlkIndex{text}, std::nullopt};
  }
  int base = 0;
};

TEST_F(Chains, Chain2AlternatesSpeakersInLineOrder) {
  write_plain_dlg("X", 1);
  write_plain_dlg("Y", 1);
  write_plain_dlg("Z", 6);
  // The first state keeps the label "start" and each further line draws one, +1 for Y and +2 for
  // the second X. Each of them is state 1 or later, since state 0 is the loaded one.
  run({d::CHAIN2{
      "X", "start", {{"X", TlkIndex{1}}, {"Y", TlkIndex{2}}, {"X", TlkIndex{3}}}, "Z", "5"}});
  EXPECT_EQ("start -> Y#1 | +2 -> Z#5", added("X", 1));
  EXPECT_EQ("+1 -> X#2", added("Y", 1));
}

TEST_F(Chains, Chain3LinksEachLineToTheLaterOnes) {
  write_plain_dlg("X", 1);
  write_plain_dlg("Y", 1);
  write_plain_dlg("Z", 6);
  // Three labels are drawn, but the first line's gives way to "c3", so +1 never appears. The
  // condition "unused" does not appear either: the first state takes the action's own trigger,
  // which is empty here.
  run({d::CHAIN3{"X",
                 "c3",
                 "",
                 std::nullopt,
                 {line("X", 1, "unused"), line("Y", 2, "c"), line("X", 3)},
                 ChainExit{"Z", "5"}}});
  // A: [to C, to B if c]; B: [to C]; C: [to (Z, 5)].
  EXPECT_EQ("c3 -> X#2 Y#1(c) | +3 -> Z#5", added("X", 1));
  EXPECT_EQ("+2 -> X#2", added("Y", 1));
  EXPECT_EQ(TlkString(TlkIndex{3}), table().dialogue("X").states[2]->say);
}

TEST_F(Chains, Chain3IdenticalLinesShareTheLastRecord) {
  write_plain_dlg("A", 0);
  write_plain_dlg("Z", 1);
  // Lines 1 and 3 are the same line: both states carry the CHAIN3 label, so the second
  // line's transition back to it is ambiguous.
  EXPECT_THROW(run({d::CHAIN3{"A",
                              "top",
                              "",
                              std::nullopt,
                              {line("A", 1), line("A", 2), line("A", 1)},
                              ChainExit{"Z", "0"}}}),
               Failure);
  // The link to A#1 was already resolved when the failure came; "A:top" and the later "Z:0" are
  // still labels.
  EXPECT_EQ("top -> A#1 | +2 -> A:top | top -> Z:0", added("A", 0));
  EXPECT_NE(std::string::npos,
            printed.find("ERROR: internal label [top] appears 2 times in processed DLG [A]\n"));
}

// The actions of a state's transitions, "-" for none.
std::string actions_of(const DialogueState& state) {
  std::string text;
  for (const TransitionPtr& t : state.transitions) text += " " + t->action.value_or("-");
  return text;
}

TEST_F(Chains, Chain3EndingTransitionsAreCopiedForEachLineThatRunsPastTheLast) {
  write_plain_dlg("X", 1);
  write_plain_dlg("Y", 1);
  write_plain_dlg("Z", 6);
  TransitionPtr own = exit_with("e");
  own->action = "Own()";
  ChainLine first = line("X", 1);
  first.action = "A()";
  run({d::CHAIN3{"X",
                 "c3",
                 "T()",
                 2,
                 {first, line("Y", 2, "c")},
                 std::vector<TransitionPtr>{own, to("Z", "5")}}});
  // The first line is followed only by a conditional one, so its walk runs past the end too.
  EXPECT_EQ("c3(T()) -> EXIT(e) Z#5 Y#1(c)", added("X", 1));
  EXPECT_EQ("+2 -> EXIT(e) Z#5", added("Y", 1));
  const DialogueState& a = *table().dialogue("X").states[1];
  const DialogueState& b = *table().dialogue("Y").states[1];
  EXPECT_EQ(2, a.weight);
  EXPECT_EQ(std::nullopt, b.weight);
  // The line's action goes before an action the transition already has, and stands alone where
  // there was none. That covers the link to Y as well as the two endings.
  EXPECT_EQ(" A()\r\nOwn() A() A()", actions_of(a));
  EXPECT_EQ(" Own() -", actions_of(b));
  // The states got copies, so putting "A()" in front left the record passed in with its own action
  // only.
  EXPECT_NE(own, b.transitions[0]);
  EXPECT_EQ("Own()", own->action);
}

TEST_F(Chains, ALineActionLeavesTheSharedCopiesOfTheOtherLinesAlone) {
  write_plain_dlg("X", 1);
  write_plain_dlg("Y", 1);
  ChainLine last = line("X", 2);
  last.action = "B()";
  // Both lines start from the same copied record, and only the second has an action. Writing "B()"
  // straight into that record would make it show in Y's state too.
  run({d::INTERJECT_COPY_TRANS{"X", "0", "V", {line("Y", 1), last}, {copy_of("X", "0")}}});
  const DialogueState& a = *table().dialogue("Y").states[1];
  const DialogueState& b = *table().dialogue("X").states[1];
  EXPECT_EQ(" - -", actions_of(a));
  EXPECT_EQ(" B()", actions_of(b));
}

TEST_F(Chains, InterjectAddsAGuardedEntryTransitionLast) {
  write_plain_dlg("X", 4);
  write_plain_dlg("Y", 1);
  write_plain_dlg("Z", 6);
  run({d::INTERJECT{
      "X", "3", "V", {line("X", 1), line("Y", 2, "c"), line("X", 3)}, ChainExit{"Z", "5"}}});
  // The space before the closing parenthesis is the separator in front of the first line's
  // condition, which is missing here. X has states 0 to 3 loaded, so its new ones are 4 and 5.
  EXPECT_EQ(
      "0 -> EXIT | 1 -> EXIT | 2 -> EXIT | 3 -> EXIT X#4(Global(\"V\",\"GLOBAL\",0) ) | "
      "+1 -> X#5 Y#1(c) | +3 -> Z#5",
      added("X", 0));
  EXPECT_EQ("+2 -> X#5", added("Y", 1));
  const auto& entry = table().dialogue("X").states[3]->transitions.back();
  EXPECT_EQ("SetGlobal(\"V\",\"GLOBAL\",1)", *entry->action);
}

TEST_F(Chains, InterjectUsesTheFirstConditionInTheEntryTransition) {
  write_plain_dlg("X", 1);
  run({d::INTERJECT{"X", "0", "V", {line("X", 1, "First()")}, ChainExit{"X", "0"}}});
  // The condition sits on the entry transition; the appended state +1 has none of its own.
  EXPECT_EQ("0 -> EXIT X#1(Global(\"V\",\"GLOBAL\",0) First()) | +1 -> X#0", added("X", 0));
}

TEST_F(Chains, InterjectCopyTransSharesTheCopiesTakenBeforeAnyAction) {
  testing::TestDlg x;
  x.states = {{0, 0, 2, -1}};
  x.transitions = {{.flags = 8}, {0, 0, 0, 0, 0, "X", 0}};
  write_dlg("X", x);
  write_plain_dlg("Y", 1);
  d::INTERJECT_COPY_TRANS ict{"X", "0", "V", {line("Y", 1), line("X", 2)}, {copy_of("X", "0")}};
  // EXTEND_BOTTOM runs second, so "late" lands after the entry in state 0 and is absent from the
  // copies.
  run({ict, d::EXTEND_BOTTOM{"X", {"0"}, 0, {exit_with("late")}}});
  EXPECT_EQ("0 -> EXIT X#0 Y#1(Global(\"V\",\"GLOBAL\",0) ) EXIT(late) | +2 -> EXIT X#0",
            added("X", 0));
  EXPECT_EQ("+1 -> EXIT X#0 X#1", added("Y", 1));
  const auto& y = table().dialogue("Y").states[1]->transitions;
  const auto& last = table().dialogue("X").states[1]->transitions;
  // Both new states hold the very same record, which is distinct from the one in the interrupted
  // state.
  EXPECT_EQ(y[0], last[0]);
  EXPECT_NE(table().dialogue("X").states[0]->transitions[0], y[0]);
}

TEST_F(Chains, AnInterjectWithoutLinesFails) {
  write_plain_dlg("X", 1);
  try {
    run({d::INTERJECT_COPY_TRANS{"X", "0", "V", {}, {copy_of("X", "0")}}});
    FAIL();
  } catch (const Failure& e) {
    // The message carries the action's keyword, since the INTERJECT actions share this check.
    EXPECT_EQ("Failure(\"INTERJECT_COPY_TRANS of [X] state [0] has no lines\")", e.describe());
  }
}

TEST_F(Chains, AChainOfTooManyConditionalLinesFailsBeforeBuildingAnything) {
  write_plain_dlg("X", 1);
  // Every line leads to all later ones: 2000 lines would make about two million transitions.
  auto conditional = [](int count) {
    std::vector<ChainLine> lines;
    for (int i = 0; i < count; ++i) lines.push_back(line("X", i, "C()"));
    return lines;
  };
  run({d::CHAIN3{"X", "few", "", std::nullopt, conditional(100), ChainExit{"X", "0"}}});
  // One loaded state and 100 appended. The first line has 99 later lines to lead to and the exit,
  // making 100 transitions.
  EXPECT_EQ(101u, table().dialogue("X").states.size());
  EXPECT_EQ(100u, table().dialogue("X").states[1]->transitions.size());
  new_batch();
  try {
    // With one exit, n conditional lines make n(n + 1) / 2 transitions: 2000 give 2001000. The
    // limit of 1048576 falls between 1447 lines (1047628) and 1448 (1049076).
    run({d::INTERJECT{"X", "0", "V", conditional(2000), ChainExit{"X", "0"}}});
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("Failure(\"a chain of 2000 lines makes more than 1048576 transitions\")",
              e.describe());
  }
}

}  // namespace
}  // namespace tazel
