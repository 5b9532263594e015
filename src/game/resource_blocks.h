// The tables of entries that creature (.CRE), store (.STO) and area (.ARE) files hold
// after their headers: each found through its offset and count with its bounds checked,
// and entries inserted and removed so that every offset and count of the file stays right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

enum class CountWidth : std::uint8_t { Fixed, Short, Long };

// One table: where the header keeps its offset and its count, and the size of an entry.
// A table of fixed size (the item slots of a creature) has no count field.
struct BlockTable {
  const char* name;  // for messages
  std::size_t offset_field;
  std::size_t count_field;
  CountWidth count_width;
  std::size_t entry_size;
  std::size_t fixed_count = 0;
};

// The tables of one file, edited in place. Every table the header names must be declared,
// so that an insertion moves every table behind it. The constructor fails (a Failure that
// begins with `what`) when the file is shorter than its header or a table with entries lies
// in the header, outside the file or over another table.
class BlockFile {
 public:
  BlockFile(std::string& bytes, std::size_t header_size, std::vector<BlockTable> blocks,
            std::string what);

  std::size_t count(std::size_t block) const;
  std::size_t offset(std::size_t block) const;
  // Where entry `index` of the table starts in the file.
  std::size_t entry(std::size_t block, std::size_t index) const;
  const BlockTable& table(std::size_t block) const { return blocks_[block]; }
  std::string& bytes() { return bytes_; }
  const std::string& what() const { return what_; }

  // Inserts whole entries before entry `index` (at most the count). An empty table whose
  // offset is no sound place (in the header, past the end, inside another table) is first
  // placed at the end of the file.
  void insert(std::size_t block, std::size_t index, std::string_view entries);
  // Removes `n` entries from entry `index` on.
  void erase(std::size_t block, std::size_t index, std::size_t n);
  // Places a copy of the table at the end of the file, where it can grow without moving
  // anything the file's other offsets point to (for files whose tables are not all
  // declared); the old bytes stay where they were, no longer pointed to.
  void move_to_end(std::size_t block);

 private:
  std::size_t field(std::size_t at, CountWidth width) const;
  void set_field(std::size_t at, CountWidth width, std::size_t value);
  void set_offset(std::size_t block, std::size_t value);
  void set_count(std::size_t block, std::size_t value);
  bool sound_place(std::size_t block) const;
  void check_blocks() const;

  std::string& bytes_;
  std::size_t header_size_;
  std::vector<BlockTable> blocks_;
  std::string what_;
};

// Creatures: V1.0 (the Baldur's Gate games and the Enhanced Editions) and V9.0 (Icewind
// Dale); the layouts of Planescape: Torment (V1.2) and Icewind Dale II (V2.2) are refused.
enum CreBlock : std::size_t {
  k_cre_known_spells,
  k_cre_memorization_info,
  k_cre_memorized_spells,
  k_cre_item_slots,
  k_cre_items,
  k_cre_effects,
};
inline constexpr std::size_t k_cre_item_size = 20;
inline constexpr std::size_t k_cre_known_spell_size = 12;
inline constexpr std::size_t k_cre_memorization_size = 16;
inline constexpr std::size_t k_cre_memorized_spell_size = 12;
inline constexpr std::size_t k_cre_effect_v1_size = 48;
inline constexpr std::size_t k_cre_effect_v2_size = 264;
// The slot table: 38 slots of item indexes (0xFFFF when empty), then the selected weapon
// and its selected ability.
inline constexpr std::size_t k_cre_slot_count = 38;
inline constexpr std::size_t k_cre_selected_weapon = 38;
inline constexpr std::size_t k_cre_selected_ability = 39;
inline constexpr std::uint16_t k_cre_empty_slot = 0xFFFF;
// Whether the creature's effects are of version 2 (264 bytes) rather than 1 (48 bytes).
inline constexpr std::size_t k_cre_effect_version_field = 0x33;

// `what` names the file and the patch for messages.
BlockFile open_creature(std::string& bytes, const std::string& what);

// Stores: V1.0 (the Baldur's Gate games and the Enhanced Editions); other versions are
// refused.
enum StoBlock : std::size_t { k_sto_purchased, k_sto_for_sale, k_sto_drinks, k_sto_cures };
inline constexpr std::size_t k_sto_item_size = 28;
BlockFile open_store(std::string& bytes, const std::string& what);

// Areas: V1.0 (the Baldur's Gate games and the Enhanced Editions), only their table of map
// notes, which therefore grows only at the end of the file (BlockFile::move_to_end).
enum AreBlock : std::size_t { k_are_map_notes };
inline constexpr std::size_t k_are_map_note_size = 52;
BlockFile open_area(std::string& bytes, const std::string& what);

// An 8-byte resource name as stored, cut at its first NUL.
std::string stored_resref(std::string_view bytes, std::size_t at);

}  // namespace tazel
