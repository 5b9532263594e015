#include "game/from_index.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// A dialogue whose state i has one transition to each target of targets[i].
Dialogue leading_to(const std::string& name, std::vector<std::vector<NextTarget>> targets) {
  Dialogue dialogue{name, {}, 0};
  for (auto& state_targets : targets) {
    std::vector<TransitionPtr> transitions;
    for (NextTarget& target : state_targets) {
      auto transition = std::make_shared<Transition>();
      transition->next = std::move(target);
      transitions.push_back(std::move(transition));
    }
    dialogue.states.push_back(make_state(TlkIndex{0}, "", std::move(transitions)));
  }
  return dialogue;
}

// "DIALOGUE:state:transition" for each source, in the order given.
std::string sources_of(const std::string& dialogue, std::int32_t state) {
  std::string text;
  for (const FromEntry& entry : transitions_into(dialogue, state))
    text += entry.dialogue + ":" + std::to_string(entry.state) + ":" +
            std::to_string(entry.transition) + " ";
  return text;
}

TEST(FromIndex, ListsTheSourcesOfAStateMostRecentlyNotedFirst) {
  reset_from_index();
  note_transitions(leading_to("A", {{Exit{}, Absolute{"B", 3}}, {Absolute{"B", 3}}}));
  note_transitions(leading_to("B", {{Absolute{"B", 3}, Absolute{"A", 0}}}));
  EXPECT_EQ("B:0:0 A:1:0 A:0:1 ", sources_of("B", 3));
  EXPECT_EQ("B:0:1 ", sources_of("A", 0));
  EXPECT_EQ("", sources_of("B", 0));

  set_from_index_enabled(false);
  note_transitions(leading_to("C", {{Absolute{"B", 3}}}));
  EXPECT_EQ("B:0:0 A:1:0 A:0:1 ", sources_of("B", 3));
  reset_from_index();
}

}  // namespace
}  // namespace tazel
