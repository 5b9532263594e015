// The D actions that change states already in the batch's dialogues: EXTEND_TOP and
// EXTEND_BOTTOM, REPLACE, REPLACE_SAY, SET_WEIGHT, the trigger actions and the regular-
// expression replacements in triggers and actions, in one dialogue or in every dialogue
// whose name matches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regexp.h"
#include "dialog/dialogue_table.h"
#include "game/dialogue.h"
#include "lang/d_syntax.h"

namespace tazel {

enum class ExtendSide { Top, Bottom };

// The IF or UNLESS filter of an action, compiled once (case mattering, as in the other
// regular expressions over scripts); without one every text passes. An absent trigger or
// action is matched as the empty text.
class CompiledFilter {
 public:
  explicit CompiledFilter(const std::optional<TextFilter>& filter);
  bool passes(std::string_view text) const;

 private:
  std::optional<Regexp> regexp_;
  FilterKind kind_ = FilterKind::If;
};

// The transitions of `state` that `numbers` name (every one when it is empty), each once and
// in the state's order. A number outside the state's transitions is skipped with the
// warning "WARNING: KIND transition #N out of range 0-COUNT, SKIPPED".
std::vector<TransitionPtr> chosen_transitions(const DialogueState& state,
                                              const std::vector<std::int32_t>& numbers,
                                              const char* kind);

// Inserts the same transition records into each listed state of table entry `name`; a
// state out of range is skipped with a warning, a position beyond the transitions is
// clamped with a warning, a negative one fails.
void extend_states(DialogueTable& table, ExtendSide side, const std::string& name,
                   const std::vector<std::string>& labels, int position,
                   const std::vector<TransitionPtr>& transitions);

void apply_action(DialogueTable& table, const d::EXTEND_TOP& action);
void apply_action(DialogueTable& table, const d::EXTEND_BOTTOM& action);
void apply_action(DialogueTable& table, const d::REPLACE& action);
void apply_action(DialogueTable& table, const d::REPLACE_SAY& action);
void apply_action(DialogueTable& table, const d::SET_WEIGHT& action);
void apply_action(DialogueTable& table, const d::ADD_STATE_TRIGGER& action);
void apply_action(DialogueTable& table, const d::REPLACE_STATE_TRIGGER& action);
void apply_action(DialogueTable& table, const d::ADD_TRANS_TRIGGER& action);
void apply_action(DialogueTable& table, const d::REPLACE_TRIGGER_TEXT& action);
void apply_action(DialogueTable& table, const d::REPLACE_ACTION_TEXT& action);
// On every dialogue of the table whose name matches (the compiler has loaded each of the
// game's that does).
void apply_action(DialogueTable& table, const d::REPLACE_TRIGGER_TEXT_REGEXP& action);
void apply_action(DialogueTable& table, const d::REPLACE_ACTION_TEXT_REGEXP& action);

// The pattern of a *_TEXT_REGEXP action's dialogue names, case ignored.
Regexp dialogue_name_pattern(const std::string& pattern);

}  // namespace tazel
