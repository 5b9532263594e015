// Kits and songs: ADD_KIT adds a character kit to the game's class tables and ADD_MUSIC a
// song to its song list, each numbered after the last numbered row of its list, written
// through ordinary table and copy actions, and named by a variable for later patches.
#pragma once

#include "install/file_actions.h"
#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Resolves the kit's three texts, takes every count it needs from the tables as they are,
// then runs the rows, columns and copy it builds (LUABBR.2DA and 25STWEAP.2DA may be
// missing meanwhile) and sets the variable named after the kit to its number.
void run_add_kit(RunContext& context, const tp::ADD_KIT& action, const RunActions& run_actions);

// Appends the song to SONGLIST.2DA, copies its file into "music", and sets the variable
// named after it to its number.
void run_add_music(RunContext& context, const tp::ADD_MUSIC& action, const RunActions& run_actions);

}  // namespace tazel
