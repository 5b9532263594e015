/*
 * Turns the header of an item, spell or creature file into an EffectLayout and rewrites the file
 * when one effect list gets other records. read_effect_layout picks a reader by signature; the
 * readers collect the lists and reject ranges that do not fit, by throwing Failure through
 * fail_layout. replace_list_records takes such a layout together with the bytes it was read from,
 * works out the new indexes and table offsets from the old ones, and splices a copy. It then
 * parses that copy again before handing it to the caller, so the layout returned describes the new
 * bytes. The constant field tables serve callers that read or write single fields of a record.
 */
#include "game/ability_layout.h"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/binary.h"
#include "base/error.h"

namespace tazel {
namespace {

constexpr std::size_t k_signature_size = 8;

// The fields of the ITM and SPL header that place the abilities and effects.
struct ItemHeader {
  // The shortest file read_item_layout accepts, and the lowest offset at which abilities or
  // effects in use may start.
  static constexpr std::size_t size = 0x72;
  static constexpr std::size_t abilities_offset = 0x64;  // u32
  static constexpr std::size_t ability_count = 0x68;     // u16
  // Not a multiple of four, so the header cannot be overlaid with a naturally aligned struct;
  // fields are read by byte position instead.
  static constexpr std::size_t table_offset = 0x6A;      // u32
  static constexpr std::size_t global_first = 0x6E;      // u16
  static constexpr std::size_t global_count = 0x70;      // u16
};

// The two fields of an item or spell ability that place its effects.
struct AbilityEffects {
  // The count comes before the first index here, while the header keeps its global list the other
  // way round (first at 0x6E, count at 0x70). Swapping the two would still read plausible numbers.
  static constexpr std::size_t count = 0x1E;  // u16
  static constexpr std::size_t first = 0x20;  // u16
  static constexpr std::size_t item_size = 0x38;
  static constexpr std::size_t spell_size = 0x28;
};

// The fields of the CRE V1.0 header that place its tables.
struct CreatureHeader {
  static constexpr std::size_t size = 0x2D4;
  static constexpr std::size_t effect_version = 0x33;  // u8: 0 blocks, 1 records
  static constexpr std::size_t known_spells = 0x2A0;
  static constexpr std::size_t memorization = 0x2A8;
  static constexpr std::size_t memorized = 0x2B0;
  static constexpr std::size_t item_slots = 0x2B8;
  static constexpr std::size_t items = 0x2BC;
  static constexpr std::size_t effects = 0x2C4;  // u32 offset, then u32 count
};

// The strides of the two effect forms. All arithmetic from an effect index to a byte offset goes
// through them, by way of effect_size.
constexpr std::size_t k_block_size = 48;
constexpr std::size_t k_record_size = 264;

// The names below are the parameters of the effect functions.
constexpr std::array<RecordField, 16> k_block_fields{{
    {"opcode", 0x00, 2},
    {"target", 0x02, 1},
    {"power", 0x03, 1},
    {"parameter1", 0x04, 4},
    {"parameter2", 0x08, 4},
    {"timing", 0x0C, 1},
    {"resist_dispel", 0x0D, 1},
    {"duration", 0x0E, 4},
    {"probability1", 0x12, 1},
    {"probability2", 0x13, 1},
    {"resource", 0x14, 8, true},
    {"dicenumber", 0x1C, 4},
    {"dicesize", 0x20, 4},
    {"savingthrow", 0x24, 4},
    {"savebonus", 0x28, 4},
    {"special", 0x2C, 4},
}};

// An EFF V2.0 effect as a creature holds it: the file's offsets less its 8-byte signature.
constexpr std::array<RecordField, 16> k_record_fields{{
    {"opcode", 0x08, 4},
    {"target", 0x0C, 4},
    {"power", 0x10, 4},
    {"parameter1", 0x14, 4},
    {"parameter2", 0x18, 4},
    {"timing", 0x1C, 4},
    {"resist_dispel", 0x54, 4},
    {"duration", 0x20, 4},
    {"probability1", 0x24, 2},
    {"probability2", 0x26, 2},
    {"resource", 0x28, 8, true},
    {"dicenumber", 0x30, 4},
    {"dicesize", 0x34, 4},
    {"savingthrow", 0x38, 4},
    {"savebonus", 0x3C, 4},
    {"special", 0x40, 4},
}};

// An item ability; byte 0 is its attack type, 0x1E-0x21 place its effects. The dice are one
// byte each: the Enhanced Editions keep the school and secondary type in the next bytes.
constexpr std::array<RecordField, 25> k_item_ability_fields{{
    {"identify", 0x01, 1},   {"location", 0x02, 1},     {"icon", 0x04, 8, true},
    {"target", 0x0C, 1},     {"target_count", 0x0D, 1}, {"range", 0x0E, 2},
    {"launcher", 0x10, 1},   {"speed", 0x12, 1},        {"thac0_bonus", 0x14, 2},
    {"dicesize", 0x16, 1},   {"school", 0x17, 1},       {"dicenumber", 0x18, 1},
    {"sectype", 0x19, 1},    {"damage_bonus", 0x1A, 2}, {"damage_type", 0x1C, 2},
    {"charges", 0x22, 2},    {"depletion", 0x24, 2},    {"flags", 0x26, 4},
    {"projectile", 0x2A, 2}, {"overhand", 0x2C, 2},     {"backhand", 0x2E, 2},
    {"thrust", 0x30, 2},     {"arrow", 0x32, 2},        {"bolt", 0x34, 2},
    {"bullet", 0x36, 2},
}};

// A spell ability; byte 0 is its form, 0x1E-0x21 place its effects.
constexpr std::array<RecordField, 15> k_spell_ability_fields{{
    {"location", 0x02, 2},
    {"icon", 0x04, 8, true},
    {"target", 0x0C, 1},
    {"target_count", 0x0D, 1},
    {"range", 0x0E, 2},
    {"min_level", 0x10, 2},
    {"speed", 0x12, 2},
    {"times_per_day", 0x14, 2},
    {"dicesize", 0x16, 2},
    {"dicenumber", 0x18, 2},
    {"enchanted", 0x1A, 2},
    {"damage_type", 0x1C, 2},
    {"charges", 0x22, 2},
    {"depletion", 0x24, 2},
    {"projectile", 0x26, 2},
}};

// A table of the header other than the effects: where its offset is kept, and whether it
// holds anything (a table whose count is zero may share its offset with any other).
struct HeaderTable {
  // The position in the header of the field that holds the offset, not the offset itself, so the
  // same entry serves to read the old value and to store the new one.
  std::size_t offset_field;
  bool empty;
};

// Lists the tables whose offsets may need to change when the effects grow or shrink. Items and
// spells have just the abilities, creatures have five tables. The effect table itself is left out,
// because a splice begins at or after its start and so never moves it.
std::vector<HeaderTable> header_tables(std::string_view bytes, const EffectLayout& layout) {
  if (layout.kind != EffectFileKind::Creature)
    return {{ItemHeader::abilities_offset, layout.ability_count == 0}};
  // Relies on the u32 count standing directly after the u32 offset, as with the known spells at
  // 0x2A0 and their count at 0x2A4.
  auto counted = [&](std::size_t offset_field) {
    return HeaderTable{offset_field, read_uint32(bytes, offset_field + 4) == 0};
  };
  // The item slots have no count: the four bytes after their offset are already the offset of the
  // items. They are therefore entered as not empty instead of going through `counted`.
  return {counted(CreatureHeader::known_spells), counted(CreatureHeader::memorization),
          counted(CreatureHeader::memorized), HeaderTable{CreatureHeader::item_slots, false},
          counted(CreatureHeader::items)};
}

[[noreturn]] void fail_layout(const std::string& reason) {
  throw Failure(reason);
}

// Checks one list against the file. Testing the end of its last record is enough for the upper
// bound, since the indexes are unsigned and run upward from the table offset. The range test comes
// before the header test, so a list that breaks both rules reports the first.
void check_list(const EffectList& list, std::size_t table_offset, std::size_t record_size,
                std::size_t header_size, std::size_t file_size) {
  const std::string owner =
      list.ability ? fmt::sprintf("ability %d", *list.ability + 1) : std::string("global");
  // An empty list's index names no record, whatever it holds.
  if (list.count == 0) return;
  // One past the last index: a list with first 5 and count 2 ends at 7, and needs 7 * 48 = 336
  // bytes after the table offset.
  const std::int64_t end = static_cast<std::int64_t>(list.first + list.count);
  if (!fits(static_cast<std::int64_t>(table_offset), end * static_cast<std::int64_t>(record_size),
            file_size))
    fail_layout(
        fmt::sprintf("the %s effects (indexes %d to %d at offset 0x%X) lie outside the "
                     "file of %d bytes",
                     owner, list.first, end, table_offset, file_size));
  if (table_offset < header_size)
    fail_layout(fmt::sprintf("the effect table at offset 0x%X lies over the header", table_offset));
}

// Items and spells share this header and differ here only in the size of an ability. The order
// matters: form, table offset and ability size must be set before effect_offset and ability_offset
// are used, and the abilities must be known to lie in the file before their list fields are read.
EffectLayout read_item_layout(std::string_view bytes, EffectFileKind kind) {
  if (bytes.size() < ItemHeader::size)
    fail_layout(fmt::sprintf("the file of %d bytes is too short for its header of %d", bytes.size(),
                             ItemHeader::size));
  EffectLayout layout;
  layout.kind = kind;
  layout.form = EffectForm::Block;
  layout.abilities_offset = read_uint32(bytes, ItemHeader::abilities_offset);
  layout.ability_count = read_uint16(bytes, ItemHeader::ability_count);
  layout.ability_size =
      kind == EffectFileKind::Item ? AbilityEffects::item_size : AbilityEffects::spell_size;
  layout.table_offset = read_uint32(bytes, ItemHeader::table_offset);
  // Cannot overflow: the count is a u16, so the product is at most 65535 * 0x38, under four
  // million.
  const auto ability_bytes = static_cast<std::int64_t>(layout.ability_count * layout.ability_size);
  if (!fits(static_cast<std::int64_t>(layout.abilities_offset), ability_bytes, bytes.size()))
    fail_layout(fmt::sprintf("its %d abilities at offset 0x%X lie outside the file of %d bytes",
                             layout.ability_count, layout.abilities_offset, bytes.size()));
  // Asked only when there are abilities; without them the offset places nothing, and a value
  // inside the header is accepted.
  if (layout.ability_count > 0 && layout.abilities_offset < ItemHeader::size)
    fail_layout(
        fmt::sprintf("its abilities at offset 0x%X lie over the header", layout.abilities_offset));
  // Tested with length zero because check_list skips empty lists, yet replace_list_records still
  // cuts the file relative to this offset when it fills one.
  if (!fits(static_cast<std::int64_t>(layout.table_offset), 0, bytes.size()))
    fail_layout(fmt::sprintf("its effect table at offset 0x%X lies outside the file of %d bytes",
                             layout.table_offset, bytes.size()));
  // Pushed before the abilities, so the list of ability i is lists[i + 1]. Callers of
  // replace_list_records choose a list by that position.
  layout.lists.push_back({std::nullopt, read_uint16(bytes, ItemHeader::global_first),
                          read_uint16(bytes, ItemHeader::global_count)});
  for (std::size_t i = 0; i < layout.ability_count; ++i) {
    const std::size_t at = layout.ability_offset(i);
    layout.lists.push_back({i, read_uint16(bytes, at + AbilityEffects::first),
                            read_uint16(bytes, at + AbilityEffects::count)});
  }
  // Grows to the end of the furthest record that a list holds. It stays at the table offset when
  // every list is empty, which switches off the overlap test below.
  std::size_t table_end = layout.table_offset;
  for (const EffectList& list : layout.lists) {
    check_list(list, layout.table_offset, k_block_size, ItemHeader::size, bytes.size());
    if (list.count > 0)
      table_end = std::max(table_end, layout.effect_offset(list.first + list.count));
  }
  // Writing an ability's index must never write over an effect, nor the reverse.
  const std::size_t abilities_end =
      layout.abilities_offset + static_cast<std::size_t>(ability_bytes);
  // Both ranges are half-open, so tables that merely touch pass: three item abilities at 0x72 end
  // at 0x11A, where the effects may begin.
  if (ability_bytes > 0 && table_end > layout.table_offset && layout.abilities_offset < table_end &&
      layout.table_offset < abilities_end)
    fail_layout(fmt::sprintf("its abilities at offset 0x%X overlap its effects at offset 0x%X",
                             layout.abilities_offset, layout.table_offset));
  return layout;
}

// The creature's effects form a single list from index 0, and the ability members keep their
// zeros. The form has to be set before check_list, because it decides between strides of 48 and
// 264 bytes.
EffectLayout read_creature_layout(std::string_view bytes) {
  if (bytes.size() < CreatureHeader::size)
    fail_layout(fmt::sprintf("the file of %d bytes is too short for its header of %d", bytes.size(),
                             CreatureHeader::size));
  EffectLayout layout;
  layout.kind = EffectFileKind::Creature;
  const std::uint8_t version = read_uint8(bytes, CreatureHeader::effect_version);
  // Refused because the value selects the record size; guessing one would misplace every effect
  // after the first.
  if (version > 1) fail_layout(fmt::sprintf("its effect version %d is unknown", version));
  layout.form = version == 0 ? EffectForm::Block : EffectForm::Record;
  layout.table_offset = read_uint32(bytes, CreatureHeader::effects);
  layout.lists.push_back({std::nullopt, 0, read_uint32(bytes, CreatureHeader::effects + 4)});
  check_list(layout.lists.front(), layout.table_offset, layout.record_size(), CreatureHeader::size,
             bytes.size());
  return layout;
}

// The new first index of list `other` when list `changed` (indexes [f, f + c)) gets n
// records instead of c.
std::size_t moved_first(const EffectList& other, const EffectList& changed, std::size_t n) {
  const std::size_t f = changed.first, c = changed.count;
  // A tie at the same index counts as after only when the changed list is empty and the other is
  // not: the new records go in front of that one's. With f = 0, c = 0 and n = 1, a list (0, 1)
  // moves to 1, while an empty list at 0 stays.
  const bool after = other.first > f || (other.first == f && c == 0 && other.count > 0);
  if (!after) return other.first;
  // With f = 1, c = 2 and n = 3, an empty list at 2 goes to 4. A list with records cannot get
  // here, since replace_list_records calls overlaps first.
  if (other.first < f + c) return f + n;  // an empty list among the old indexes
  // With the same numbers, a list at 3 goes to 3 + 3 - 2 = 4.
  return other.first + n - c;
}

// Tells whether changing one list would also change or split the other. An empty list owns no
// record and so never conflicts.
bool overlaps(const EffectList& other, const EffectList& changed) {
  if (other.count == 0) return false;
  const std::size_t f = changed.first, c = changed.count;
  // Inserting strictly inside the other list would split it; inserting at its first index or just
  // past its last does not.
  if (c == 0) return other.first < f && f < other.first + other.count;
  // Two ranges share an index when the later start lies before the earlier end: for [1, 3) and [2,
  // 3) that is 2 < 3.
  return std::max(other.first, f) < std::min(other.first + other.count, f + c);
}

// `start` and `end` bound the old bytes of the changed list, and `new_end` is where its new bytes
// stop. Offsets before `start` are kept.
std::size_t moved_table_offset(const HeaderTable& table, std::size_t offset, std::size_t start,
                               std::size_t end, std::size_t new_end) {
  if (offset >= end) {
    // Since `offset` is not below `end`, equality with `start` means the changed list is empty.
    if (offset == start && table.empty) return offset;
    // With a list at 0x72 to 0xA2 growing to 0xD2, a table at 0xA2 moves to 0xD2.
    return offset - end + new_end;
  }
  if (offset < start || (offset == start && table.empty)) return offset;
  if (!table.empty)
    fail_layout(fmt::sprintf("the table at offset 0x%X lies among the effects", offset));
  return new_end;
}

void store_u16(std::string& bytes, std::size_t at, std::size_t value, const char* what) {
  // Must precede the narrowing: 65536 would otherwise be stored as 0, and the list would point at
  // the first effect.
  if (value > 0xFFFF)
    fail_layout(fmt::sprintf("the %s %d would not fit its 16-bit field", what, value));
  store_uint16(bytes.data() + at, static_cast<std::uint32_t>(value));
}

void store_u32(std::string& bytes, std::size_t at, std::size_t value) {
  if (value > 0xFFFFFFFFu)
    fail_layout(fmt::sprintf("the offset or count %d would not fit its 32-bit field", value));
  store_uint32(bytes.data() + at, static_cast<std::uint32_t>(value));
}

// Writes the lists' indexes and counts into `bytes`, whose abilities lie at
// `abilities_offset`.
void store_lists(std::string& bytes, const EffectLayout& layout,
                 const std::vector<EffectList>& lists, std::size_t abilities_offset) {
  // Only the count can differ for a creature: its list starts at index 0 and its table offset does
  // not move.
  if (layout.kind == EffectFileKind::Creature) {
    store_u32(bytes, CreatureHeader::effects + 4, lists.front().count);
    return;
  }
  for (const EffectList& list : lists) {
    // Built from the `abilities_offset` argument and not from layout.ability_offset, which still
    // describes the place before the abilities moved.
    const std::size_t first_at =
        list.ability
            ? abilities_offset + *list.ability * layout.ability_size + AbilityEffects::first
            : ItemHeader::global_first;
    const std::size_t count_at =
        list.ability
            ? abilities_offset + *list.ability * layout.ability_size + AbilityEffects::count
            : ItemHeader::global_count;
    store_u16(bytes, first_at, list.first, "effect index");
    store_u16(bytes, count_at, list.count, "effect count");
  }
}

}  // namespace

std::size_t effect_size(EffectForm form) {
  return form == EffectForm::Block ? k_block_size : k_record_size;
}

// Both tables give the same names in the same order, so a position means the same field in either
// form while place and width differ: opcode is 2 bytes at 0x00 in a block and 4 bytes at 0x08 in a
// record. The spans view static arrays and stay valid for the whole run.
std::span<const RecordField> effect_fields(EffectForm form) {
  if (form == EffectForm::Block) return k_block_fields;
  return k_record_fields;
}

std::span<const RecordField> ability_fields(EffectFileKind kind) {
  if (kind == EffectFileKind::Spell) return k_spell_ability_fields;
  return k_item_ability_fields;
}

std::uint32_t read_record_integer(std::string_view record, const RecordField& field) {
  switch (field.width) {
    case 1:
      return read_uint8(record, field.offset);
    case 2:
      return read_uint16(record, field.offset);
    default:
      return read_uint32(record, field.offset);
  }
}

std::string read_record_text(std::string_view record, const RecordField& field) {
  return read_fixed_text(record, field.offset, field.width);
}

void write_record_integer(char* record, const RecordField& field, std::int64_t value) {
  // Going through unsigned keeps the shifts free of sign bits. -1 in a 2-byte field writes FF FF,
  // and 0x12345 writes 45 23, dropping the rest without an error.
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < field.width; ++i)
    record[field.offset + i] = static_cast<char>(bits >> (8 * i));
}

void write_record_text(char* record, const RecordField& field, std::string_view text) {
  const std::string padded = pad_to(text, field.width);
  std::memcpy(record + field.offset, padded.data(), field.width);
}

EffectLayout read_effect_layout(std::string_view bytes) {
  // A file shorter than eight bytes yields a shorter signature, which equals none of the known
  // ones and ends in one of the failures below.
  const std::string_view signature = bytes.substr(0, std::min(bytes.size(), k_signature_size));
  if (signature == "ITM V1  " || signature == "ITM V1.1")
    return read_item_layout(bytes, EffectFileKind::Item);
  if (signature == "SPL V1  ") return read_item_layout(bytes, EffectFileKind::Spell);
  if (signature == "CRE V1.0") return read_creature_layout(bytes);
  // Separates a known type in another version from a foreign file, so the message can name the
  // version. The matched prefix guarantees the four characters that substr(4) skips.
  if (signature.starts_with("ITM ") || signature.starts_with("SPL ") ||
      signature.starts_with("CRE "))
    fail_layout(fmt::sprintf("its version %s is not handled", std::string(signature.substr(4))));
  fail_layout("it is no item, spell or creature file");
}

std::string_view effect_record(std::string_view bytes, const EffectLayout& layout,
                               std::size_t index) {
  return bytes.substr(layout.effect_offset(index), layout.record_size());
}

// `layout` must have been read from `bytes` as they are now; it is not checked against them. After
// a change the old layout is stale, so a further call needs the returned one.
EffectLayout replace_list_records(std::string& bytes, const EffectLayout& layout, std::size_t list,
                                  std::string_view records) {
  const std::size_t record_size = layout.record_size();
  const EffectList& changed = layout.lists.at(list);
  if (records.size() % record_size != 0)
    fail_layout(fmt::sprintf("%d bytes are no whole number of effects", records.size()));
  const std::size_t n = records.size() / record_size;
  // The copy receives the new indexes while `changed` still refers to the old first and count,
  // which each pass of the loop and the byte offsets below depend on.
  std::vector<EffectList> lists = layout.lists;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (i == list) continue;
    if (overlaps(lists[i], changed))
      fail_layout("its effect lists overlap, so one cannot change without the other");
    lists[i].first = moved_first(lists[i], changed, n);
  }
  lists[list].count = n;

  // For effects at 0x11A and a block list (1, 2) that gets three records, the old bytes are 0x14A
  // to 0x1AA and the new end is 0x1DA.
  const std::size_t start = layout.effect_offset(changed.first);
  const std::size_t end = layout.effect_offset(changed.first + changed.count);
  const std::size_t new_end = start + records.size();
  // Worked out from the old bytes and stored after the splice, so no moved offset is mistaken for
  // an old one.
  std::vector<std::pair<std::size_t, std::size_t>> offsets;  // field, new offset
  for (const HeaderTable& table : header_tables(bytes, layout))
    offsets.emplace_back(
        table.offset_field,
        moved_table_offset(table, read_uint32(bytes, table.offset_field), start, end, new_end));

  // Every check is done on a copy, so a failure leaves the file as it was.
  std::string result;
  result.reserve(bytes.size() - (end - start) + records.size());
  result.append(bytes, 0, start);
  result.append(records);
  result.append(bytes, end, std::string::npos);
  for (const auto& [field, offset] : offsets) store_u32(result, field, offset);
  // Read from `result` after the loop above has stored the moved offset; the old value could lead
  // store_lists into effect records.
  const std::size_t abilities_offset = layout.kind == EffectFileKind::Creature
                                           ? 0
                                           : read_uint32(result, ItemHeader::abilities_offset);
  store_lists(result, layout, lists, abilities_offset);
  // Parsing the result applies all the checks of a fresh file to it. A failure here still leaves
  // `bytes` alone, as they are replaced only on the next line.
  EffectLayout updated = read_effect_layout(result);
  bytes = std::move(result);
  return updated;
}

}  // namespace tazel
