/*
 * Keeps one set of hooks for the whole program, made at first use, and runs a new text past the
 * hook for its kind; a TlkIndex comes back unchanged.
 */
#include "lang/text_hooks.h"

namespace tazel {

TextHooks& text_hooks() {
  static TextHooks hooks;
  return hooks;
}

TlkString offer_text(TlkString text) {
  const TextHooks& hooks = text_hooks();
  if (const auto* local = std::get_if<LocalString>(&text)) {
    if (hooks.string_collector) hooks.string_collector(*local);
  } else if (std::holds_alternative<TransString>(text) && hooks.immediate_translation) {
    return hooks.immediate_translation(text);
  }
  return text;
}

}  // namespace tazel
