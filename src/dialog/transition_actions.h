// The D actions that change chosen transitions of chosen states: ADD_TRANS_ACTION,
// REPLACE_TRANS_ACTION, REPLACE_TRANS_TRIGGER and ALTER_TRANS. Each names its states by
// label and their transitions by number (none: every one).
#pragma once

#include "dialog/dialogue_table.h"
#include "lang/d_syntax.h"

namespace tazel {

void apply_action(DialogueTable& table, const d::ADD_TRANS_ACTION& action);
void apply_action(DialogueTable& table, const d::REPLACE_TRANS_ACTION& action);
void apply_action(DialogueTable& table, const d::REPLACE_TRANS_TRIGGER& action);
void apply_action(DialogueTable& table, const d::ALTER_TRANS& action);

}  // namespace tazel
