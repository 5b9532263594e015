/*
 * Edits game files made of a fixed header and tables that the header locates by offset and count.
 * Each open function checks signature and version and describes the tables; the BlockFile
 * constructor then checks that they fit and do not overlap. Insert and erase rely on that check:
 * they change the count, shift the offsets of the other listed tables and then move the bytes. A
 * table missing from the description is neither checked nor shifted.
 */
#include "game/resource_blocks.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/binary.h"
#include "base/error.h"

namespace tazel {
namespace {

std::size_t count_limit(CountWidth width) {
  return width == CountWidth::Short ? 0xFFFF : 0xFFFFFFFF;
}

std::string signature_of(std::string_view bytes) {
  std::string text(bytes.substr(0, 8));
  // Bytes outside printable ASCII become question marks, so that a binary file cannot spoil the
  // message. Input shorter than 8 bytes gives a shorter text.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return text;
}

// The version of a file of this kind, one of `known` (in the order of the message), or a
// Failure saying it is of another kind or version.
std::string version_of(std::string_view bytes, std::string_view signature, const char* kind,
                       std::initializer_list<const char*> known, const std::string& what) {
  // The size is tested first because the version is read from bytes 4 to 7.
  if (bytes.size() < 8 || bytes.substr(0, 4) != signature)
    throw Failure(fmt::sprintf("%s is not %s file (it begins \"%s\")", what, kind,
                               signature_of(bytes)));
  const std::string version(bytes.substr(4, 4));
  std::string versions;
  // The list for the message grows while the search runs and is used only if nothing matches, for
  // example "V1.0 and V9.0".
  for (const char* v : known) {
    if (version == v) return version;
    versions += versions.empty() ? v : std::string(" and ") + v;
  }
  throw Failure(fmt::sprintf("%s is %s of version %s, whose layout these patches do not know (only %s)",
                             what, kind, signature_of(version), versions));
}

}  // namespace

BlockFile::BlockFile(std::string& bytes, std::size_t header_size, std::vector<BlockTable> blocks,
                     std::string what)
    : bytes_(bytes), header_size_(header_size), blocks_(std::move(blocks)), what_(std::move(what)) {
  // Must come before the table check, which reads offsets and counts from the header.
  if (bytes_.size() < header_size_)
    throw Failure(fmt::sprintf("%s is too short: %d bytes, and its header needs %d", what_,
                               bytes_.size(), header_size_));
  check_blocks();
}

std::size_t BlockFile::field(std::size_t at, CountWidth width) const {
  return width == CountWidth::Short ? read_uint16(bytes_, at) : read_uint32(bytes_, at);
}

void BlockFile::set_field(std::size_t at, CountWidth width, std::size_t value) {
  if (width == CountWidth::Short)
    store_uint16(bytes_.data() + at, static_cast<std::uint32_t>(value));
  else
    store_uint32(bytes_.data() + at, static_cast<std::uint32_t>(value));
}

std::size_t BlockFile::count(std::size_t block) const {
  const BlockTable& b = blocks_[block];
  // A Fixed table has no count in the file; its number of entries comes from the description.
  return b.count_width == CountWidth::Fixed ? b.fixed_count : field(b.count_field, b.count_width);
}

std::size_t BlockFile::offset(std::size_t block) const {
  return field(blocks_[block].offset_field, CountWidth::Long);
}

std::size_t BlockFile::entry(std::size_t block, std::size_t index) const {
  // The index is not checked. An index equal to the count gives the end of the table, which is
  // where insert appends.
  return offset(block) + index * blocks_[block].entry_size;
}

void BlockFile::set_offset(std::size_t block, std::size_t value) {
  set_field(blocks_[block].offset_field, CountWidth::Long, value);
}

void BlockFile::set_count(std::size_t block, std::size_t value) {
  const BlockTable& b = blocks_[block];
  // Refused before the field is written: a 16-bit count of 65535 cannot take one more, and storing
  // 65536 would leave 0.
  if (value > count_limit(b.count_width))
    throw Failure(fmt::sprintf("%s: the %s table cannot hold more than %d entries", what_, b.name,
                               count_limit(b.count_width)));
  set_field(b.count_field, b.count_width, value);
}

// Tables with entries lie after the header, inside the file, and apart from each other.
void BlockFile::check_blocks() const {
  struct Span {
    std::size_t start, end;
    const char* name;
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const std::size_t n = count(i);
    // An empty table may hold any offset, so it is neither checked nor compared.
    if (n == 0) continue;
    const std::uint64_t start = offset(i);
    // Worked out in 64 bits, so that a huge 32-bit count cannot wrap to an end that seems to lie
    // inside the file.
    const std::uint64_t end = start + std::uint64_t{n} * blocks_[i].entry_size;
    if (start < header_size_ || end > bytes_.size())
      throw Failure(fmt::sprintf(
          "%s: its %s table (%d entries of %d bytes at offset 0x%x) does not fit between its "
          "header and its end (%d bytes)",
          what_, blocks_[i].name, n, blocks_[i].entry_size, start, bytes_.size()));
    spans.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end),
                     blocks_[i].name});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  // Once sorted by start, a table can overlap only if some neighbours do, so comparing neighbours
  // is enough. Tables that touch are allowed.
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end)
      throw Failure(fmt::sprintf("%s: its %s and %s tables overlap", what_, spans[i - 1].name,
                                 spans[i].name));
}

// Tells whether the offset of an empty table can serve as the place for its first entries. The
// edges of another table and the end of the file will do, the inside of a table will not: with a
// table from 100 to 140, both 100 and 140 pass and 120 fails.
bool BlockFile::sound_place(std::size_t block) const {
  const std::size_t at = offset(block);
  if (at < header_size_ || at > bytes_.size()) return false;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (i == block || count(i) == 0) continue;
    const std::size_t start = offset(i);
    if (at > start && at < start + count(i) * blocks_[i].entry_size) return false;
  }
  return true;
}

// Adds whole entries before `index`, or at the end when the index is past the count. The length of
// `entries` must be a multiple of the entry size, because the count grows by the quotient while
// all the bytes are inserted.
void BlockFile::insert(std::size_t block, std::size_t index, std::string_view entries) {
  const BlockTable& b = blocks_[block];
  const std::size_t n = count(block);
  // An empty table with an unusable offset is placed at the end of the file, before its position
  // is worked out from that offset.
  if (n == 0 && !sound_place(block)) set_offset(block, bytes_.size());
  const std::size_t at = entry(block, std::min(index, n));
  const std::size_t added = entries.size() / b.entry_size;
  // Comes before the shifting, so that a full table throws while the other offsets and the bytes
  // are still untouched.
  set_count(block, n + added);
  // A table that starts exactly at the insertion point moves as well. With two 20-byte entries at
  // 200 and another table at 240, appending one entry moves that table to 260. The table being
  // edited keeps its start, and offsets past the end of the file are left alone.
  for (std::size_t i = 0; i < blocks_.size(); ++i)
    if (i != block && offset(i) >= at && offset(i) <= bytes_.size())
      set_offset(i, offset(i) + entries.size());
  bytes_.insert(at, entries);
}

// Removes n entries from `index` on; the two together must not exceed the count, as the
// subtraction is unsigned.
void BlockFile::erase(std::size_t block, std::size_t index, std::size_t n) {
  const std::size_t at = entry(block, index);
  const std::size_t length = n * blocks_[block].entry_size;
  set_count(block, count(block) - n);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (i == block || offset(i) <= at || offset(i) > bytes_.size()) continue;
    // An offset behind the removed bytes moves back by their length, and one inside them, which
    // only an empty table can have, falls to their start. Erasing 40 bytes at 200 turns 260 into
    // 220 and 220 into 200.
    set_offset(i, offset(i) >= at + length ? offset(i) - length : at);
  }
  bytes_.erase(at, length);
}

// Puts the table last, so that it can then grow without shifting bytes behind it. The old entries
// stay where they were as unused bytes, and therefore no other offset changes.
void BlockFile::move_to_end(std::size_t block) {
  const std::size_t length = count(block) * blocks_[block].entry_size;
  const std::size_t at = offset(block);
  if (length == 0) {
    set_offset(block, bytes_.size());
    return;
  }
  if (at + length == bytes_.size()) return;
  const std::string copy = bytes_.substr(at, length);
  // Set before the append, while the size is still the position at which the copy will start.
  set_offset(block, bytes_.size());
  bytes_ += copy;
}

BlockFile open_creature(std::string& bytes, const std::string& what) {
  const std::string version = version_of(bytes, "CRE ", "a creature", {"V1.0", "V9.0"}, what);
  // V9.0 has 0x68 more bytes of header before the same offsets.
  const std::size_t shift = version == "V9.0" ? 0x68 : 0;
  // (A file too short to say is refused below, for its header.)
  const bool version2 =
      bytes.size() > k_cre_effect_version_field && bytes[k_cre_effect_version_field] != 0;
  // The entry size follows the version byte in the header; the wrong one would misplace every
  // effect after the first and the computed end of the table.
  const std::size_t effect_size = version2 ? k_cre_effect_v2_size : k_cre_effect_v1_size;
  const std::size_t base = 0x2a0 + shift;
  // Each row gives the name, where the offset and the count are stored, the width of the count and
  // the entry size. For V1.0 the known spells have their offset at 0x2a0 and count at 0x2a4; for
  // V9.0 these are 0x308 and 0x30c. The item slots are one fixed entry, so their count position of
  // 0 is not read by count().
  std::vector<BlockTable> blocks = {
      {"known spells", base, base + 4, CountWidth::Long, k_cre_known_spell_size},
      {"spell memorization", base + 8, base + 12, CountWidth::Long, k_cre_memorization_size},
      {"memorized spells", base + 16, base + 20, CountWidth::Long, k_cre_memorized_spell_size},
      {"item slots", base + 24, 0, CountWidth::Fixed, 2 * (k_cre_slot_count + 2), 1},
      {"items", base + 28, base + 32, CountWidth::Long, k_cre_item_size},
      {"effects", base + 36, base + 40, CountWidth::Long, effect_size},
  };
  return BlockFile(bytes, 0x2d4 + shift, std::move(blocks), what);
}

BlockFile open_store(std::string& bytes, const std::string& what) {
  // Called for its check alone; with one known version the result is not needed.
  version_of(bytes, "STOR", "a store", {"V1.0"}, what);
  std::vector<BlockTable> blocks = {
      {"items bought", 0x2c, 0x30, CountWidth::Long, 4},
      {"items for sale", 0x34, 0x38, CountWidth::Long, k_sto_item_size},
      {"drinks", 0x4c, 0x50, CountWidth::Long, 20},
      {"cures", 0x70, 0x74, CountWidth::Long, 12},
  };
  return BlockFile(bytes, 0x9c, std::move(blocks), what);
}

BlockFile open_area(std::string& bytes, const std::string& what) {
  version_of(bytes, "AREA", "an area", {"V1.0"}, what);
  // Only this table is known here, so a change in its size adjusts no other offset in the file.
  // Moved to the end first, it has nothing behind it to shift.
  std::vector<BlockTable> blocks = {
      {"map notes", 0xc4, 0xc8, CountWidth::Long, k_are_map_note_size},
  };
  return BlockFile(bytes, 0x11c, std::move(blocks), what);
}

std::string stored_resref(std::string_view bytes, std::size_t at) {
  // The field is 8 bytes wide, and a shorter name ends at its first NUL.
  return read_fixed_text(bytes, at, 8);
}

}  // namespace tazel
