// The hooks through which the parser hands the texts it builds to the layers above it
// (translation at parse time, the collector of literal texts). A parse is given its hooks.
#pragma once

#include <functional>

#include "game/dialogue.h"

namespace tazel {

// What a parse calls for the texts it builds; either may be empty. Every TransString built
// goes through `immediate_translation` (which may turn it into a TlkIndex), every
// LocalString built is offered to `string_collector`.
struct TextHooks {
  std::function<TlkString(const TlkString&)> immediate_translation;
  std::function<void(const LocalString&)> string_collector;
};

// Applies the hooks to a text just built: a TransString goes through
// immediate_translation, a LocalString is offered to the collector.
TlkString offer_text(const TextHooks& hooks, TlkString text);

}  // namespace tazel
