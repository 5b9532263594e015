#include "game/from_index.h"

#include <gtest/gtest.h>

#include "game/dialogue.h"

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
std::string sources_of(const FromIndex& index, const std::string& dialogue, std::int32_t state) {
  std::string text;
  for (const FromEntry& entry : index.transitions_into(dialogue, state))
    text += std::string(entry.dialogue) + ":" + std::to_string(entry.state) + ":" +
            std::to_string(entry.transition) + " ";
  return text;
}

TEST(FromIndex, ListsTheSourcesOfAStateMostRecentlyNotedFirst) {
  FromIndex index;
  index.note_transitions(leading_to("A", {{Exit{}, Absolute{"B", 3}}, {Absolute{"B", 3}}}));
  index.note_transitions(leading_to("B", {{Absolute{"B", 3}, Absolute{"A", 0}}}));
  EXPECT_EQ("B:0:0 A:1:0 A:0:1 ", sources_of(index, "B", 3));
  EXPECT_EQ("B:0:1 ", sources_of(index, "A", 0));
  EXPECT_EQ("", sources_of(index, "B", 0));

  // An index of its own for each run; one that skips notes lists nothing.
  FromIndex other;
  EXPECT_EQ("", sources_of(other, "B", 3));
  FromIndex skipping(FromNotes::Skipped);
  skipping.note_transitions(leading_to("C", {{Absolute{"B", 3}}}));
  EXPECT_FALSE(skipping.keeps_notes());
  EXPECT_EQ("", sources_of(skipping, "B", 3));
  // A moved index keeps its sources and their names.
  FromIndex moved = std::move(index);
  EXPECT_EQ("B:0:0 A:1:0 A:0:1 ", sources_of(moved, "B", 3));
}

// Enough targets to make the index grow several times: each keeps all its sources.
TEST(FromIndex, KeepsEverySourceAsItGrows) {
  FromIndex index;
  std::vector<std::vector<NextTarget>> targets;
  for (int i = 0; i < 5000; ++i)
    targets.push_back({Absolute{"B", i % 2500}, Absolute{i % 2 ? "B" : "C", i}});
  index.note_transitions(leading_to("B", targets));
  EXPECT_EQ("B:2501:0 B:1:1 B:1:0 ", sources_of(index, "B", 1));
  EXPECT_EQ("B:4999:0 B:2499:1 B:2499:0 ", sources_of(index, "B", 2499));
  EXPECT_EQ("B:4999:1 ", sources_of(index, "B", 4999));
  EXPECT_EQ("B:4998:1 ", sources_of(index, "C", 4998));
  EXPECT_EQ("", sources_of(index, "C", 4999));
  // Far and negative state numbers, and a state first far off and later within reach.
  index = FromIndex();
  index.note_transitions(leading_to("D", {{Absolute{"B", 2000000000}, Absolute{"B", -1}},
                                    {Absolute{"C", 30000}, Absolute{"B", 2000000000}}}));
  for (int i = 0; i < 10000; ++i) index.note_transitions(leading_to("E", {{Absolute{"E", 0}}}));
  index.note_transitions(leading_to("F", {{Absolute{"C", 30000}}}));
  EXPECT_EQ("D:1:1 D:0:0 ", sources_of(index, "B", 2000000000));
  EXPECT_EQ("D:0:1 ", sources_of(index, "B", -1));
  EXPECT_EQ("F:0:0 D:1:0 ", sources_of(index, "C", 30000));
}

}  // namespace
}  // namespace tazel
