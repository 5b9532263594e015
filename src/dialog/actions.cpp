/*
 * Carries out the D actions that edit existing states, finding them through the table and changing
 * or replacing them there. Labels are handled in order with no rollback: when a later one fails,
 * the changes made for earlier ones stay. The EXTEND actions and REPLACE skip a state out of range
 * with a warning, while the other actions that name a state go through resolved_state. The two
 * text replacements walk a whole dialogue instead. Transitions are held by shared pointer, so
 * editing one record changes it in every state that holds it.
 */
#include "dialog/actions.h"

#include <fmt/printf.h>

#include "base/error.h"
#include "base/messages.h"
#include "base/regexp.h"
#include "dialog/dialogue_table.h"

namespace tazel {
namespace {

// Where the new transitions go among the n existing ones; fails when the clamped position
// leaves no place (a state without transitions).
std::size_t insertion_point(ExtendSide side, const char* kind, int position, std::size_t count) {
  const bool top = side == ExtendSide::Top;
  // Position 0 means the outer end of the chosen side. Other positions count from that side: with
  // 3 transitions, 1 gives index 1 at the top and 3 - 1 = 2 at the bottom.
  if (position == 0) return top ? 0 : count;
  if (position < 0) throw Failure(std::string(kind) + " #position must be non-negative");
  long long n = static_cast<long long>(count);
  long long p = position;
  if (p >= n) {
    log_or_print("WARNING: %s #position %d out of range 0-%d\n", kind, p, n);
    // With 3 transitions, 5 becomes 2, giving index 2 at the top and 1 at the bottom. With none, p
    // becomes -1, so the index is -1 or 1 and the check below fails.
    p = n - 1;
  }
  long long index = top ? p : n - p;
  if (index < 0 || index > n)
    throw Failure(fmt::sprintf("%s #position %d out of range 0-%d", kind, position, n));
  return static_cast<std::size_t>(index);
}

// Every label of a trigger action, the first one first.
std::vector<std::string> labels_of(const d::LabelsAndTrigger& action) {
  std::vector<std::string> labels{action.label};
  labels.insert(labels.end(), action.more_labels.begin(), action.more_labels.end());
  return labels;
}

// The line break is added even when the old text is empty, so "New()" before nothing gives
// "New()\r\n".
std::string prepended(const std::string& text, const std::string& old) {
  return text + "\r\n" + old;
}

}  // namespace

void extend_states(DialogueTable& table, ExtendSide side, const std::string& name,
                   const std::vector<std::string>& labels, int position,
                   const std::vector<TransitionPtr>& transitions) {
  const char* kind = side == ExtendSide::Top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  for (const std::string& label : labels) {
    std::int32_t number = table.resolve_state(name, label);
    Dialogue& dialogue = table.dialogue(name);
    const auto count = static_cast<long long>(dialogue.states.size());
    if (number < 0 || number >= count) {
      log_or_print("WARNING: %s state #%d out of range 0-%d, SKIPPED\n", kind, number, count);
      continue;
    }
    auto& list = dialogue.states[number]->transitions;
    // Worked out per state, since the lists may differ in length; a bad position therefore fails
    // only once a state in range is reached.
    std::size_t at = insertion_point(side, kind, position, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), transitions.begin(),
                transitions.end());
  }
}

void apply_action(DialogueTable& table, const d::EXTEND_TOP& action) {
  extend_states(table, ExtendSide::Top, action.name, action.labels, action.position,
                action.transitions);
}

void apply_action(DialogueTable& table, const d::EXTEND_BOTTOM& action) {
  extend_states(table, ExtendSide::Bottom, action.name, action.labels, action.position,
                action.transitions);
}

void apply_action(DialogueTable& table, const d::REPLACE& action) {
  for (const StatePtr& state : action.states) {
    // The new state's own label picks the state it replaces, by label or by number.
    std::int32_t number = table.resolve_state(action.name, state->label);
    const auto count = static_cast<long long>(table.dialogue(action.name).states.size());
    if (number < 0 || number >= count) {
      log_or_print("WARNING: REPLACE %d out of range 0-%d\n", number, count);
      continue;
    }
    table.replace_state(action.name, number, state);
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_SAY& action) {
  table.resolved_state(action.name, action.label).say = action.text;
}

void apply_action(DialogueTable& table, const d::SET_WEIGHT& action) {
  table.resolved_state(action.name, action.label).weight = action.weight;
}

void apply_action(DialogueTable& table, const d::ADD_STATE_TRIGGER& action) {
  for (const std::string& label : labels_of(action)) {
    DialogueState& state = table.resolved_state(action.name, label);
    state.trigger = prepended(action.trigger, state.trigger);
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_STATE_TRIGGER& action) {
  for (const std::string& label : labels_of(action))
    table.resolved_state(action.name, label).trigger = action.trigger;
}

void apply_action(DialogueTable& table, const d::ADD_TRANS_TRIGGER& action) {
  for (const std::string& label : labels_of(action)) {
    for (const TransitionPtr& transition : table.resolved_state(action.name, label).transitions) {
      auto& trigger = transition->trigger;
      // An absent trigger is set without the line break; a present but empty one still gets it.
      trigger = trigger ? prepended(action.trigger, *trigger) : action.trigger;
    }
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_TRIGGER_TEXT& action) {
  const Regexp pattern(action.from, false);
  for (const StatePtr& state : table.dialogue(action.name).states) {
    state->trigger = replace_matches(pattern, state->trigger, action.to);
    for (const TransitionPtr& transition : state->transitions) {
      // A transition without a trigger stays without one rather than gaining an empty text.
      if (transition->trigger)
        transition->trigger = replace_matches(pattern, *transition->trigger, action.to);
    }
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_ACTION_TEXT& action) {
  const Regexp pattern(action.from, false);
  for (const StatePtr& state : table.dialogue(action.name).states) {
    for (const TransitionPtr& transition : state->transitions) {
      if (transition->action)
        transition->action = replace_matches(pattern, *transition->action, action.to);
    }
  }
}

}  // namespace tazel
