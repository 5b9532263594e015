// What compiling or decompiling a script needs from its caller: the game's IDS files, the
// object format of the game, and how texts become string numbers (which belongs to the
// layers above: translations and the new-string queue).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "game/dialogue.h"
#include "script/ids_library.h"
#include "script/object_layout.h"

namespace tazel {

struct ScriptTexts {
  // The strref of a text written in a number position: @N, "text" or ~text~ (a literal
  // without sound). Fails as the caller's text resolution fails (an unbound @N).
  std::function<std::int32_t(const TlkString&)> string_number;
  // The text that @N stands for, for an @N written in a string position.
  std::function<std::string(std::int32_t)> translation;
};

struct ScriptContext {
  IdsLibrary& ids;
  ScriptFormat format = ScriptFormat::Baldur;
  // Empty members make texts in those positions an error.
  ScriptTexts texts;
};

// Receives compiled or decompiled bytes piece by piece, in order.
using ScriptOutput = std::function<void(std::string_view)>;

}  // namespace tazel
