/*
 * Resolves the old text of a STRING_SET to one or more strrefs, then records and overwrites each
 * entry in turn.
 */
#include "install/string_set.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "dialog/translations.h"

namespace tazel {
namespace {

// Text that parses as an integer is taken as a strref, so an entry whose text is a number cannot
// be found by that text.
std::vector<std::int32_t> targets(const Game& game, const std::string& old_text) {
  if (std::optional<std::int32_t> strref = parse_wrapping_int32(old_text)) return {*strref};
  std::vector<std::int32_t> found = strrefs_with_text(old_text, game.dialog, game.dialog_index);
  if (found.empty()) {
    log_and_print("ERROR: Cannot find string [%s]\n", old_text);
    throw Failure("ERROR: STRING_SET", NotFound());
  }
  return found;
}

EntryPair new_entries(const Translations& translations, const TlkString& text) {
  const TlkString translated = translated_text(translations, text);
  if (std::holds_alternative<TlkIndex>(translated))
    throw Failure("SET_STRING does not allow #strrefs");
  return entries_of_local(std::get<LocalString>(translated));
}

}  // namespace

void run_string_set(RunContext& context, const tp::STRING_SET& action) {
  for (std::int32_t strref : targets(context.game, action.old_text)) {
    log_and_print("Changing string #%d\n", strref);
    const EntryPair entries = new_entries(context.translations, action.new_text);
    // Must come before set_string, which replaces what is recorded here; coming after new_entries,
    // it records nothing for a new text that is rejected.
    context.transaction.record_string_change(context.game, strref);
    set_string(context.game, strref, entries.main, entries.female);
  }
}

}  // namespace tazel
