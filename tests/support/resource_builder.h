// Builds the bytes of small creature (.CRE), store (.STO) and area (.ARE) files for tests,
// field by field, and reads their tables back through the header's fixed offsets, so that
// tests never rely on the layouts they check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tazel::testing {

// Entries of a creature's tables.
std::string cre_known_spell(const std::string& name, std::uint16_t level, std::uint16_t type);
std::string cre_memorization(std::uint16_t level, std::uint16_t type, std::uint16_t slots,
                             std::uint32_t first, std::uint32_t count);
std::string cre_memorized_spell(const std::string& name);
std::string cre_item(const std::string& name, std::uint16_t charges = 0, std::uint32_t flags = 0);
std::string cre_effect(std::uint16_t opcode, std::uint32_t param1, std::uint32_t param2);

inline constexpr std::uint16_t k_test_empty_slot = 0xFFFF;

// A creature: header (V1.0, 0x2d4 bytes; V9.0, 0x33c), then its known spells, memorization
// entries, memorized spells, effects (48 bytes each), items and slot table, in this order.
struct TestCreature {
  std::string version = "V1.0";
  std::vector<std::string> known_spells;
  std::vector<std::string> memorization;
  std::vector<std::string> memorized_spells;
  std::vector<std::string> effects;
  std::vector<std::string> items;
  // The 38 slots, then the selected weapon and its ability.
  std::vector<std::uint16_t> slots = std::vector<std::uint16_t>(40, k_test_empty_slot);
};
std::string make_creature(TestCreature creature);

// What a creature's tables hold, read through its header: known spells as "NAME level type",
// memorization entries as "level type slots: NAME NAME", items as "NAME charges flags",
// effects as "opcode param1 param2", the slots as the item names ("-" when empty).
struct CreatureTables {
  std::vector<std::string> known_spells;
  std::vector<std::string> memorization;
  std::vector<std::string> items;
  std::vector<std::string> effects;
  std::vector<std::string> slots;
  std::uint16_t selected_weapon = 0;
};
CreatureTables read_creature(const std::string& bytes);

// A store item for sale (28 bytes), and a store: header (0x9c bytes), then its items for
// sale, drinks (20 bytes each), cures (12) and items bought (4), in this order.
std::string sto_item(const std::string& name, std::uint16_t charges = 0, std::uint32_t flags = 0,
                     std::uint32_t stock = 1, std::uint32_t unlimited = 0);
struct TestStore {
  std::vector<std::string> for_sale;
  std::vector<std::string> drinks;
  std::vector<std::string> cures;
  std::vector<std::uint32_t> bought;
};
std::string make_store(const TestStore& store);
// The items for sale as "NAME charges flags stock unlimited", then "drinks:" with the drink
// names, "cures:" with the cure names and "bought:" with the item types.
std::vector<std::string> read_store(const std::string& bytes);

// An area: header (0x11c bytes), its map notes (x, y, strref, colour), then `actors`
// actors (0x110 bytes each, named after their position), all counts and offsets set.
struct TestNote {
  std::uint16_t x, y;
  std::uint32_t strref;
  std::uint16_t colour;
};
std::string make_area(const std::vector<TestNote>& notes, std::size_t actors);
// The notes as "x y strref colour", then "actors:" with the actor names.
std::vector<std::string> read_area(const std::string& bytes);

}  // namespace tazel::testing
