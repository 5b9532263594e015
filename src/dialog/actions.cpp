/*
 * Edits states the table already holds, with one apply_action overload per kind of action. Labels
 * are turned into states through the table, an optional filter judges the text as it stands at
 * that moment, and the new text, weight or transitions are written into the shared records. Both
 * EXTEND actions go through extend_states, which asks insertion_point for the place in each state,
 * and the text replacements go through replace_in_triggers and replace_in_actions. Nothing here
 * undoes edits, so a failure part way leaves the earlier ones in place.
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
  // Zero means the outer edge: before the first transition for Top, after the last for Bottom. It
  // is also the one position that works in a state without transitions.
  if (position == 0) return top ? 0 : count;
  if (position < 0) throw Failure(std::string(kind) + " #position must be non-negative");
  long long n = static_cast<long long>(count);
  long long p = position;
  if (p >= n) {
    log_or_print("WARNING: %s #position %d out of range 0-%d\n", kind, p, n);
    p = n - 1;
  }
  // The position counts from the side being extended: with 5 transitions, 2 gives index 2 for Top
  // and 5 - 2 = 3 for Bottom. Position 7 among 3 was clamped to 2, so Top inserts at 2 and Bottom
  // at 1.
  long long index = top ? p : n - p;
  // With no transitions the clamp made p -1, so the index is -1 for Top and 1 for Bottom, both
  // outside 0-0.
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

std::string prepended(const std::string& text, const std::string& old) {
  return text + "\r\n" + old;
}

// The dialogue is const and still gets changed: it holds pointers to its states, and constness
// stops there. A transition without a trigger is left without one, not matched as empty text.
void replace_in_triggers(const Regexp& pattern, const std::string& to, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    state->trigger = replace_matches(pattern, state->trigger, to);
    for (const TransitionPtr& transition : state->transitions) {
      if (transition->trigger)
        transition->trigger = replace_matches(pattern, *transition->trigger, to);
    }
  }
}

void replace_in_actions(const Regexp& pattern, const std::string& to, const Dialogue& dialogue) {
  for (const StatePtr& state : dialogue.states) {
    for (const TransitionPtr& transition : state->transitions) {
      if (transition->action)
        transition->action = replace_matches(pattern, *transition->action, to);
    }
  }
}

// The table's dialogues whose names match `pattern`, case ignored.
std::vector<const Dialogue*> dialogues_named(DialogueTable& table, const std::string& pattern) {
  const Regexp names = dialogue_name_pattern(pattern);
  std::vector<const Dialogue*> found;
  for (const std::string& name : table.names())
    if (names.found_in(name)) found.push_back(&table.dialogue(name));
  return found;
}

}  // namespace

CompiledFilter::CompiledFilter(const std::optional<TextFilter>& filter) {
  if (!filter) return;
  regexp_.emplace(filter->pattern, false);
  kind_ = filter->kind;
}

bool CompiledFilter::passes(std::string_view text) const {
  if (!regexp_) return true;
  // One kind wants a match and the other wants none; comparing with the kind turns the search
  // result round for the second.
  return regexp_->found_in(text) == (kind_ == FilterKind::If);
}

// The result points to the state's own records, not copies, so what ADD_TRANS_TRIGGER writes
// through it changes the state.
std::vector<TransitionPtr> chosen_transitions(const DialogueState& state,
                                              const std::vector<std::int32_t>& numbers,
                                              const char* kind) {
  const std::vector<TransitionPtr>& all = state.transitions;
  if (numbers.empty()) return all;
  // Flags keep the state's order and drop repeats: {2, 0, 2} among 3 transitions yields
  // transitions 0 and 2.
  std::vector<bool> chosen(all.size(), false);
  for (std::int32_t number : numbers) {
    if (number < 0 || static_cast<std::size_t>(number) >= all.size()) {
      log_or_print("WARNING: %s transition #%d out of range 0-%d, SKIPPED\n", kind, number,
                   all.size());
      continue;
    }
    chosen[static_cast<std::size_t>(number)] = true;
  }
  std::vector<TransitionPtr> result;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (chosen[i]) result.push_back(all[i]);
  return result;
}

Regexp dialogue_name_pattern(const std::string& pattern) {
  // Here the flag is true to ignore case; the patterns over triggers and actions pass false.
  return Regexp(pattern, true);
}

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
    // Worked out anew for each state, so a position that fits one listed state may be clamped in
    // the next.
    std::size_t at = insertion_point(side, kind, position, list.size());
    // Only pointers are inserted. The states extended by one action share the records, and a later
    // edit made through one state shows in the others.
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
    // The label of the new state names the existing state it replaces.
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
  const CompiledFilter filter(action.filter);
  DialogueState& state = table.resolved_state(action.name, action.label);
  // The filter judges the state's trigger, although it is the weight that changes.
  if (filter.passes(state.trigger)) state.weight = action.weight;
}

void apply_action(DialogueTable& table, const d::ADD_STATE_TRIGGER& action) {
  const CompiledFilter filter(action.filter);
  for (const std::string& label : labels_of(action)) {
    DialogueState& state = table.resolved_state(action.name, label);
    // Labels are handled in turn, so for one listed twice the filter sees the already lengthened
    // trigger the second time.
    if (filter.passes(state.trigger)) state.trigger = prepended(action.trigger, state.trigger);
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_STATE_TRIGGER& action) {
  const CompiledFilter filter(action.filter);
  for (const std::string& label : labels_of(action)) {
    DialogueState& state = table.resolved_state(action.name, label);
    if (filter.passes(state.trigger)) state.trigger = action.trigger;
  }
}

void apply_action(DialogueTable& table, const d::ADD_TRANS_TRIGGER& action) {
  const CompiledFilter filter(action.filter);
  for (const std::string& label : labels_of(action)) {
    const DialogueState& state = table.resolved_state(action.name, label);
    for (const TransitionPtr& transition :
         chosen_transitions(state, action.transitions, "ADD_TRANS_TRIGGER")) {
      auto& trigger = transition->trigger;
      // A missing trigger is filtered as empty text and, if it passes, becomes the new text alone.
      // An existing "B()" with "A()" added becomes "A()\r\nB()".
      if (!filter.passes(trigger.value_or(""))) continue;
      trigger = trigger ? prepended(action.trigger, *trigger) : action.trigger;
    }
  }
}

void apply_action(DialogueTable& table, const d::REPLACE_TRIGGER_TEXT& action) {
  replace_in_triggers(Regexp(action.from, false), action.to, table.dialogue(action.name));
}

void apply_action(DialogueTable& table, const d::REPLACE_ACTION_TEXT& action) {
  replace_in_actions(Regexp(action.from, false), action.to, table.dialogue(action.name));
}

void apply_action(DialogueTable& table, const d::REPLACE_TRIGGER_TEXT_REGEXP& action) {
  // Compiled ahead of the loop, so one pattern serves all the matching dialogues and an invalid
  // one fails before any of them is changed.
  const Regexp pattern(action.from, false);
  for (const Dialogue* dialogue : dialogues_named(table, action.name_pattern))
    replace_in_triggers(pattern, action.to, *dialogue);
}

void apply_action(DialogueTable& table, const d::REPLACE_ACTION_TEXT_REGEXP& action) {
  const Regexp pattern(action.from, false);
  for (const Dialogue* dialogue : dialogues_named(table, action.name_pattern))
    replace_in_actions(pattern, action.to, *dialogue);
}

}  // namespace tazel
