/*
 * Opens BIFF archives, loads their file table and reads single entries on demand. load_biff checks
 * the header, parses the table and returns the archive with its file handle still open; extract
 * later uses that handle and table, so it needs an archive load_biff has filled. Positions and
 * sizes from the file are compared with the file size noted at opening before anything is read
 * there. On failure both log the archive's path and pass the exception on.
 */
#include "game/biff.h"

#include <cerrno>
#include <string_view>

#include "base/binary.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/timers.h"

namespace tazel {
namespace {

// The two trailing spaces are part of the signature and are compared too.
constexpr std::string_view k_signature{"BIFFV1  ", 8};

// Byte positions within the header, used with the read functions rather than laid over the file as
// a struct.
struct BiffHeader {
  static constexpr std::size_t size = 20;
  static constexpr std::size_t file_count = 8;
  static constexpr std::size_t file_table = 16;
};

// Positions within one record of the file table. Record e starts at 16 * e, so the length of
// record 2 is at 32 + 8 = 40. The last four bytes of a record are not read.
struct FileRecord {
  static constexpr std::size_t size = 16;
  static constexpr std::size_t locator = 0;
  static constexpr std::size_t offset = 4;
  static constexpr std::size_t length = 8;
};

[[noreturn]] void short_read(std::int64_t got, std::int64_t wanted, const std::string& path) {
  throw Failure(fmt::sprintf("read %d of %d bytes from [%s]", got, wanted, path));
}

// Reads `count` bytes at `offset`, which the caller has checked lie within the file. A short
// read reports its counts from `reported_from` on.
std::string read_at(BiffArchive& archive, std::int64_t offset, std::size_t count,
                    std::int64_t reported_from) {
  std::FILE* file = archive.handle.get();
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0)
    throw SystemError(errno, archive.path);
  std::string bytes(count, '\0');
  std::size_t got = 0;
  // fread may deliver fewer bytes than asked, so the loop goes on until all have come; zero bytes
  // means the end of the file or an error.
  while (got < count) {
    std::size_t n = std::fread(bytes.data() + got, 1, count - got, file);
    if (n == 0) {
      // A table at offset 100 reported from 0 that breaks off after 30 bytes counts as 130 bytes
      // read, and the wanted count grows by the same 100.
      std::int64_t skipped = offset - reported_from;
      short_read(skipped + static_cast<std::int64_t>(got), skipped + count, archive.path);
    }
    got += n;
  }
  return bytes;
}

// No read of an archive holds more in memory than a file the program would load whole.
void refuse_above_limit(const BiffArchive& archive, const std::string& what, std::int64_t size) {
  if (size > k_max_file_size)
    throw Failure(fmt::sprintf("BIFF [%s] %s has size %d: TOO BIG FOR TAZEL (max %d)", archive.path,
                               what, size, k_max_file_size));
}

// Reads `count` bytes at `offset`, or fails as a read running into the end of the file would.
// Bytes within the file that are above the size limit are refused, not read.
std::string read_checked(BiffArchive& archive, std::int64_t offset, std::int64_t count,
                         const std::string& what) {
  if (!fits(offset, count, static_cast<std::size_t>(archive.file_size))) {
    // The bytes left between the offset and the end, or 0 when the offset is past the end. For 200
    // bytes at 900 in a file of 1000 the message says "read 100 of 200 bytes".
    std::int64_t available =
        std::max<std::int64_t>(0, archive.file_size - std::max<std::int64_t>(offset, 0));
    short_read(std::min(available, std::max<std::int64_t>(count, 0)), count, archive.path);
  }
  // Comes after the range check, so a size that runs past the end is reported as a short read even
  // when it is also above the limit.
  refuse_above_limit(archive, what, count);
  return read_at(archive, offset, static_cast<std::size_t>(count), offset);
}

// The caller must make sure that `count` is not negative and that `table` holds 16 bytes for each
// record.
std::vector<BiffEntry> parse_file_table(std::string_view table, std::int32_t count) {
  std::vector<BiffEntry> entries;
  entries.reserve(count);
  for (std::int32_t e = 0; e < count; ++e) {
    std::size_t at = static_cast<std::size_t>(e) * FileRecord::size;
    entries.push_back({read_uint32(table, at + FileRecord::locator),
                       read_uint32(table, at + FileRecord::offset),
                       read_uint32(table, at + FileRecord::length)});
  }
  return entries;
}

// Expects the path to be set and fills in the file size, the handle and the entries. A throw can
// leave the archive half filled, so the caller must drop it.
void open_archive(BiffArchive& archive) {
  std::string resolved = resolve_path(archive.path);
  archive.file_size = file_size(archive.path);
  archive.handle.reset(std::fopen(resolved.c_str(), "rb"));
  if (!archive.handle) throw SystemError(errno, archive.path);
  std::string header(BiffHeader::size, '\0');
  std::size_t got = std::fread(header.data(), 1, header.size(), archive.handle.get());
  header.resize(got);
  // Fewer than 8 bytes count as a wrong signature; a right signature followed by less than the
  // full 20 bytes is a short read instead.
  if (got < k_signature.size() || std::string_view(header).substr(0, 8) != k_signature)
    throw Failure("not a valid BIFF file (wrong sig)");
  if (got < BiffHeader::size) short_read(got, BiffHeader::size, archive.path);
  std::int32_t count = read_int32(header, BiffHeader::file_count);
  std::int32_t table_offset = read_int32(header, BiffHeader::file_table);
  if (count < 0) throw Failure(fmt::sprintf("BIFF [%s] has %d file entries", archive.path, count));
  // The table is read as the first table_offset + 16 F bytes of the file would be.
  std::int64_t table_end = std::int64_t{table_offset} + std::int64_t{count} * FileRecord::size;
  // With a table offset of 20 and 3 records the table ends at 20 + 48 = 68, so a file of 60 bytes
  // fails with "read 60 of 68 bytes". The sum is made in 64 bits, so a huge count cannot wrap
  // round and pass.
  if (table_offset < 0 || table_end > archive.file_size)
    short_read(archive.file_size, table_end, archive.path);
  // Checked before read_at, which allocates the whole table at once.
  refuse_above_limit(archive, "file table", table_end - table_offset);
  std::string table = read_at(archive, table_offset, table_end - table_offset, 0);
  archive.entries = timed("unmarshal BIFF", [&] { return parse_file_table(table, count); });
}

}  // namespace

BiffArchive load_biff(const std::string& path) {
  BiffArchive archive;
  archive.path = path;
  try {
    open_archive(archive);
  } catch (...) {
    // Catches everything just to name the archive, then rethrows the same exception; the
    // half-filled archive and its handle go as the function is left.
    log_and_print("ERROR: BIFF [%s] cannot be loaded\n", path);
    throw;
  }
  log_or_print("[%s] %d bytes, %d file entries\n", path, archive.file_size, archive.entries.size());
  return archive;
}

// Entries are numbered from 0 in file table order. The archive is not const because reading moves
// the position of its shared handle, and the bytes are returned just as they are stored.
std::string extract(BiffArchive& archive, std::int64_t entry) {
  try {
    if (entry < 0 || entry >= static_cast<std::int64_t>(archive.entries.size()))
      throw Failure(fmt::sprintf("BIFF [%s] has no file entry %d", archive.path, entry));
    const BiffEntry& e = archive.entries[entry];
    return read_checked(archive, e.offset, e.size, fmt::sprintf("file entry %d", entry));
  } catch (...) {
    log_and_print("ERROR: BIFF [%s]: unable to extract file %d\n", archive.path, entry);
    throw;
  }
}

}  // namespace tazel
