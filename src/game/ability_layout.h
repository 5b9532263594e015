// Where the effects and abilities of item, spell and creature files lie, their named fields,
// and the rewriting of one list of effects that keeps every offset, index and count right.
//
// Files handled:
// - ITM ("ITM V1  ", which the Enhanced Editions also use, and "ITM V1.1") and SPL
//   ("SPL V1  "). The header holds, at 0x64, the offset of the abilities (u32) and at 0x68
//   their count (u16); at 0x6A the offset of the effect table (u32); at 0x6E and 0x70 the
//   first index (u16) and count (u16) of the global list: an item's equipped effects, a
//   spell's casting effects. Abilities are 0x38 bytes in an item and 0x28 in a spell; each
//   holds its list's count at 0x1E and first index at 0x20 (u16 each), and its type (an
//   item's attack type, a spell's form) in byte 0. Effects are 48-byte blocks; effect i of
//   the table lies at table offset + 48 * i. Blocks no list holds stay where they are.
// - CRE ("CRE V1.0"). The header's effect table lies at 0x2C4 (u32), with its count at
//   0x2C8 (u32); the byte at 0x33 gives the form of its effects: 0 the 48-byte block, 1 the
//   264-byte record (an EFF V2.0 effect without its file signature). The creature's effects
//   are its one list, the global list. The other tables whose offsets the header holds are
//   the known spells (0x2A0, count 0x2A4), the memorization levels (0x2A8, 0x2AC), the
//   memorized spells (0x2B0, 0x2B4), the item slots (0x2B8) and the items (0x2BC, 0x2C0).
//
// Rewriting list L, which holds the table indexes [f, f + c), replaces those records with
// new ones (n of them) and moves the rest of the file by the difference:
// - another list starting after f, or starting at f while L is empty and it is not, now
//   starts n - c later (an empty one inside L's old indexes moves to L's new end); a list
//   that shares a record with L, or encloses L's place, fails;
// - a table of the header (abilities; a creature's spells and items) that starts at or
//   after the end of L's bytes moves with them, unless it is empty and starts exactly where
//   L's bytes begin (L empty); an empty table inside L's old bytes moves to their new end;
//   a non-empty one among them fails;
// - L's count becomes n; every u16 index and count must still fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

enum class EffectFileKind { Item, Spell, Creature };

// The 48-byte block of items, spells and version-1 creature effects, or the 264-byte record
// of version-2 creature effects.
enum class EffectForm { Block, Record };

std::size_t effect_size(EffectForm form);

// A named field of an effect or an ability: `width` bytes at `offset` of its record, an
// unsigned little-endian integer, or a NUL-padded name when `text` is set.
struct RecordField {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  bool text = false;
};

// The sixteen fields an effect function names, in this order: opcode target power
// parameter1 parameter2 timing resist_dispel duration probability1 probability2 resource
// dicenumber dicesize savingthrow savebonus special.
std::span<const RecordField> effect_fields(EffectForm form);
// The fields of an ability that ALTER_ITEM_HEADER and ALTER_SPELL_HEADER set.
std::span<const RecordField> ability_fields(EffectFileKind kind);

// Reads a field of `record` (which holds the whole field): the integer, zero-extended.
std::uint32_t read_record_integer(std::string_view record, const RecordField& field);
// The name held by a text field, cut at its first NUL.
std::string read_record_text(std::string_view record, const RecordField& field);
// Writes the low bits of `value`, or `text` NUL-padded (the caller checks its length).
void write_record_integer(char* record, const RecordField& field, std::int64_t value);
void write_record_text(char* record, const RecordField& field, std::string_view text);

// One list of effects: the table indexes [first, first + count).
struct EffectList {
  std::optional<std::size_t> ability;  // none: the global list
  std::size_t first = 0;
  std::size_t count = 0;
};

struct EffectLayout {
  EffectFileKind kind = EffectFileKind::Item;
  EffectForm form = EffectForm::Block;
  std::size_t table_offset = 0;
  std::size_t abilities_offset = 0;
  std::size_t ability_count = 0;
  std::size_t ability_size = 0;
  // The global list first, then one list per ability in file order.
  std::vector<EffectList> lists;

  std::size_t record_size() const { return effect_size(form); }
  std::size_t effect_offset(std::size_t index) const {
    return table_offset + index * record_size();
  }
  std::size_t ability_offset(std::size_t ability) const {
    return abilities_offset + ability * ability_size;
  }
};

// The layout of an ITM, SPL or CRE file. Fails with a Failure saying what is wrong: another
// signature or version, a file too short for its header, or a table (abilities, a list of
// effects) that lies outside the file or over the header.
EffectLayout read_effect_layout(std::string_view bytes);

// The record of effect `index` of the table (which the layout holds).
std::string_view effect_record(std::string_view bytes, const EffectLayout& layout,
                               std::size_t index);

// Replaces the records of list `list` with `records` (whole records, concatenated) and fixes
// the file as the header comment says; returns the new layout. Fails with a Failure, leaving
// `bytes` as it was, where the lists overlap or an index or count would not fit its field.
EffectLayout replace_list_records(std::string& bytes, const EffectLayout& layout, std::size_t list,
                                  std::string_view records);

}  // namespace tazel
