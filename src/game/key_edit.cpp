/*
 * Takes resource records out of a KEY image by building a new one beside the input, which is only
 * read. One pass over the resource table copies or drops each record, then the bytes before the
 * table, the kept records and the bytes after it are joined. The stored count and offsets are
 * corrected last, in the new bytes. Both tables are checked against the file size first, because
 * the record reads that follow rely on it.
 */
#include "game/key_edit.h"

#include <fmt/printf.h>

#include "base/binary.h"
#include "base/error.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature{"KEY V1  ", 8};
constexpr std::size_t k_header_size = 24;
constexpr std::size_t k_biff_count = 8;
constexpr std::size_t k_resource_count = 12;
constexpr std::size_t k_biff_table = 16;
constexpr std::size_t k_resource_table = 20;
constexpr std::size_t k_biff_record = 12;
constexpr std::size_t k_biff_name_offset = 4;
constexpr std::size_t k_resource_record = 14;
constexpr std::size_t k_resource_type = 8;

struct Table {
  std::size_t offset = 0;
  std::size_t count = 0;
};

Table checked_table(std::string_view bytes, std::size_t count_at, std::size_t offset_at,
                    std::size_t record, const char* what) {
  // Count and offset are read as signed, so 0xFFFFFFFF is a count of -1 and is refused. The table
  // size is worked out in 64 bits, where 0x7FFFFFFF records of 14 bytes cannot wrap to a small
  // number.
  const std::int32_t count = read_int32(bytes, count_at);
  const std::int32_t offset = read_int32(bytes, offset_at);
  if (count < 0 ||
      !fits(offset, std::int64_t{count} * static_cast<std::int64_t>(record), bytes.size()))
    throw Failure(fmt::sprintf("KEY %s table of %d entries at %d does not fit in %d bytes", what,
                               count, offset, bytes.size()));
  return {static_cast<std::size_t>(offset), static_cast<std::size_t>(count)};
}

// An offset stored at `at` that points past the removed bytes moves back by `removed`.
void move_back(std::string& bytes, std::size_t at, std::size_t end_of_table, std::size_t removed) {
  const std::uint32_t offset = read_uint32(bytes, at);
  // An offset equal to the end of the table moves too, since it names the first byte after it.
  // With three records at 24 the table ends at 66, and taking one out turns an offset of 66 into
  // 52.
  if (offset >= end_of_table) store_uint32(bytes.data() + at, offset - removed);
}

}  // namespace

EditedKey key_without_resources(std::string_view bytes, const ResourcePick& pick) {
  if (bytes.size() < k_header_size || bytes.substr(0, 8) != k_signature)
    throw Failure("not a valid KEY file (wrong sig)");
  const Table biffs = checked_table(bytes, k_biff_count, k_biff_table, k_biff_record, "archive");
  const Table resources =
      checked_table(bytes, k_resource_count, k_resource_table, k_resource_record, "resource");
  std::string kept;
  kept.reserve(resources.count * k_resource_record);
  EditedKey edited;
  for (std::size_t r = 0; r < resources.count; ++r) {
    const std::string_view record =
        bytes.substr(resources.offset + r * k_resource_record, k_resource_record);
    const std::string name = read_fixed_text(record, 0, 8);
    if (pick(name, read_uint16(record, k_resource_type)))
      ++edited.removed;
    else
      kept.append(record);
  }
  const std::size_t end_of_table = resources.offset + resources.count * k_resource_record;
  const std::size_t removed_bytes = edited.removed * k_resource_record;
  edited.bytes.reserve(bytes.size() - removed_bytes);
  edited.bytes.append(bytes.substr(0, resources.offset));
  edited.bytes.append(kept);
  edited.bytes.append(bytes.substr(end_of_table));
  // With nothing taken out the joined bytes equal the input, so count and offsets already hold.
  if (removed_bytes == 0) return edited;
  // The resource table's own offset needs no change, because the bytes before it are copied as
  // they were.
  store_uint32(edited.bytes.data() + k_resource_count,
               static_cast<std::uint32_t>(resources.count - edited.removed));
  // The archive table and names that lay after the resource table are found where they
  // now lie; those before it did not move.
  move_back(edited.bytes, k_biff_table, end_of_table, removed_bytes);
  // Read again from the new bytes: when the archive table lay after the resources, biffs.offset is
  // its old place, and the name offsets would be patched in the wrong records.
  std::size_t biff_table = read_uint32(edited.bytes, k_biff_table);
  for (std::size_t b = 0; b < biffs.count; ++b)
    move_back(edited.bytes, biff_table + b * k_biff_record + k_biff_name_offset, end_of_table,
              removed_bytes);
  return edited;
}

}  // namespace tazel
