// Translation tables and the turning of any text into a strref: an existing equal string is
// reused, any other literal text is queued as a new string with the next free strref.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/output.h"
#include "game/dialogue.h"
#include "game/game.h"
#include "lang/text_hooks.h"

namespace tazel {

// Binds each (number, text) in the top translation table, in order; a later binding of a
// number hides the earlier ones.
void add_translations(std::vector<std::pair<int, TlkString>> entries);
void push_translations();
void pop_translations();

// Sets the next free strref: the number of entries of the main table just after loading.
void set_first_new_strref(std::int32_t strref);

// The strref for any text: TlkIndex unchanged; LocalString through find_or_queue;
// TransString through the top table ("ERROR: No translation provided for @N" and NotFound
// when unbound; a cycle of @ references fails rather than loops).
TlkIndex resolve_text(Game& game, const TlkString& text);
// The same without the two timers of a literal text ("find local string", "strings to
// add"), whose four processor-clock reads would outweigh the lookup: for loops over many
// texts that are timed as a whole.
TlkIndex resolve_text_untimed(Game& game, const TlkString& text);

// The text an @ reference stands for in the top table, following references until one is
// not; other texts unchanged. Fails as resolve_text does on an unbound number or a cycle.
TlkString translated_text(const TlkString& text);

// An existing entry holding the text, else its queued strref, else a newly queued one.
std::int32_t find_or_queue(Game& game, const LocalString& local);

// The text shown in installer messages.
std::string display_text(Game& game, const TlkString& text);

// The hooks of a parse that resolves every @ reference against the top table as soon as
// it reads it, turning it into the strref of `game`'s string table.
TextHooks translating_hooks(Game& game);

// The new strings queued so far, in queue order.
const std::vector<LocalString>& queued_strings();

// The queued strings, taken out of the queue once they are about to join the string
// table: later texts equal to them are then found in the table, and new strings continue
// with the strrefs after them.
std::vector<LocalString> take_queued_strings();

// The --testtrans report: "@N is #R" for every binding that resolves to an existing entry.
void test_translations(OutputChannel& out, Game& game);

// Reads a .TRA file into the top table; a missing or empty file is skipped silently.
void load_tra_file(const std::string& file_name);

// Empties the translation stack (leaving one empty table) and the queue.
void reset_translations();

}  // namespace tazel
