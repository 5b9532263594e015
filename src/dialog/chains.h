// The D actions that add conversations between speakers: CHAIN2, CHAIN3, INTERJECT and
// INTERJECT_COPY_TRANS append linked states to the speakers' dialogues.
#pragma once

#include "dialog/dialogue_table.h"
#include "lang/d_syntax.h"

namespace tazel {

void apply_action(DialogueTable& table, const d::CHAIN2& action);
void apply_action(DialogueTable& table, const d::CHAIN3& action);
void apply_action(DialogueTable& table, const d::INTERJECT& action);
void apply_action(DialogueTable& table, const d::INTERJECT_COPY_TRANS& action);

}  // namespace tazel
