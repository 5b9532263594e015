// The later form's patches of creature, store and area files, run on the copy's buffer
// with every offset and count of the file kept right:
//
//   ADD_CRE_ITEM item #c1 #c2 #c3 flags slots [EQUIP] [TWOHANDED]
//     The item goes into the first free slot of the blank-separated slot list (HELMET ARMOR
//     SHIELD GLOVES LRING RRING AMULET BELT BOOTS WEAPON1-4 QUIVER1-4 CLOAK QITEM1-3 INV1-16,
//     and INV for every inventory slot). When every slot of the list is full, the first one's
//     item moves to a free inventory slot, or is dropped from the creature with a warning.
//     The flags are IDENTIFIED, UNSTEALABLE, STOLEN and UNDROPPABLE joined by &, or NONE
//     (case ignored). EQUIP makes a weapon slot the selected weapon; TWOHANDED empties the
//     shield slot the same way.
//   REPLACE_CRE_ITEM (the same operands): the item takes the list's first slot (INV: the
//     first free inventory slot, else INV1), and whatever was there is removed.
//   REMOVE_CRE_ITEM item*: every item of those names; REMOVE_CRE_ITEMS: every item.
//   ADD_KNOWN_SPELL / ADD_MEMORIZED_SPELL spell #level type: the level counts from 0 (0-8),
//     the type is priest, wizard or innate (case ignored); a spell the creature already
//     knows (or has memorized) at that level and type is left alone. A memorized spell
//     raises the level's number of spells that may be memorized when it needs more.
//   REMOVE_KNOWN_SPELL / REMOVE_MEMORIZED_SPELL spell*: every entry of those names.
//   ADD_STORE_ITEM [+] item [FIRST|LAST|AFTER i|BEFORE i] #c1 #c2 #c3 flags #stock
//     [~UNLIMITED~]: the item joins the items for sale, FIRST by default; AFTER and BEFORE
//     take the first of the blank-separated items i the store sells, and fall back to FIRST.
//     An item the store already sells stays as it is, unless + overwrites its entry.
//   ADD_MAP_NOTE #x #y colour text: a map note of the area at (x, y), its text a string of
//     the string table; the colour is gray, violet, green, orange, red, blue, darkblue or
//     lightgray (case ignored), or a number. A note with the same place and string is left
//     alone. The table of notes grows at the end of the file, copied there first when other
//     tables follow it, so that nothing else of the area moves.
//   SET_BG2_PROFICIENCY proficiency #stars: the creature's proficiency effect (opcode 233)
//     for that proficiency (a number, or a name of STATS.IDS) gets the stars; further ones
//     are removed, and one is added when there is none. 0 stars removes them all. Only for
//     V1.0 creatures, which keep proficiencies as effects.
//
// Creatures are of version V1.0 or V9.0, stores and areas of version V1.0; a file of
// another kind or version, too short, or whose tables lie outside it fails the patch.
#pragma once

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

void run_later_patch(RunContext& context, PatchTarget& target, const tp::ADD_CRE_ITEM& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::REMOVE_CRE_ITEM& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::ADD_CRE_SPELL& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::REMOVE_CRE_SPELL& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::ADD_STORE_ITEM& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::ADD_MAP_NOTE& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::SET_BG2_PROFICIENCY& patch);

}  // namespace tazel
