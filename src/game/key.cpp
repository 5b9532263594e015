/*
 * Parses the bytes of a KEY file into an index of archives and resources, answers lookups in it
 * and prints listings of it. `load_key` checks the signature and header, then reads both tables,
 * each checked against the file size before its records are read. `KeyIndex` hashes each resource
 * by packed name and type code. A lookup by name turns the extension into a code, finds the
 * resource, and follows its archive number to the archive. Extension and code translation share
 * one table built on first use.
 */
#include "game/key.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/timers.h"

namespace tazel {
namespace {

constexpr std::string_view k_signature{"KEY V1  ", 8};

// Byte positions from the start of the file; `size` is the least a file must hold before the
// fields are read.
struct KeyHeader {
  static constexpr std::size_t size = 24;
  static constexpr std::size_t biff_count = 8;
  static constexpr std::size_t resource_count = 12;
  static constexpr std::size_t biff_table = 16;
  static constexpr std::size_t resource_table = 20;
};

struct BiffRecord {
  static constexpr std::size_t size = 12;
  static constexpr std::size_t length = 0;
  static constexpr std::size_t name_offset = 4;
  static constexpr std::size_t name_size = 8;
  static constexpr std::size_t locations = 10;
};

// The fields are read one by one at these positions because the 14-byte record is packed: a C++
// struct with a 32-bit member at byte 10 would normally be padded.
struct ResourceRecord {
  static constexpr std::size_t size = 14;
  static constexpr std::size_t name = 0;
  static constexpr std::size_t name_size = 8;
  static constexpr std::size_t type = 8;
  static constexpr std::size_t locator = 10;
};

struct TypeRow {
  const char* ext;
  std::uint16_t code;
};

// Extensions must be in upper case, since `known_type` upper-cases what it looks up. Both maps are
// filled with `emplace`, so if a code or extension were repeated, the earlier row would win.
constexpr TypeRow k_types[] = {
    {"BMP", 1},    {"MVE", 2},    {"WAV", 4},    {"WFX", 5},    {"PLT", 6},    {"BAM", 1000},
    {"WED", 1001}, {"CHU", 1002}, {"TIS", 1003}, {"MOS", 1004}, {"ITM", 1005}, {"SPL", 1006},
    {"BCS", 1007}, {"IDS", 1008}, {"CRE", 1009}, {"ARE", 1010}, {"DLG", 1011}, {"2DA", 1012},
    {"GAM", 1013}, {"STO", 1014}, {"WMP", 1015}, {"EFF", 1016}, {"BS", 1017},  {"CHR", 1018},
    {"VVC", 1019}, {"VEF", 1020}, {"PRO", 1021}, {"BIO", 1022}, {"BAH", 1100}, {"INI", 2050},
    {"SRC", 2051},
    // The Enhanced Editions' types.
    {"WBM", 0x3FF}, {"FNT", 0x400}, {"GUI", 0x402}, {"SQL", 0x403}, {"PVRZ", 0x404},
    {"GLSL", 0x405}, {"TOT", 0x406}, {"TOH", 0x407}, {"MENU", 0x408}, {"LUA", 0x409},
    {"TTF", 0x40A}, {"PNG", 0x40B}, {"MAZE", 0x804},
};

struct TypeTable {
  std::unordered_map<std::string, std::uint16_t> code_of_ext;
  std::unordered_map<std::uint16_t, std::string> ext_of_code;
  TypeTable() {
    for (const TypeRow& row : k_types) {
      code_of_ext.emplace(row.ext, row.code);
      ext_of_code.emplace(row.code, row.ext);
    }
  }
};

// Built on the first call and shared from then on; nothing changes it afterwards, so references
// into it stay valid.
const TypeTable& type_table() {
  static const TypeTable table;
  return table;
}

// A stored name has no NUL and at most 8 bytes, so packing it loses nothing.
std::uint64_t packed_name(const std::string& name) {
  std::uint64_t packed = 0;
  // Shorter names leave the remaining bytes zero. The number depends on the machine's byte order,
  // which is harmless while it is only compared within one run and not stored.
  std::memcpy(&packed, name.data(), std::min<std::size_t>(name.size(), sizeof packed));
  return packed;
}

// Must run before the callers reserve memory, so that a bogus count fails here instead of asking
// for a huge allocation. The product is taken in 64 bits: the largest count, 2147483647, times 14
// is about 30 billion, which would overflow 32.
void check_table(const char* what, std::int32_t count, std::int32_t offset, std::size_t record,
                 std::size_t size) {
  if (count < 0) throw Failure(fmt::sprintf("KEY %s count %d is negative", what, count));
  if (!fits(offset, std::int64_t{count} * static_cast<std::int64_t>(record), size))
    throw Failure(fmt::sprintf("KEY %s table of %d entries at %d does not fit in %d bytes", what,
                               count, offset, size));
}

std::vector<BiffRef> read_biffs(std::string_view bytes, std::int32_t count, std::int32_t offset) {
  check_table("archive", count, offset, BiffRecord::size, bytes.size());
  std::vector<BiffRef> biffs;
  biffs.reserve(count);
  for (std::int32_t b = 0; b < count; ++b) {
    // The index is widened before multiplying. With a table at 24, record 2 starts at 24 + 2 * 12
    // = 48.
    std::size_t at = offset + static_cast<std::size_t>(b) * BiffRecord::size;
    BiffRef biff;
    biff.length = read_uint32(bytes, at + BiffRecord::length);
    std::int32_t name_offset = read_int32(bytes, at + BiffRecord::name_offset);
    std::uint16_t name_size = read_uint16(bytes, at + BiffRecord::name_size);
    // The name lies outside the record, at an offset from the start of the file, so the table
    // check does not cover it.
    if (!fits(name_offset, name_size, bytes.size()))
      throw Failure(fmt::sprintf("KEY archive name %d at %d does not fit in %d bytes", b,
                                 name_offset, bytes.size()));
    biff.name = read_fixed_text(bytes, name_offset, name_size);
    biff.locations = read_uint16(bytes, at + BiffRecord::locations);
    biffs.push_back(std::move(biff));
  }
  return biffs;
}

// Names are stored inside the records, so the one table check covers every read below. The archive
// number is not compared with the archive count here; `archive_of` does that on use.
std::vector<ResourceRef> read_resources(std::string_view bytes, std::int32_t count,
                                        std::int32_t offset) {
  check_table("resource", count, offset, ResourceRecord::size, bytes.size());
  std::vector<ResourceRef> resources;
  resources.reserve(count);
  for (std::int32_t r = 0; r < count; ++r) {
    std::size_t at = offset + static_cast<std::size_t>(r) * ResourceRecord::size;
    ResourceRef resource;
    resource.name = read_fixed_text(bytes, at + ResourceRecord::name, ResourceRecord::name_size);
    resource.type = read_uint16(bytes, at + ResourceRecord::type);
    std::uint32_t locator = read_uint32(bytes, at + ResourceRecord::locator);
    // The low 14 bits are the index inside the archive and the top 12 the archive number; bits 14
    // to 19 are dropped. A locator of 0x00300005 gives index 5 in archive 3.
    resource.index = locator & 0x3FFF;
    resource.biff = locator >> 20;
    resources.push_back(std::move(resource));
  }
  return resources;
}

}  // namespace

// Maps to positions in `resources_`, not pointers, so the map stays right when the vector's
// storage moves. `emplace` keeps the existing entry, so of several resources with the same name
// and type the first in the file is found.
KeyIndex::KeyIndex(std::vector<BiffRef> biffs, std::vector<ResourceRef> resources)
    : biffs_(std::move(biffs)), resources_(std::move(resources)) {
  first_by_name_and_type_.reserve(resources_.size());
  for (std::size_t i = 0; i < resources_.size(); ++i)
    first_by_name_and_type_.emplace(
        NameAndType{packed_name(resources_[i].name), resources_[i].type}, i);
}

// Names that packing would alter are refused first: cut to 8 bytes, `LONGNAME9` would match
// `LONGNAME`, and a trailing NUL would vanish. The comparison is exact, so callers settle the
// letter case. The pointer returned refers into this index and must not outlive it.
const ResourceRef* KeyIndex::lookup(const std::string& name, std::uint16_t type) const {
  if (name.size() > ResourceRecord::name_size || name.find('\0') != std::string::npos)
    return nullptr;
  auto found = first_by_name_and_type_.find(NameAndType{packed_name(name), type});
  return found == first_by_name_and_type_.end() ? nullptr : &resources_[found->second];
}

// `name` only labels the log line; the content comes from `bytes`. The signature is checked before
// the header length, so a short file of another kind is reported as a wrong signature.
KeyIndex load_key(const std::string& name, std::string_view bytes) {
  return timed("unmarshal KEY", [&] {
    if (bytes.size() < k_signature.size() || bytes.substr(0, 8) != k_signature)
      throw Failure("not a valid KEY file (wrong sig)");
    if (bytes.size() < KeyHeader::size)
      throw Failure(fmt::sprintf("KEY header ends after %d bytes", bytes.size()));
    std::int32_t biff_count = read_int32(bytes, KeyHeader::biff_count);
    std::int32_t resource_count = read_int32(bytes, KeyHeader::resource_count);
    // C++ does not fix the order in which these two arguments are evaluated, so when both tables
    // are bad either failure may be the one reported.
    KeyIndex key(read_biffs(bytes, biff_count, read_int32(bytes, KeyHeader::biff_table)),
                 read_resources(bytes, resource_count, read_int32(bytes, KeyHeader::resource_table)));
    log_or_print("[%s] %d BIFFs, %d resources\n", name, biff_count, resource_count);
    return key;
  });
}

// Null when the archive number is past the end of the table; callers have to test for it before
// using the result.
const BiffRef* archive_of(const KeyIndex& key, const ResourceRef& resource) {
  return resource.biff < key.biffs().size() ? &key.biffs()[resource.biff] : nullptr;
}

// An unknown code comes back as hexadecimal text, 2000 as `0x7D0`, so listings still show the
// resource. `type_of_ext` does not accept that text back.
std::string ext_of_type(std::uint16_t code) {
  const auto& table = type_table().ext_of_code;
  auto found = table.find(code);
  return found == table.end() ? fmt::sprintf("0x%X", code) : found->second;
}

namespace {

// The type code of an extension; an unknown one prints its error line.
std::optional<std::uint16_t> known_type(const std::string& extension) {
  std::string upper = to_upper(extension);
  const auto& table = type_table().code_of_ext;
  auto found = table.find(upper);
  if (found != table.end()) return found->second;
  log_and_print("ERROR: unknown resource extension [%s]\n", upper);
  return std::nullopt;
}

}  // namespace

// Unlike `find_resource`, which returns null, this throws for an unknown extension; the error line
// is already printed by then.
std::uint16_t type_of_ext(const std::string& extension) {
  std::optional<std::uint16_t> type = known_type(extension);
  if (!type) throw NotFound();
  return *type;
}

const ResourceRef* find_resource(const KeyIndex& key, const std::string& name,
                                 const std::string& extension) {
  std::optional<std::uint16_t> type = known_type(extension);
  return type ? key.lookup(to_upper(name), *type) : nullptr;
}

// Has three outcomes: empty when the extension or resource is unknown, a `Failure` when the
// resource names an archive the KEY does not have, and otherwise the archive's path and the index
// in it.
std::optional<ResourceLocation> locate_resource(const KeyIndex& key, const std::string& name,
                                                const std::string& extension) {
  const ResourceRef* resource = find_resource(key, name, extension);
  if (resource == nullptr) return std::nullopt;
  const BiffRef* archive = archive_of(key, *resource);
  if (archive == nullptr)
    throw Failure(fmt::sprintf("resource %s.%s names archive %d of %d", name, extension,
                               resource->biff, key.biffs().size()));
  // A stored name such as `data:x.bif` becomes the path `data/x.bif`.
  return ResourceLocation{replace_all(archive->name, ':', '/'), resource->index};
}

// Keeps the order of the KEY and its duplicates, so entry i belongs to resource i.
std::vector<std::string> resource_names(const KeyIndex& key) {
  std::vector<std::string> names;
  names.reserve(key.resources().size());
  for (const ResourceRef& resource : key.resources())
    names.push_back(resource.name + "." + ext_of_type(resource.type));
  return names;
}

void list_biffs(const KeyIndex& key, OutputChannel& out) {
  for (const BiffRef& biff : key.biffs())
    out.write(fmt::sprintf("[%s]\t%9d bytes, %3d locations\n", biff.name, biff.length,
                           biff.locations));
}

void list_resources(const KeyIndex& key, OutputChannel& out) {
  for (const ResourceRef& resource : key.resources())
    out.write(fmt::sprintf("%s.%s\n", resource.name, ext_of_type(resource.type)));
}

namespace {

// An archive name as --biff compares it: letter case and the two separators do not count.
std::string archive_name_key(const std::string& name) {
  return replace_all(to_upper(name), '/', '\\');
}

}  // namespace

// A requested name that matches no archive adds no output and raises no error.
void list_biff_contents(const KeyIndex& key, OutputChannel& out,
                        const std::vector<std::string>& archives) {
  std::unordered_set<std::string> wanted;
  for (const std::string& name : archives) wanted.insert(archive_name_key(name));
  std::vector<bool> listed;
  // One flag per archive, in KEY order, so that `resource.biff` can index it and names are
  // normalised once per archive, not once per resource.
  for (const BiffRef& biff : key.biffs()) listed.push_back(wanted.count(archive_name_key(biff.name)));
  for (const ResourceRef& resource : key.resources()) {
    const BiffRef* archive = archive_of(key, resource);
    // The null test has to come first: it also proves that `resource.biff` is within `listed`.
    if (archive == nullptr || !listed[resource.biff]) continue;
    out.write(fmt::sprintf("[%s] contains %8s.%3s at index %d\n", archive->name, resource.name,
                           ext_of_type(resource.type), resource.index));
  }
}

}  // namespace tazel
