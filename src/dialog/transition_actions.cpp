/*
 * Edits transitions in place for four D actions. Each goes through one walk that finds the listed
 * states by label, picks their transitions and hands each record to a callback. States hold
 * transitions through shared pointers, so a record in two states changes for both, and is changed
 * twice when both are listed. Patterns and filters are compiled once, before the walk.
 */
#include "dialog/transition_actions.h"

#include "base/overloaded.h"
#include "base/regexp.h"
#include "dialog/actions.h"
#include "game/dlg.h"

namespace tazel {
namespace {

// Cleared as a pair, so that setting one kind drops the other.
constexpr std::uint32_t k_journal_kinds = k_trans_journal_solved | k_trans_journal_unsolved;

// Calls `change` on each chosen transition of each listed state, in the order listed.
template <typename Change>
void for_chosen(DialogueTable& table, const d::StatesAndTransitions& chosen, const char* kind,
                Change change) {
  // Labels are resolved one at a time, so changes made for earlier labels stay if a later one
  // fails.
  for (const std::string& label : chosen.labels) {
    const DialogueState& state = table.resolved_state(chosen.name, label);
    for (const TransitionPtr& transition : chosen_transitions(state, chosen.transitions, kind))
      change(*transition);
  }
}

// Replaces every match in the text a transition holds (its action or its trigger); an
// absent text is left absent.
void replace_in_chosen(DialogueTable& table, const d::TransitionTextReplacement& action,
                       const char* kind, std::optional<std::string> Transition::*text) {
  const Regexp pattern(action.from, false);
  const CompiledFilter filter(action.filter);
  for_chosen(table, action, kind, [&](Transition& transition) {
    std::optional<std::string>& old = transition.*text;
    // The presence test must come first, since the filter reads *old. With "T" replaced by "U",
    // "T()" becomes "U()".
    if (old && filter.passes(*old)) old = replace_matches(pattern, *old, action.to);
  });
}

void apply_change(Transition& transition, const TransitionChange& change) {
  std::visit(Overloaded{
                 [&](const alter::Trigger& c) { transition.trigger = c.text; },
                 [&](const alter::Action& c) { transition.action = c.text; },
                 [&](const alter::Reply& c) { transition.reply = c.text; },
                 [&](const alter::Journal& c) {
                   // Other flag bits survive: from solved | 0x200, no text leaves 0x200, and a
                   // text with the unsolved kind gives unsolved | 0x200. A text with kind 0 leaves
                   // the flags alone.
                   transition.journal = c.text;
                   if (!c.text)
                     transition.flags &= ~k_journal_kinds;
                   else if (c.kind_flag != 0)
                     transition.flags = (transition.flags & ~k_journal_kinds) | c.kind_flag;
                 },
                 [&](const alter::Epilogue& c) { transition.next = c.next; },
                 [&](const alter::Flags& c) { transition.flags = c.flags; },
             },
             change);
}

}  // namespace

void apply_action(DialogueTable& table, const d::ADD_TRANS_ACTION& action) {
  const CompiledFilter filter(action.filter);
  for_chosen(table, action, "ADD_TRANS_ACTION", [&](Transition& transition) {
    auto& old = transition.action;
    // An absent action is filtered as an empty text, so it can still receive the new one; the
    // REPLACE actions skip absent texts.
    if (!filter.passes(old.value_or(""))) return;
    // In front, so that an action added to a transition that ends in EscapeArea() still runs.
    old = old ? action.action + "\r\n" + *old : action.action;
  });
}

void apply_action(DialogueTable& table, const d::REPLACE_TRANS_ACTION& action) {
  replace_in_chosen(table, action, "REPLACE_TRANS_ACTION", &Transition::action);
}

void apply_action(DialogueTable& table, const d::REPLACE_TRANS_TRIGGER& action) {
  replace_in_chosen(table, action, "REPLACE_TRANS_TRIGGER", &Transition::trigger);
}

void apply_action(DialogueTable& table, const d::ALTER_TRANS& action) {
  // Changes apply in the order given. Flags overwrites the whole word, so placed after a Journal
  // change it also replaces the kind bits that change set.
  for_chosen(table, action, "ALTER_TRANS", [&](Transition& transition) {
    for (const TransitionChange& change : action.changes) apply_change(transition, change);
  });
}

}  // namespace tazel
