// Builds the bytes of items, spells and creatures with abilities and effects for tests,
// field by field from the published layouts, independent of the program's own readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tazel::testing {

// The fields of an effect that tests vary; the rest stay zero.
struct TestEffect {
  std::uint16_t opcode = 0;
  std::int32_t parameter1 = 0;
  std::int32_t parameter2 = 0;
  std::string resource = "";
  std::uint8_t target = 1;
  std::uint8_t timing = 0;
  std::int32_t duration = 0;
  std::uint8_t probability1 = 100;
};

struct TestAbility {
  std::uint8_t type = 1;  // an item's attack type, a spell's form
  std::vector<TestEffect> effects;
  std::string icon = "";
  std::uint16_t range = 0;
};

// An effect as a 48-byte block and as the 264-byte record of a creature.
std::string effect_block(const TestEffect& effect);
std::string effect_record(const TestEffect& effect);

// An ITM or SPL file (`signature` "ITM V1  ", "ITM V1.1", "SPL V1  "): a 0x72-byte header,
// the abilities (0x38 bytes for items, 0x28 for spells), then the effect table: the global
// effects first, then each ability's in order; a list without effects points where its
// effects would go.
std::string make_ability_file(const std::string& signature, const std::vector<TestEffect>& globals,
                              const std::vector<TestAbility>& abilities);

enum class CreatureEffects { Blocks, Records };

// A CRE V1.0 file: the 0x2D4-byte header, one known spell, an empty memorization table and
// memorized spells, the effects in the form asked, two items and the item slots.
std::string make_creature(const std::vector<TestEffect>& effects, CreatureEffects form);

}  // namespace tazel::testing
