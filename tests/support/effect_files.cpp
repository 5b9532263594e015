/*
 * Assembles items, spells and creatures as byte strings, writing fields at fixed offsets into
 * zero-filled blocks. Table offsets are worked out from the sizes of the parts before those parts
 * are appended, so the arithmetic and the order of appending must change together. Ability files
 * store their effects as short blocks, while a creature can ask for the longer records instead. An
 * ability finds its effects by position in one shared table, behind the global ones.
 */
#include "support/effect_files.h"

#include "support/game_builder.h"

namespace tazel::testing {
namespace {

// The field must fit between its offset and the end of the string. Past the end, replace would
// lengthen the string and shift whatever is appended later, and an offset beyond the end throws.
void put(std::string& bytes, std::size_t at, const std::string& field) {
  bytes.replace(at, field.size(), field);
}

std::string byte(std::uint32_t value) {
  return std::string(1, static_cast<char>(value));
}

std::string ability(const std::string& signature, const TestAbility& a, std::size_t first) {
  const bool item = signature.starts_with("ITM");
  std::string bytes(item ? 0x38 : 0x28, '\0');
  put(bytes, 0x00, byte(a.type));
  put(bytes, 0x04, fixed(a.icon, 8));
  put(bytes, 0x0E, le16(a.range));
  put(bytes, 0x1E, le16(static_cast<std::uint32_t>(a.effects.size())));
  // This is an index into the effect table, counted in effects and not in bytes.
  put(bytes, 0x20, le16(static_cast<std::uint32_t>(first)));
  return bytes;
}

}  // namespace

std::string effect_block(const TestEffect& e) {
  std::string bytes(48, '\0');
  put(bytes, 0x00, le16(e.opcode));
  put(bytes, 0x02, byte(e.target));
  // The cast keeps the two's complement bits, so -1 is stored as four FF bytes.
  put(bytes, 0x04, le32(static_cast<std::uint32_t>(e.parameter1)));
  put(bytes, 0x08, le32(static_cast<std::uint32_t>(e.parameter2)));
  put(bytes, 0x0C, byte(e.timing));
  put(bytes, 0x0E, le32(static_cast<std::uint32_t>(e.duration)));
  put(bytes, 0x12, byte(e.probability1));
  put(bytes, 0x14, fixed(e.resource, 8));
  return bytes;
}

// The first eight bytes stay zero. Opcode, target and timing take four bytes each here, against
// two, one and one in the block, so the offsets of the two forms cannot be shared.
std::string effect_record(const TestEffect& e) {
  std::string bytes(264, '\0');
  put(bytes, 0x08, le32(e.opcode));
  put(bytes, 0x0C, le32(e.target));
  put(bytes, 0x14, le32(static_cast<std::uint32_t>(e.parameter1)));
  put(bytes, 0x18, le32(static_cast<std::uint32_t>(e.parameter2)));
  put(bytes, 0x1C, le32(e.timing));
  put(bytes, 0x20, le32(static_cast<std::uint32_t>(e.duration)));
  put(bytes, 0x24, le16(e.probability1));
  put(bytes, 0x28, fixed(e.resource, 8));
  return bytes;
}

std::string make_ability_file(const std::string& signature, const std::vector<TestEffect>& globals,
                              const std::vector<TestAbility>& abilities) {
  const std::size_t header_size = 0x72;
  const std::size_t ability_size = signature.starts_with("ITM") ? 0x38 : 0x28;
  // With two item abilities the effects start at 0x72 + 2 * 0x38 = 0xE2.
  const std::size_t table = header_size + ability_size * abilities.size();
  std::string bytes = fixed(signature, 8);
  bytes.resize(header_size, '\0');
  put(bytes, 0x64, le32(header_size));
  put(bytes, 0x68, le16(static_cast<std::uint32_t>(abilities.size())));
  put(bytes, 0x6A, le32(static_cast<std::uint32_t>(table)));
  put(bytes, 0x6E, le16(0));
  put(bytes, 0x70, le16(static_cast<std::uint32_t>(globals.size())));
  std::string effects;
  for (const TestEffect& e : globals) effects += effect_block(e);
  // The global effects take the first positions. With 2 of them and abilities of 3 and 1 effects,
  // the abilities start at 2 and 5.
  std::size_t first = globals.size();
  for (const TestAbility& a : abilities) {
    bytes += ability(signature, a, first);
    for (const TestEffect& e : a.effects) effects += effect_block(e);
    first += a.effects.size();
  }
  return bytes + effects;
}

std::string make_creature(const std::vector<TestEffect>& effects, CreatureEffects form) {
  const std::size_t header_size = 0x2D4;
  const std::size_t known = header_size, known_size = 12;
  const std::size_t memorization = known + known_size;
  // Empty tables take no bytes, so the memorization table, the memorized spells and the effects
  // share the offset 0x2D4 + 12 = 0x2E0.
  const std::size_t memorized = memorization;
  const std::size_t effect_table = memorized;
  std::string table;
  for (const TestEffect& e : effects)
    table += form == CreatureEffects::Blocks ? effect_block(e) : effect_record(e);
  const std::size_t items = effect_table + table.size(), item_size = 20;
  const std::size_t slots = items + 2 * item_size;

  std::string bytes = "CRE V1.0";
  bytes.resize(header_size, '\0');
  // This flag tells which form the effect table has, so it must agree with the choice made in the
  // loop above.
  put(bytes, 0x33, byte(form == CreatureEffects::Blocks ? 0 : 1));
  put(bytes, 0x2A0, le32(known) + le32(1));
  put(bytes, 0x2A8, le32(memorization) + le32(0));
  put(bytes, 0x2B0, le32(memorized) + le32(0));
  put(bytes, 0x2B8, le32(slots));
  put(bytes, 0x2BC, le32(items) + le32(2));
  put(bytes, 0x2C4, le32(effect_table) + le32(static_cast<std::uint32_t>(effects.size())));
  put(bytes, 0x2CC, fixed("GUARD", 8));
  bytes += fixed("SPWI112", 8) + le16(0) + le16(1);  // a known first-level wizard spell
  bytes += table;
  bytes += fixed("SW1H01", 8) + std::string(12, '\0');
  bytes += fixed("RING01", 8) + std::string(12, '\0');
  std::string slot_table;
  for (int slot = 0; slot < 38; ++slot) slot_table += le16(0xFFFF);
  // Entries are two bytes wide, so slot 9 lies at bytes 18 and 19. Item 1, the ring, is left in no
  // slot.
  slot_table[9 * 2] = '\0';  // the first weapon slot holds item 0
  slot_table[9 * 2 + 1] = '\0';
  slot_table += le16(0) + le16(0);  // the selected weapon and its ability
  bytes += slot_table;
  return bytes;
}

}  // namespace tazel::testing
