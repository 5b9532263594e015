/*
 * Assembles each file as one growing string: a header filled with zeros comes first, then the
 * tables are appended and their places written into the header. The readers follow those offsets
 * from the start of the file and turn the entries into text that a test can compare. Both sides
 * hold the entry sizes and field positions as plain numbers, so a change on one side has to be
 * made on the other too.
 */
#include "support/resource_builder.h"

#include <fmt/format.h>

#include "support/game_builder.h"

namespace tazel::testing {
namespace {

// Little-endian, so the loop starts at the highest byte: 34 12 00 00 gives 0x1234. at() throws
// std::out_of_range when an offset leads past the end.
std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}
std::uint16_t u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                    static_cast<std::uint8_t>(bytes.at(at + 1)) << 8);
}
// A name that fills its whole field has no zero byte; find() then gives npos and all `n` bytes are
// kept.
std::string name_at(const std::string& bytes, std::size_t at, std::size_t n = 8) {
  std::string name = bytes.substr(at, n);
  return name.substr(0, name.find('\0'));
}
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes.replace(at, 4, le32(value));
}
void put16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes.replace(at, 2, le16(value));
}
std::string joined(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& entry : entries) bytes += entry;
  return bytes;
}

}  // namespace

std::string cre_known_spell(const std::string& name, std::uint16_t level, std::uint16_t type) {
  return fixed(name, 8) + le16(level) + le16(type);
}
// The parameters aren't in file order: level is at 0, the slot count at 2 and again at 4, type at
// 6, `first` at 8 and `count` at 12.
std::string cre_memorization(std::uint16_t level, std::uint16_t type, std::uint16_t slots,
                             std::uint32_t first, std::uint32_t count) {
  return le16(level) + le16(slots) + le16(slots) + le16(type) + le32(first) + le32(count);
}
std::string cre_memorized_spell(const std::string& name) {
  return fixed(name, 8) + le32(1);
}
// Puts the charges at 10 and the flags at 16 of a 20-byte entry, where read_creature and
// read_store look for them.
std::string cre_item(const std::string& name, std::uint16_t charges, std::uint32_t flags) {
  return fixed(name, 8) + le16(0) + le16(charges) + le16(0) + le16(0) + le32(flags);
}
std::string cre_effect(std::uint16_t opcode, std::uint32_t param1, std::uint32_t param2) {
  std::string effect = le16(opcode) + std::string(2, '\0') + le32(param1) + le32(param2);
  effect.resize(48, '\0');
  return effect;
}

std::string make_creature(TestCreature creature) {
  // The V9.0 header is 0x68 bytes longer, which moves the table fields by as much: 0x2a0 becomes
  // 0x308.
  const std::size_t shift = creature.version == "V9.0" ? 0x68 : 0;
  std::string bytes = "CRE " + creature.version;
  bytes.resize(0x2d4 + shift, '\0');
  const std::size_t base = 0x2a0 + shift;
  // The offset is the size before the entries are appended, so it points at the first of them. An
  // empty table still gets an offset, with count 0. The count is the number of strings, so each
  // string must be exactly one entry.
  auto table = [&](std::size_t field, const std::vector<std::string>& entries) {
    put32(bytes, field, static_cast<std::uint32_t>(bytes.size()));
    put32(bytes, field + 4, static_cast<std::uint32_t>(entries.size()));
    bytes += joined(entries);
  };
  table(base, creature.known_spells);
  table(base + 8, creature.memorization);
  table(base + 16, creature.memorized_spells);
  // Effects go before items in the file although their header field comes after; each table is
  // found by its own offset.
  table(base + 36, creature.effects);
  table(base + 28, creature.items);
  // The slot table has an offset but no count. read_creature expects 38 slots and the selected
  // weapon after them, so fewer than 39 values make it throw.
  put32(bytes, base + 24, static_cast<std::uint32_t>(bytes.size()));
  for (std::uint16_t slot : creature.slots) bytes += le16(slot);
  return bytes;
}

CreatureTables read_creature(const std::string& bytes) {
  const std::size_t base = 0x2a0 + (bytes.substr(4, 4) == "V9.0" ? 0x68 : 0);
  CreatureTables tables;
  const std::size_t known = u32(bytes, base);
  for (std::size_t i = 0; i < u32(bytes, base + 4); ++i) {
    const std::size_t at = known + 12 * i;
    tables.known_spells.push_back(
        fmt::format("{} {} {}", name_at(bytes, at), u16(bytes, at + 8), u16(bytes, at + 10)));
  }
  const std::size_t info = u32(bytes, base + 8);
  const std::size_t memorized = u32(bytes, base + 16);
  for (std::size_t i = 0; i < u32(bytes, base + 12); ++i) {
    const std::size_t at = info + 16 * i;
    std::string entry = fmt::format("{} {} {}:", u16(bytes, at), u16(bytes, at + 6),
                                    u16(bytes, at + 2));
    // `first` and `count` pick a run of the memorized spells: with 2 and 3 the names are those of
    // entries 2, 3 and 4, at 24, 36 and 48 bytes into that table.
    for (std::size_t m = 0; m < u32(bytes, at + 12); ++m)
      entry += " " + name_at(bytes, memorized + 12 * (u32(bytes, at + 8) + m));
    tables.memorization.push_back(entry);
  }
  const std::size_t items = u32(bytes, base + 28);
  // Kept for the slots below, which refer to items by position; the items must therefore be read
  // first.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < u32(bytes, base + 32); ++i) {
    const std::size_t at = items + 20 * i;
    names.push_back(name_at(bytes, at));
    tables.items.push_back(
        fmt::format("{} {} {}", names.back(), u16(bytes, at + 10), u32(bytes, at + 16)));
  }
  const std::size_t effects = u32(bytes, base + 36);
  for (std::size_t i = 0; i < u32(bytes, base + 40); ++i) {
    const std::size_t at = effects + 48 * i;
    tables.effects.push_back(
        fmt::format("{} {} {}", u16(bytes, at), u32(bytes, at + 4), u32(bytes, at + 8)));
  }
  const std::size_t slots = u32(bytes, base + 24);
  for (std::size_t s = 0; s < 38; ++s) {
    const std::uint16_t value = u16(bytes, slots + 2 * s);
    // With two items, slot value 1 gives the second item's name and 5 gives "#5", so a slot that
    // points past the items shows up in the result instead of failing the read.
    tables.slots.push_back(value == k_test_empty_slot ? "-"
                           : value < names.size()     ? names[value]
                                                      : fmt::format("#{}", value));
  }
  // The 38 slots of two bytes take 76 bytes, so this is the value after them.
  tables.selected_weapon = u16(bytes, slots + 76);
  return tables;
}

std::string sto_item(const std::string& name, std::uint16_t charges, std::uint32_t flags,
                     std::uint32_t stock, std::uint32_t unlimited) {
  // Extends the 20-byte creature item by stock at 20 and unlimited at 24, 28 bytes in all.
  return cre_item(name, charges, flags) + le32(stock) + le32(unlimited);
}

std::string make_store(const TestStore& store) {
  std::string bytes = "STORV1.0";
  bytes.resize(0x9c, '\0');
  // The count is passed separately because the entries arrive already joined into one string.
  auto table = [&](std::size_t field, const std::string& entries, std::size_t count) {
    put32(bytes, field, static_cast<std::uint32_t>(bytes.size()));
    put32(bytes, field + 4, static_cast<std::uint32_t>(count));
    bytes += entries;
  };
  table(0x34, joined(store.for_sale), store.for_sale.size());
  table(0x4c, joined(store.drinks), store.drinks.size());
  table(0x70, joined(store.cures), store.cures.size());
  std::string bought;
  for (std::uint32_t type : store.bought) bought += le32(type);
  table(0x2c, bought, store.bought.size());
  return bytes;
}

std::vector<std::string> read_store(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < u32(bytes, 0x38); ++i) {
    const std::size_t at = u32(bytes, 0x34) + 28 * i;
    lines.push_back(fmt::format("{} {} {} {} {}", name_at(bytes, at), u16(bytes, at + 10),
                                u32(bytes, at + 16), u32(bytes, at + 20), u32(bytes, at + 24)));
  }
  std::string drinks = "drinks:";
  for (std::size_t i = 0; i < u32(bytes, 0x50); ++i)
    drinks += " " + name_at(bytes, u32(bytes, 0x4c) + 20 * i);
  std::string cures = "cures:";
  for (std::size_t i = 0; i < u32(bytes, 0x74); ++i)
    cures += " " + name_at(bytes, u32(bytes, 0x70) + 12 * i);
  std::string bought = "bought:";
  for (std::size_t i = 0; i < u32(bytes, 0x30); ++i)
    bought += " " + std::to_string(u32(bytes, u32(bytes, 0x2c) + 4 * i));
  // These three lines are there even when their tables are empty: a store with two items for sale
  // gives five lines.
  lines.insert(lines.end(), {drinks, cures, bought});
  return lines;
}

std::string make_area(const std::vector<TestNote>& notes, std::size_t actors) {
  std::string bytes = "AREAV1.0";
  bytes.resize(0x11c, '\0');
  put32(bytes, 0xc4, static_cast<std::uint32_t>(bytes.size()));
  put32(bytes, 0xc8, static_cast<std::uint32_t>(notes.size()));
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Position is at 0 and 2, strref at 4, colour at 10 and the note's index at 12; the rest of
    // the 52 bytes is zero. read_area doesn't report the fixed 1 at 8 or the index.
    std::string note = le16(notes[i].x) + le16(notes[i].y) + le32(notes[i].strref) + le16(1) +
                       le16(notes[i].colour) + le32(static_cast<std::uint32_t>(i));
    note.resize(52, '\0');
    bytes += note;
  }
  put32(bytes, 0x54, static_cast<std::uint32_t>(bytes.size()));
  // The actor count is a 16-bit field, unlike the 32-bit note count, and has to be read back with
  // u16.
  put16(bytes, 0x58, static_cast<std::uint32_t>(actors));
  for (std::size_t i = 0; i < actors; ++i) {
    std::string actor = fixed("actor" + std::to_string(i), 32);
    actor.resize(0x110, '\0');
    bytes += actor;
  }
  return bytes;
}

std::vector<std::string> read_area(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < u32(bytes, 0xc8); ++i) {
    const std::size_t at = u32(bytes, 0xc4) + 52 * i;
    lines.push_back(fmt::format("{} {} {} {}", u16(bytes, at), u16(bytes, at + 2),
                                u32(bytes, at + 4), u16(bytes, at + 10)));
  }
  std::string actors = "actors:";
  // Actor names are 32 bytes wide, so the default width of 8 would cut longer ones.
  for (std::size_t i = 0; i < u16(bytes, 0x58); ++i)
    actors += " " + name_at(bytes, u32(bytes, 0x54) + 0x110 * i, 32);
  lines.push_back(actors);
  return lines;
}

}  // namespace tazel::testing
