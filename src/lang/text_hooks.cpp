/*
 * Calls at most one hook per text, chosen by its variant kind; without a matching hook the text
 * returns unchanged.
 */
#include "lang/text_hooks.h"

namespace tazel {

TlkString offer_text(const TextHooks& hooks, TlkString text) {
  if (const auto* local = std::get_if<LocalString>(&text)) {
    if (hooks.string_collector) hooks.string_collector(*local);
  } else if (std::holds_alternative<TransString>(text) && hooks.immediate_translation) {
    return hooks.immediate_translation(text);
  }
  return text;
}

}  // namespace tazel
