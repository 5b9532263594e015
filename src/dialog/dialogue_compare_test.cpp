#include "dialog/dialogue_compare.h"

#include <gtest/gtest.h>

#include <functional>

namespace tazel {
namespace {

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
    EXPECT_TRUE(states_differ(*base, *changed)) << i;
  }
}

}  // namespace
}  // namespace tazel
