// The D actions that change states already in the batch's dialogues: EXTEND_TOP and
// EXTEND_BOTTOM, REPLACE, REPLACE_SAY, SET_WEIGHT, the trigger actions and the regular-
// expression replacements in triggers and actions.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialogue_table.h"
#include "game/dialogue.h"
#include "lang/d_syntax.h"

namespace tazel {

enum class ExtendSide { Top, Bottom };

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

}  // namespace tazel
