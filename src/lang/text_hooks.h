// The hooks through which the parser hands the texts it builds to the layers above it
// (translation at parse time, the collector of literal texts).
#pragma once

#include <functional>

#include "game/dialogue.h"

namespace tazel {

// What the parser calls for the texts it builds. Both are empty unless a layer above
// installs them: every TransString built goes through `immediate_translation` (which may
// turn it into a TlkIndex), every LocalString built is offered to `string_collector`.
struct TextHooks {
  std::function<TlkString(const TlkString&)> immediate_translation;
  std::function<void(const LocalString&)> string_collector;
};
TextHooks& text_hooks();

// Applies the hooks to a text just built: a TransString goes through
// immediate_translation, a LocalString is offered to the collector.
TlkString offer_text(TlkString text);

}  // namespace tazel
