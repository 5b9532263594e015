/*
 * Builds dialogue states and transitions as shared records, with chain states made through
 * make_state, and hands out numbered chain labels.
 */
#include "game/dialogue.h"

#include <fmt/printf.h>

namespace tazel {

StatePtr make_state(TlkString say, std::string label, std::vector<TransitionPtr> transitions) {
  auto state = std::make_shared<DialogueState>();
  state->say = std::move(say);
  state->label = std::move(label);
  state->transitions = std::move(transitions);
  return state;
}

StatePtr make_chain_state(TlkString say, std::string label, std::string dialogue,
                          std::string next_label) {
  auto transition = std::make_shared<Transition>();
  transition->next = Symbolic{std::move(dialogue), std::move(next_label)};
  return make_state(std::move(say), std::move(label), {transition});
}

// Counting up before formatting makes the first label "!chain_1".
std::string ChainLabels::fresh() { return fmt::sprintf("!chain_%d", ++last_); }

TransitionPtr copy_transition(const Transition& transition) {
  // The members hold their values directly, so copying the struct shares nothing.
  return std::make_shared<Transition>(transition);
}

}  // namespace tazel
