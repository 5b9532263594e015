// --list-eff and ITM, SPL and EFF arguments: the effects of each named resource.
#pragma once

#include <deque>
#include <string>

#include "base/output.h"
#include "game/game.h"

namespace tazel {

void list_effects(Game& game, OutputChannel& out, const std::deque<std::string>& file_names);

}  // namespace tazel
