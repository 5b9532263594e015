/*
 * Edits creature, store and area files held in a patch's buffer: items, spells, store stock, map
 * notes and proficiencies. Each public overload passes to one function, which first gets its
 * message prefix from `subject`, a call that also refuses to run without a buffer, then opens a
 * BlockFile on the buffer and changes its tables. Two helper classes keep cross-references whole:
 * CreatureItems keeps slots pointing at the right item entries, and CreatureSpells keeps each
 * memorization entry's run of memorized spells correct. Table offsets can move when entries are
 * inserted or erased, so they are asked for again after such a change.
 */
#include "install/resource_patches.h"

#include <fmt/printf.h>

#include <array>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "game/resource_blocks.h"
#include "install/expression_host.h"

namespace tazel {
namespace {

Environment& variables(RunContext& ctx) {
  return ctx.script->environment;
}

std::string expanded(RunContext& ctx, std::string_view text) {
  return expand(text, variables(ctx));
}

// The patch and the file it works on, as its messages begin.
std::string subject(RunContext& ctx, PatchTarget& target, const char* patch) {
  // Every patch here calls this before it opens the buffer, so this test guards the rest of the
  // patch. Without a SOURCE_FILE variable, messages speak of "the buffer".
  if (!target.has_buffer) throw Failure(fmt::sprintf("%s is only valid in a patch", patch));
  const Value* file = variables(ctx).find("SOURCE_FILE");
  return fmt::sprintf("%s: %s", patch, file ? file->text() : std::string("the buffer"));
}

// Besides the message it marks the script as warned; the patch itself goes on.
void warn(RunContext& ctx, const std::string& text) {
  log_and_print("\nWARNING: %s\n", text);
  ctx.script->warned = true;
}

// A resource name as an operand gives it: expanded, 1 to 8 bytes.
std::string resref_operand(RunContext& ctx, const std::string& what, const std::string& text) {
  // The length is measured after expansion, so a long variable reference is fine when its value is
  // short. Eight bytes is the width of the name field that entries begin with.
  std::string name = expanded(ctx, text);
  if (name.empty() || name.size() > 8)
    throw Failure(fmt::sprintf("%s: the resource name \"%s\" is not 1 to 8 characters long", what,
                               name));
  return name;
}

// Compares without regard to letter case, so a name in a script finds a stored one written in
// other case.
bool names_match(const std::string& bytes, std::size_t at, const std::string& name) {
  return equal_upper(stored_resref(bytes, at), name);
}

std::uint16_t field16(const std::string& bytes, std::size_t at) {
  return read_uint16(bytes, at);
}
// Writes straight into the string's storage without a bounds test, so `at` has to lie at least two
// bytes before the end; set32 needs four.
void set16(std::string& bytes, std::size_t at, std::uint32_t value) {
  store_uint16(bytes.data() + at, value);
}
void set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  store_uint32(bytes.data() + at, value);
}

std::uint32_t item_flags(const std::string& what, const std::string& text) {
  static constexpr std::pair<std::string_view, std::uint32_t> k_flags[] = {
      {"NONE", 0}, {"IDENTIFIED", 1}, {"UNSTEALABLE", 2}, {"STOLEN", 4}, {"UNDROPPABLE", 8}};
  std::uint32_t flags = 0;
  std::size_t start = 0;
  // The bound is inclusive so that the part after a final & is looked at too: "STOLEN&" leaves an
  // empty last part and fails. A wholly empty text makes one pass, finds no word and no &, and
  // gives 0. "IDENTIFIED & STOLEN" gives 1 | 4 = 5.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const std::vector<std::string_view> words = split_blanks(part);
    // Two words in one part mean a missing &. An empty part is accepted only when the text holds
    // no & at all.
    if (words.size() > 1 || (words.empty() && text.find('&') != std::string::npos))
      throw Failure(fmt::sprintf("%s: \"%s\" is not a list of item flags joined by &", what, text));
    if (!words.empty()) {
      bool known = false;
      for (const auto& [name, bit] : k_flags) {
        if (!equal_upper(words[0], name)) continue;
        flags |= bit;
        known = true;
      }
      if (!known)
        throw Failure(fmt::sprintf(
            "%s: unknown item flag \"%s\" (IDENTIFIED, UNSTEALABLE, STOLEN, UNDROPPABLE or NONE)",
            what, std::string(words[0])));
    }
    start = end + 1;
  }
  return flags;
}

std::array<std::uint16_t, 3> charges(Evaluation& evaluation, const std::vector<TpExprPtr>& exprs) {
  // Charges not given stay 0 and expressions past the third are not evaluated. The cast keeps the
  // low 16 bits, so -1 is stored as 65535.
  std::array<std::uint16_t, 3> values{};
  for (std::size_t i = 0; i < values.size() && i < exprs.size(); ++i)
    values[i] = static_cast<std::uint16_t>(evaluation->integer(*exprs[i]));
  return values;
}

// An item entry of a creature (20 bytes) or of a store (28 bytes, with its stock and supply).
std::string item_entry(const std::string& name, const std::array<std::uint16_t, 3>& charge,
                       std::uint32_t flags, std::size_t size) {
  // The fields add up to 8 + 2 + 3 * 2 + 4 = 20 bytes, so `size` must be at least 20, or the
  // resize would cut the flags off. A store asks for these 20 bytes and appends its own two
  // fields.
  std::string entry = pad_to(name, 8);
  append_uint16(entry, 0);  // expiry
  for (std::uint16_t c : charge) append_uint16(entry, c);
  append_int32(entry, static_cast<std::int32_t>(flags));
  entry.resize(size, '\0');
  return entry;
}

// Creature items and slots.

constexpr std::size_t k_shield = 2;
constexpr std::size_t k_weapon1 = 9;
constexpr std::size_t k_weapon4 = 12;
constexpr std::size_t k_inventory1 = 21;
constexpr std::size_t k_inventory_count = 16;

// Gives the position in the creature's slot table, or none for an unknown word. The equipment
// names cover 0 to 20, and INV1 to INV16 continue as 21 to 36. A bare INV is not handled here but
// in CreatureItems::slots.
std::optional<std::size_t> slot_index(std::string_view name) {
  static constexpr std::pair<std::string_view, std::size_t> k_slots[] = {
      {"HELMET", 0},   {"ARMOR", 1},    {"SHIELD", 2},   {"GLOVES", 3},   {"LRING", 4},
      {"RRING", 5},    {"AMULET", 6},   {"BELT", 7},     {"BOOTS", 8},    {"WEAPON1", 9},
      {"WEAPON2", 10}, {"WEAPON3", 11}, {"WEAPON4", 12}, {"QUIVER1", 13}, {"QUIVER2", 14},
      {"QUIVER3", 15}, {"QUIVER4", 16}, {"CLOAK", 17},   {"QITEM1", 18},  {"QITEM2", 19},
      {"QITEM3", 20}};
  for (const auto& [slot, index] : k_slots)
    if (equal_upper(name, slot)) return index;
  const std::string upper = to_upper(name);
  if (upper.starts_with("INV")) {
    const std::optional<std::int64_t> n = read_integer(upper.substr(3));
    // Comparing with the number written back refuses other spellings of it, such as INV01.
    if (n && *n >= 1 && *n <= static_cast<std::int64_t>(k_inventory_count) &&
        upper.substr(3) == std::to_string(*n))
      return k_inventory1 + static_cast<std::size_t>(*n) - 1;
  }
  return std::nullopt;
}

// One creature's items, through its slot table.
class CreatureItems {
 public:
  CreatureItems(RunContext& ctx, BlockFile& file) : ctx_(ctx), file_(file) {}

  // The table's offset is asked for on each access because inserting or erasing items may move the
  // table. Slots are 16-bit values, hence the factor 2. A slot holds the index of an item entry or
  // the empty marker.
  std::uint16_t slot(std::size_t index) const {
    return field16(file_.bytes(), file_.offset(k_cre_item_slots) + 2 * index);
  }
  void set_slot(std::size_t index, std::uint32_t value) {
    set16(file_.bytes(), file_.offset(k_cre_item_slots) + 2 * index, value);
  }
  bool free(std::size_t index) const { return slot(index) == k_cre_empty_slot; }

  std::optional<std::size_t> free_inventory_slot() const {
    for (std::size_t i = k_inventory1; i < k_inventory1 + k_inventory_count; ++i)
      if (free(i)) return i;
    return std::nullopt;
  }

  // The slots a list names, INV standing for every inventory slot (for a replacement: its
  // first free one, else the first).
  std::vector<std::size_t> slots(const std::string& what, const std::string& list,
                                 tp::CreItemMode mode) const {
    // The order of the words is kept, because an addition takes the first free slot of the list
    // and falls back on the first one. For an addition, "HELMET INV" gives 0, 21, 22 and so on up
    // to 36.
    std::vector<std::size_t> result;
    for (std::string_view word : split_blanks(list)) {
      if (equal_upper(word, "INV")) {
        if (mode == tp::CreItemMode::Add) {
          for (std::size_t i = 0; i < k_inventory_count; ++i) result.push_back(k_inventory1 + i);
        } else {
          result.push_back(free_inventory_slot().value_or(k_inventory1));
        }
      } else if (const std::optional<std::size_t> index = slot_index(word)) {
        result.push_back(*index);
      } else {
        throw Failure(fmt::sprintf("%s: unknown item slot \"%s\"", what, std::string(word)));
      }
    }
    // A list of blanks alone fails here, which lets callers use the first element without a test.
    if (result.empty()) throw Failure(fmt::sprintf("%s: no item slot is named", what));
    return result;
  }

  std::size_t append(const std::string& entry) {
    // The count before the insertion is the index the new entry gets. No slot refers to the entry
    // until the caller sets one.
    const std::size_t index = file_.count(k_cre_items);
    file_.insert(k_cre_items, index, entry);
    return index;
  }
  // Replaces as many bytes as the entry has, so the table keeps its size and slots that refer to
  // this index remain valid.
  void overwrite(std::size_t index, const std::string& entry) {
    file_.bytes().replace(file_.entry(k_cre_items, index), entry.size(), entry);
  }
  std::string name(std::size_t index) const {
    return stored_resref(file_.bytes(), file_.entry(k_cre_items, index));
  }

  // Removes item `index`: the slots that held it become empty, those of later items follow.
  void remove(std::size_t index) {
    // Taken before the erasure, since the slots still hold the old numbering. Removing item 1 of 3
    // turns slots 0, 1, 2 into 0, empty, 1. Values at or above the old count name no item and are
    // left alone.
    const std::size_t count = file_.count(k_cre_items);
    file_.erase(k_cre_items, index, 1);
    for (std::size_t s = 0; s < k_cre_slot_count; ++s) {
      const std::uint16_t value = slot(s);
      if (value == index) set_slot(s, k_cre_empty_slot);
      if (value > index && value < count) set_slot(s, value - 1u);
    }
  }

  // Empties slot `index`: its item moves to a free inventory slot, or is dropped.
  void vacate(std::size_t index, const std::string& what, const std::string& incoming) {
    if (free(index)) return;
    const std::uint16_t occupant = slot(index);
    // The occupant's index is saved first, then the slot is emptied. An index past the item table
    // refers to nothing, so emptying the slot is all it needs.
    set_slot(index, k_cre_empty_slot);
    if (occupant >= file_.count(k_cre_items)) return;
    if (const std::optional<std::size_t> to = free_inventory_slot()) {
      set_slot(*to, occupant);
      return;
    }
    // The warning has to come before the removal, because it reads the item's name from the entry
    // about to be erased.
    warn(ctx_, fmt::sprintf("%s: no free inventory slot for %s, which %s displaces; it is dropped",
                            what, name(occupant), incoming));
    remove(occupant);
  }

 private:
  RunContext& ctx_;
  BlockFile& file_;
};


void add_cre_item(RunContext& ctx, PatchTarget& target, const tp::ADD_CRE_ITEM& patch) {
  const bool add = patch.mode == tp::CreItemMode::Add;
  const std::string what = subject(ctx, target, add ? "ADD_CRE_ITEM" : "REPLACE_CRE_ITEM");
  BlockFile file = open_creature(target.buffer, what);
  CreatureItems items(ctx, file);
  const std::string name = resref_operand(ctx, what, patch.item);
  Evaluation evaluation(ctx, &target);
  const std::string entry = item_entry(name, charges(evaluation, patch.charges),
                                       item_flags(what, expanded(ctx, patch.flags)),
                                       k_cre_item_size);
  // The operands are checked before the first change, so an unknown flag or slot fails with the
  // creature's items untouched.
  const std::vector<std::size_t> slots = items.slots(what, expanded(ctx, patch.slots), patch.mode);
  std::size_t chosen = slots.front();
  // An addition takes the first free slot of the list; when none is free it clears the first one
  // named. The append comes after vacate because dropping an item renumbers the later ones, and
  // the new index must be counted after that.
  if (add) {
    for (std::size_t slot : slots) {
      if (!items.free(slot)) continue;
      chosen = slot;
      break;
    }
    items.vacate(chosen, what, name);
    items.set_slot(chosen, static_cast<std::uint32_t>(items.append(entry)));
  } else if (!items.free(chosen) && items.slot(chosen) < file.count(k_cre_items)) {
    // A replacement reuses the entry the slot points to. A slot that is empty or points past the
    // table has no entry to reuse, so the item is appended instead.
    items.overwrite(items.slot(chosen), entry);
  } else {
    items.set_slot(chosen, static_cast<std::uint32_t>(items.append(entry)));
  }
  // Runs after the new item has its slot, so an inventory slot it took no longer counts as free
  // for the shield. If the shield is dropped instead, remove adjusts the new item's index in its
  // slot. An item placed in the shield slot itself must not be displaced.
  if ((patch.options & tp::k_cre_item_two_handed) && chosen != k_shield)
    items.vacate(k_shield, what, name);
  // The selected weapon is stored as a distance from WEAPON1: WEAPON3 is slot 11, so 11 - 9 = 2 is
  // stored, with its ability set back to 0. Outside the four weapon slots the equip option has no
  // effect.
  if ((patch.options & tp::k_cre_item_equip) && chosen >= k_weapon1 && chosen <= k_weapon4) {
    items.set_slot(k_cre_selected_weapon, static_cast<std::uint32_t>(chosen - k_weapon1));
    items.set_slot(k_cre_selected_ability, 0);
  }
}

void remove_cre_items(RunContext& ctx, PatchTarget& target, const tp::REMOVE_CRE_ITEM& patch) {
  const std::string what =
      subject(ctx, target, patch.every_item ? "REMOVE_CRE_ITEMS" : "REMOVE_CRE_ITEM");
  BlockFile file = open_creature(target.buffer, what);
  CreatureItems items(ctx, file);
  std::vector<std::string> names;
  for (const std::string& item : patch.items) names.push_back(expanded(ctx, item));
  // Goes from the last item to the first, because a removal moves later entries down by one; the
  // entries still to be looked at keep their indices. A name that matches nothing is passed over.
  for (std::size_t i = file.count(k_cre_items); i-- > 0;) {
    bool named = patch.every_item;
    for (const std::string& name : names) named = named || equal_upper(items.name(i), name);
    if (named) items.remove(i);
  }
}

// Spells of creatures.

enum SpellType : std::uint16_t { k_priest = 0, k_wizard = 1, k_innate = 2 };
constexpr std::int64_t k_max_spell_level = 8;

SpellType spell_type(const std::string& what, const std::string& text) {
  if (equal_upper(text, "PRIEST")) return k_priest;
  if (equal_upper(text, "WIZARD")) return k_wizard;
  if (equal_upper(text, "INNATE")) return k_innate;
  throw Failure(fmt::sprintf("%s: unknown spell type \"%s\" (priest, wizard or innate)", what, text));
}

// The fields of an entry of the spell memorization table: a level and type, how many spells
// of it may be memorized, and its run of the memorized spells table.
constexpr std::size_t k_memo_level = 0, k_memo_slots = 2, k_memo_slots_now = 4, k_memo_type = 6,
                      k_memo_first = 8, k_memo_count = 12;

// Each memorization entry owns a run of the memorized spells table, given by a first index and a
// count. Adding or removing a memorized spell must therefore correct the other entries' runs as
// well. `bytes_` refers to the file's own string, so it shows each edit, while offsets into it
// have to be looked up anew.
class CreatureSpells {
 public:
  CreatureSpells(BlockFile& file, const std::string& what) : file_(file), bytes_(file.bytes()) {
    const std::size_t memorized = file_.count(k_cre_memorized_spells);
    for (std::size_t i = 0; i < file_.count(k_cre_memorization_info); ++i) {
      const std::size_t first = read_uint32(bytes_, info(i) + k_memo_first);
      const std::size_t count = read_uint32(bytes_, info(i) + k_memo_count);
      // Checked once on opening, so later loops over a run stay inside the table. Subtracting from
      // the total, rather than adding first and count, avoids a sum that could wrap where size_t
      // has 32 bits.
      if (first > memorized || count > memorized - first)
        throw Failure(fmt::sprintf(
            "%s: its spell memorization entry %d names memorized spells %d to %d of %d", what, i,
            first, first + count, memorized));
    }
  }

  std::size_t info(std::size_t i) const { return file_.entry(k_cre_memorization_info, i); }
  std::size_t memorized(std::size_t i) const { return file_.entry(k_cre_memorized_spells, i); }
  std::size_t known(std::size_t i) const { return file_.entry(k_cre_known_spells, i); }

  // The name, level and type must all agree, so the same spell may be known at two levels.
  // add_known uses this to leave an existing entry alone.
  bool knows(const std::string& name, std::uint16_t level, SpellType type) const {
    for (std::size_t i = 0; i < file_.count(k_cre_known_spells); ++i)
      if (names_match(bytes_, known(i), name) && field16(bytes_, known(i) + 8) == level &&
          field16(bytes_, known(i) + 10) == type)
        return true;
    return false;
  }

  void add_known(const std::string& name, std::uint16_t level, SpellType type) {
    if (knows(name, level, type)) return;
    std::string entry = pad_to(name, 8);
    append_uint16(entry, level);
    append_uint16(entry, type);
    file_.insert(k_cre_known_spells, file_.count(k_cre_known_spells), entry);
  }

  // The memorization entry of a level and type, added at the end of the table when missing.
  std::size_t level_entry(std::uint16_t level, SpellType type) {
    const std::size_t n = file_.count(k_cre_memorization_info);
    for (std::size_t i = 0; i < n; ++i)
      if (field16(bytes_, info(i) + k_memo_level) == level &&
          field16(bytes_, info(i) + k_memo_type) == type)
        return i;
    std::string entry;
    append_uint16(entry, level);
    append_uint16(entry, 0);
    append_uint16(entry, 0);
    append_uint16(entry, type);
    // A new entry starts with an empty run at the end of the table: with 5 memorized spells it
    // gets first 5 and count 0. Both slot fields start at 0 and are raised by add_memorized.
    append_int32(entry, static_cast<std::int32_t>(file_.count(k_cre_memorized_spells)));
    append_int32(entry, 0);
    file_.insert(k_cre_memorization_info, n, entry);
    return n;
  }

  void add_memorized(const std::string& name, std::uint16_t level, SpellType type) {
    const std::size_t i = level_entry(level, type);
    const std::size_t first = read_uint32(bytes_, info(i) + k_memo_first);
    const std::size_t count = read_uint32(bytes_, info(i) + k_memo_count);
    // A spell already in this level's run is not added a second time, and nothing else changes.
    for (std::size_t m = first; m < first + count; ++m)
      if (names_match(bytes_, memorized(m), name)) return;
    std::string entry = pad_to(name, 8);
    append_int32(entry, 1);  // memorized
    const std::size_t at = first + count;
    file_.insert(k_cre_memorized_spells, at, entry);
    // The spell goes in at the end of its run, so runs starting there or later move up by one.
    // With runs (first 0, count 2) and (2, 3), adding to the first inserts at 2 and leaves (0, 3)
    // and (3, 3). Entry `i` is skipped because an empty run starts exactly at the insertion point
    // and must keep its start to hold the new spell.
    for (std::size_t other = 0; other < file_.count(k_cre_memorization_info); ++other) {
      const std::size_t other_first = read_uint32(bytes_, info(other) + k_memo_first);
      if (other != i && other_first >= at)
        set32(bytes_, info(other) + k_memo_first, static_cast<std::uint32_t>(other_first + 1));
    }
    set32(bytes_, info(i) + k_memo_count, static_cast<std::uint32_t>(count + 1));
    // Both slot fields are raised to the new count when they are below it and are never lowered,
    // so spare slots the creature has remain.
    for (std::size_t field : {k_memo_slots, k_memo_slots_now})
      if (field16(bytes_, info(i) + field) < count + 1)
        set16(bytes_, info(i) + field, static_cast<std::uint32_t>(count + 1));
  }

  void remove_known(const std::vector<std::string>& names) {
    // Backwards, so that erasing an entry does not shift those not yet examined.
    for (std::size_t i = file_.count(k_cre_known_spells); i-- > 0;)
      if (named(known(i), names)) file_.erase(k_cre_known_spells, i, 1);
  }

  void remove_memorized(const std::vector<std::string>& names) {
    for (std::size_t m = file_.count(k_cre_memorized_spells); m-- > 0;) {
      if (!named(memorized(m), names)) continue;
      file_.erase(k_cre_memorized_spells, m, 1);
      // The run that held the spell gets shorter and runs that start after it move down by one.
      // Erasing spell 1 from runs (first 0, count 2) and (2, 3) leaves (0, 1) and (1, 3). The slot
      // fields stay as they are, so the creature may still memorize as many spells.
      for (std::size_t i = 0; i < file_.count(k_cre_memorization_info); ++i) {
        const std::size_t first = read_uint32(bytes_, info(i) + k_memo_first);
        const std::size_t count = read_uint32(bytes_, info(i) + k_memo_count);
        if (m >= first && m < first + count)
          set32(bytes_, info(i) + k_memo_count, static_cast<std::uint32_t>(count - 1));
        else if (first > m)
          set32(bytes_, info(i) + k_memo_first, static_cast<std::uint32_t>(first - 1));
      }
    }
  }

 private:
  bool named(std::size_t at, const std::vector<std::string>& names) const {
    for (const std::string& name : names)
      if (names_match(bytes_, at, name)) return true;
    return false;
  }

  BlockFile& file_;
  std::string& bytes_;
};

void add_cre_spell(RunContext& ctx, PatchTarget& target, const tp::ADD_CRE_SPELL& patch) {
  const bool known = patch.list == tp::SpellList::Known;
  const std::string what = subject(ctx, target, known ? "ADD_KNOWN_SPELL" : "ADD_MEMORIZED_SPELL");
  BlockFile file = open_creature(target.buffer, what);
  CreatureSpells spells(file, what);
  const std::string name = resref_operand(ctx, what, patch.spell);
  Evaluation evaluation(ctx, &target);
  const std::int64_t level = evaluation->integer(*patch.level);
  // Tested on the full integer before the cast to 16 bits, which would otherwise turn a value such
  // as 65536 into level 0.
  if (level < 0 || level > k_max_spell_level)
    throw Failure(fmt::sprintf("%s: spell level %d is not 0 to %d (levels count from 0)", what,
                               level, k_max_spell_level));
  const SpellType type = spell_type(what, expanded(ctx, patch.type));
  if (known)
    spells.add_known(name, static_cast<std::uint16_t>(level), type);
  else
    spells.add_memorized(name, static_cast<std::uint16_t>(level), type);
}

void remove_cre_spells(RunContext& ctx, PatchTarget& target, const tp::REMOVE_CRE_SPELL& patch) {
  const bool known = patch.list == tp::SpellList::Known;
  const std::string what =
      subject(ctx, target, known ? "REMOVE_KNOWN_SPELL" : "REMOVE_MEMORIZED_SPELL");
  BlockFile file = open_creature(target.buffer, what);
  CreatureSpells spells(file, what);
  std::vector<std::string> names;
  // These names are expanded but not held to a length; one that matches no spell changes nothing.
  for (const std::string& spell : patch.spells) names.push_back(expanded(ctx, spell));
  if (known)
    spells.remove_known(names);
  else
    spells.remove_memorized(names);
}

// Stores.

std::optional<std::size_t> store_item(BlockFile& file, const std::string& name) {
  for (std::size_t i = 0; i < file.count(k_sto_for_sale); ++i)
    if (names_match(file.bytes(), file.entry(k_sto_for_sale, i), name)) return i;
  return std::nullopt;
}

std::size_t store_position(RunContext& ctx, BlockFile& file, const tp::ADD_STORE_ITEM& patch) {
  switch (patch.position) {
    case tp::StorePosition::First:
      return 0;
    case tp::StorePosition::Last:
      return file.count(k_sto_for_sale);
    case tp::StorePosition::After:
    case tp::StorePosition::Before:
      break;
  }
  const std::string references = expanded(ctx, patch.reference);
  // The references are tried in the order written and the first one the store sells decides. If it
  // is entry 4, After gives 5 and Before gives 4. When none is sold, the item goes to the front.
  for (std::string_view reference : split_blanks(references))
    if (const std::optional<std::size_t> at = store_item(file, std::string(reference)))
      return patch.position == tp::StorePosition::After ? *at + 1 : *at;
  return 0;
}

void add_store_item(RunContext& ctx, PatchTarget& target, const tp::ADD_STORE_ITEM& patch) {
  const std::string what = subject(ctx, target, "ADD_STORE_ITEM");
  BlockFile file = open_store(target.buffer, what);
  const std::string name = resref_operand(ctx, what, patch.item);
  Evaluation evaluation(ctx, &target);
  // 0x14 is the 20 bytes shared with creature items; the stock and the supply mark below bring the
  // entry to 28.
  std::string entry = item_entry(name, charges(evaluation, patch.charges),
                                 item_flags(what, expanded(ctx, patch.flags)), 0x14);
  append_int32(entry, static_cast<std::int32_t>(evaluation->integer(*patch.stock)));
  std::int32_t unlimited = 0;
  if (patch.supply) {
    const std::string supply = expanded(ctx, *patch.supply);
    if (!equal_upper(supply, "UNLIMITED"))
      throw Failure(fmt::sprintf("%s: \"%s\" is not UNLIMITED", what, supply));
    unlimited = 1;
  }
  append_int32(entry, unlimited);
  const std::optional<std::size_t> present = store_item(file, name);
  // An item on sale already is never listed twice: it is overwritten in its place when the patch
  // replaces, and otherwise left as it is. The position operand plays no part then.
  if (present) {
    if (patch.replace) file.bytes().replace(file.entry(k_sto_for_sale, *present), entry.size(), entry);
    return;
  }
  file.insert(k_sto_for_sale, store_position(ctx, file, patch), entry);
}

// Areas.

std::uint16_t note_colour(const std::string& what, const std::string& text) {
  static constexpr std::string_view k_colours[] = {"GRAY", "VIOLET", "GREEN",    "ORANGE",
                                                   "RED",  "BLUE",   "DARKBLUE", "LIGHTGRAY"};
  // A colour's place in the list is its stored value, so the order matters: "blue" gives 5. A
  // number is taken as written from 0 to 65535, beyond the eight named ones too.
  for (std::size_t i = 0; i < std::size(k_colours); ++i)
    if (equal_upper(text, k_colours[i])) return static_cast<std::uint16_t>(i);
  if (const std::optional<std::int64_t> number = read_integer(text))
    if (*number >= 0 && *number <= 0xFFFF) return static_cast<std::uint16_t>(*number);
  throw Failure(fmt::sprintf(
      "%s: unknown map note colour \"%s\" (gray, violet, green, orange, red, blue, darkblue, "
      "lightgray or a number)",
      what, text));
}

TlkString expanded_text(RunContext& ctx, const TlkString& text) {
  const auto* local = std::get_if<LocalString>(&text);
  // Only a LocalString carries text to expand; other forms pass unchanged. The sound names are
  // handed on without expansion.
  if (!local) return text;
  return LocalString{expanded(ctx, local->male_text()), local->male_sound(),
                     expanded(ctx, local->female_text()), local->female_sound()};
}

void add_map_note(RunContext& ctx, PatchTarget& target, const tp::ADD_MAP_NOTE& patch) {
  const std::string what = subject(ctx, target, "ADD_MAP_NOTE");
  BlockFile file = open_area(target.buffer, what);
  Evaluation evaluation(ctx, &target);
  const auto x = static_cast<std::uint16_t>(evaluation->integer(*patch.x));
  const auto y = static_cast<std::uint16_t>(evaluation->integer(*patch.y));
  const std::uint16_t colour = note_colour(what, expanded(ctx, patch.colour));
  // Resolved before the search for an equal note, because notes hold a string reference and are
  // compared by it.
  const auto strref = static_cast<std::uint32_t>(
      resolve_text(ctx.game, ctx.translations, expanded_text(ctx, patch.text)).strref);
  const std::string& bytes = file.bytes();
  const std::size_t n = file.count(k_are_map_notes);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = file.entry(k_are_map_notes, i);
    // A note with the same place and the same string counts as present, whatever its colour, so
    // applying the patch again adds no second one.
    if (field16(bytes, at) == x && field16(bytes, at + 2) == y && read_uint32(bytes, at + 4) == strref)
      return;
  }
  std::string note;
  append_uint16(note, x);
  append_uint16(note, y);
  append_int32(note, static_cast<std::int32_t>(strref));
  append_uint16(note, 1);  // the text is a string of the string table
  append_uint16(note, colour);
  append_int32(note, static_cast<std::int32_t>(n));
  // The fields above take 2 + 2 + 4 + 2 + 2 + 4 = 16 bytes; the rest of the entry is filled with
  // zeros.
  note.resize(k_are_map_note_size, '\0');
  file.move_to_end(k_are_map_notes);
  file.insert(k_are_map_notes, n, note);
}

// Proficiencies.

constexpr std::uint32_t k_proficiency_opcode = 233;

struct EffectFields {
  std::size_t opcode, param1, param2;
};

EffectFields effect_fields(std::size_t size) {
  // The entry size tells the two effect layouts apart. The larger layout starts with 8 extra
  // bytes, which is why its opcode is at 8 rather than 0.
  if (size == k_cre_effect_v1_size) return {0, 4, 8};
  return {8, 0x14, 0x18};
}

std::uint32_t effect_opcode(const std::string& bytes, std::size_t at, std::size_t size) {
  const EffectFields fields = effect_fields(size);
  // The opcode is 16 bits wide in a version 1 entry and 32 bits in the other, so reading the wrong
  // width would take in neighbouring bytes or miss some.
  return size == k_cre_effect_v1_size ? read_uint16(bytes, at + fields.opcode)
                                      : read_uint32(bytes, at + fields.opcode);
}

// A permanent effect on the creature itself that gives it `stars` in a proficiency. A version
// 2 entry begins with the 8 bytes the creature's first effect begins with.
std::string proficiency_effect(BlockFile& file, std::size_t size, std::uint32_t proficiency,
                               std::uint32_t stars) {
  // Starts as zeros, so each field not set below is 0. The star count goes in the first parameter
  // and the proficiency number in the second, the one set_proficiency searches by.
  std::string effect(size, '\0');
  const EffectFields fields = effect_fields(size);
  store_uint32(effect.data() + fields.param1, stars);
  store_uint32(effect.data() + fields.param2, proficiency);
  if (size == k_cre_effect_v1_size) {
    store_uint16(effect.data(), k_proficiency_opcode);
    effect[2] = 1;     // target: the creature itself
    effect[0xc] = 9;   // timing: permanent
    effect[0x12] = 100;  // probability
    return effect;
  }
  // A creature without effects has nothing to copy from, and the 8 bytes stay zero.
  if (file.count(k_cre_effects) > 0)
    effect.replace(0, 8, file.bytes(), file.entry(k_cre_effects, 0), 8);
  store_uint32(effect.data() + 8, k_proficiency_opcode);
  store_uint32(effect.data() + 0xc, 1);
  store_uint32(effect.data() + 0x1c, 9);
  store_uint16(effect.data() + 0x24, 100);
  return effect;
}

// A proficiency named by a word that is no number and no variable is a symbol of STATS.IDS.
std::int64_t proficiency_operand(RunContext& ctx, PatchTarget& target, const std::string& what,
                                 const TpExpr& operand) {
  Evaluation evaluation(ctx, &target);
  if (operand.op == ExprOp::Word) {
    const std::string word = expanded(ctx, operand.text);
    // Numbers and variables take precedence over symbols, so a variable with the same name as a
    // STATS.IDS symbol hides it. Operands that are not a single word skip this and are evaluated
    // as expressions.
    if (!read_integer(word) && !variables(ctx).find(word)) {
      InstallerHost host(ctx);
      const std::int64_t value = host.ids_of_symbol("STATS", word);
      if (value < 0)
        throw Failure(fmt::sprintf("%s: \"%s\" is no number and no symbol of STATS.IDS", what, word));
      return value;
    }
  }
  return evaluation->integer(operand);
}

void set_proficiency(RunContext& ctx, PatchTarget& target, const tp::SET_BG2_PROFICIENCY& patch) {
  const std::string what = subject(ctx, target, "SET_BG2_PROFICIENCY");
  BlockFile file = open_creature(target.buffer, what);
  // The four bytes at offset 4 hold the version. The test comes after open_creature and before the
  // effects are touched.
  if (target.buffer.substr(4, 4) != "V1.0")
    throw Failure(fmt::sprintf(
        "%s is a creature of version %s, which keeps its proficiencies in its header, not as "
        "effects",
        what, target.buffer.substr(4, 4)));
  const auto proficiency =
      static_cast<std::uint32_t>(proficiency_operand(ctx, target, what, *patch.proficiency));
  Evaluation evaluation(ctx, &target);
  const std::int64_t stars = evaluation->integer(*patch.stars);
  if (stars < 0) throw Failure(fmt::sprintf("%s: %d stars are fewer than none", what, stars));
  const std::size_t size = file.table(k_cre_effects).entry_size;
  const EffectFields fields = effect_fields(size);
  // With 0 stars this starts out true, so every matching effect is erased and none is added.
  // Otherwise the first match gets the new star count and further matches are erased: two effects
  // for one proficiency set to 3 stars become one with 3.
  bool kept = stars == 0;
  for (std::size_t i = 0; i < file.count(k_cre_effects);) {
    const std::size_t at = file.entry(k_cre_effects, i);
    if (effect_opcode(file.bytes(), at, size) != k_proficiency_opcode ||
        read_uint32(file.bytes(), at + fields.param2) != proficiency) {
      ++i;
      continue;
    }
    if (kept) {
      // The index stays put, because the next effect has moved into the erased one's place.
      file.erase(k_cre_effects, i, 1);
      continue;
    }
    set32(file.bytes(), at + fields.param1, static_cast<std::uint32_t>(stars));
    kept = true;
    ++i;
  }
  // No effect for this proficiency was found and the star count is above 0, so one is added at the
  // end of the table.
  if (!kept)
    file.insert(k_cre_effects, file.count(k_cre_effects),
                proficiency_effect(file, size, proficiency, static_cast<std::uint32_t>(stars)));
}

}  // namespace

// The overloads from here on only forward to the functions above, which stay private to the file;
// the patch's type selects the function.
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::ADD_CRE_ITEM& p) {
  add_cre_item(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::REMOVE_CRE_ITEM& p) {
  remove_cre_items(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::ADD_CRE_SPELL& p) {
  add_cre_spell(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::REMOVE_CRE_SPELL& p) {
  remove_cre_spells(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::ADD_STORE_ITEM& p) {
  add_store_item(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::ADD_MAP_NOTE& p) {
  add_map_note(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::SET_BG2_PROFICIENCY& p) {
  set_proficiency(ctx, t, p);
}

}  // namespace tazel
