// Later actions outside the ladder that add to the game's resource lists, each write through
// the component's transaction (backed up, recorded, rolled back and uninstalled):
//   DISABLE_FROM_KEY f+ takes the named resources (NAME.EXT, any letter case) out of
//     chitin.key, which is written whole; the rest of the KEY stays byte for byte, and the
//     run looks them up no more. A resource the KEY does not list is passed over.
//   ADD_PROJECTILE f copies the .PRO file f to override and gives its name (f's file name
//     without extension, at most 8 bytes) a PROJECTL.IDS line with the next number: the
//     highest listed plus one (a name listed already keeps its number and line). The
//     variable of that name is set to the number plus one, the value that the projectile
//     field of an item's or a spell's ability takes.
//   ADD_SECTYPE name text gives name a SECTYPE.IDS line with the next number (the highest
//     listed plus one, at most 255; a name listed already keeps its own), the file made when
//     the game has none; a non-empty text is added to the string table. The variable name is
//     set to the number.
//   ADD_SPELL f type level name patch* copies the .SPL file f, patched, to the first free
//     slot of its kind: type 1 priest (SPPR), 2 wizard (SPWI), 3 innate (SPIN), 4 class
//     (SPCL), level 1-9, slot 01-99; the slot's number is type*1000 + level*100 + slot, and
//     it is free when SPELL.IDS lists no line with it and no SPL of its name exists. SPELL.IDS
//     gets the line "number name". A name listed already keeps its number, and its spell is
//     copied over. The variable name is set to the spell's resource name (SPWI304).
#pragma once

#include <string>
#include <vector>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_action(RunContext& context, const tp::DISABLE_FROM_KEY& action);
void run_later_action(RunContext& context, const tp::ADD_PROJECTILE& action);
void run_later_action(RunContext& context, const tp::ADD_SECTYPE& action);
void run_later_action(RunContext& context, const tp::ADD_SPELL& action);

// After an uninstall or a rollback put back `paths`: when chitin.key is among them, the run
// reads it again, so that what it lists is found again.
void reload_key_if_put_back(Game& game, const std::vector<std::string>& paths);

// The text with `line` added as its last line, ended as the text's first line is (LF, or
// CR LF when that is CR LF or the text has no line break), a line break first when the text
// does not end in one.
std::string with_line(std::string text, const std::string& line);

// The resource name of the spell numbered `number` (2304 is SPWI304), or none when its
// thousands are not 1-4 or it is negative or too large.
std::optional<std::string> spell_resource_name(std::int64_t number);

}  // namespace tazel
