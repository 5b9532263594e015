/*
 * Checks that states_differ notices a change to a state or its transition, and that compare_dlg
 * copes with a dialogue in which no state stayed the same. The first test applies one change at a
 * time to a fresh sample, so changes never add up. The second writes to a temporary file and
 * checks the time taken, then how the text starts and ends.
 */
#include "dialog/dialogue_compare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/runner.h"

namespace tazel {
namespace {

// Builds a new transition on each call, so two samples share no pointers and compare equal only if
// transitions are compared by content.
StatePtr sample_state() {
  auto transition = std::make_shared<Transition>();
  transition->reply = TlkIndex{4};
  transition->trigger = "True()";
  transition->next = Absolute{"X", 1};
  StatePtr state = make_state(TlkIndex{1}, "0", {transition});
  state->trigger = "A()";
  state->weight = 0;
  return state;
}

TEST(StatesDiffer, AnyFieldCountsTransitionsByContent) {
  StatePtr base = sample_state();
  EXPECT_FALSE(states_differ(*base, *sample_state()));
  const std::vector<std::function<void(DialogueState&)>> changes = {
      [](DialogueState& s) { s.say = TlkIndex{2}; },
      [](DialogueState& s) { s.trigger = "B()"; },
      [](DialogueState& s) { s.weight = 3; },  // the same trigger moved in the table
      [](DialogueState& s) { s.label = "1"; },
      [](DialogueState& s) { s.transitions.clear(); },
      [](DialogueState& s) { s.transitions[0]->reply = TlkIndex{5}; },
      [](DialogueState& s) { s.transitions[0]->journal = TlkIndex{4}; },
      [](DialogueState& s) { s.transitions[0]->trigger.reset(); },
      [](DialogueState& s) { s.transitions[0]->action = ""; },
      [](DialogueState& s) { s.transitions[0]->flags = 32; },
      [](DialogueState& s) { s.transitions[0]->next = Absolute{"X", 2}; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    StatePtr changed = sample_state();
    changes[i](*changed);
    // The index is printed on failure, to tell which change in the list went unnoticed.
    EXPECT_TRUE(states_differ(*base, *changed)) << i;
  }
}

// Every state of a large dialogue differs: the comparison stays linear in the states.
TEST(CompareDlg, ManyChangedStatesTakeLinearTime) {
  constexpr int k_states = 60000;
  Dialogue from, to;
  from.name = to.name = "BIG";
  // Labels agree and only the text number is shifted by one, so state 0 says #0 in `from` and #1
  // in `to`, and every state has to be printed.
  for (int i = 0; i < k_states; ++i) {
    from.states.push_back(make_state(TlkIndex{i}, std::to_string(i), {}));
    to.states.push_back(make_state(TlkIndex{i + 1}, std::to_string(i), {}));
  }
  testing::TempDir dir;
  auto out = OutputChannel::open_file(dir.file("cmp.d"), WriteMode::Binary);
  const auto start = std::chrono::steady_clock::now();
  // The string table is empty, so even a valid-looking number such as 60000 is printed as an
  // invalid strref.
  compare_dlg(*out, from, to, Tlk{}, nullptr, DOutputFlags{}, FromIndex{});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
  out->close();
  // A loose limit for linear work; comparing every state with every other would take 3.6 billion
  // steps.
  EXPECT_LT(seconds.count(), 15.0);
  const std::string text = testing::read_file(dir.file("cmp.d"));
  // Position 0 means that nothing comes before the header.
  EXPECT_EQ(0u, text.find("REPLACE ~BIG~\n\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY #1 /* "));
  EXPECT_NE(std::string::npos, text.find("\nIF ~~ THEN BEGIN 59999 // from:\n  SAY #60000 /* "
                                         "<Invalid Strref 60000> */\nEND\n\nEND\n"));
}

}  // namespace
}  // namespace tazel
