// Compiled game scripts: the SC frame around a script's body, and the actions that add a
// mod's script before or after the body of a game script.
#pragma once

#include <string>
#include <string_view>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The body between the first line ("SC") and the last "SC": from after the first line
// feed to two bytes before the last "S". The empty text gives the empty body; a text
// without a line feed or an "S", or too short for both lines, prints "ERROR: not a BCS
// script" and fails.
std::string strip_script_frame(std::string_view script);

// Reads the game script (by its upper-cased name, the search directories first) and the
// mod's script, patches the mod's script, and writes "override/" + the script name: the
// mod's body before (EXTEND_TOP) or after (EXTEND_BOTTOM) the game's, in one SC frame.
void run_extend_top(RunContext& context, const tp::EXTEND_TOP& action);
void run_extend_bottom(RunContext& context, const tp::EXTEND_BOTTOM& action);

}  // namespace tazel
