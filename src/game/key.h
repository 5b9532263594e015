// The KEY index (chitin.key): the archives of a game and where every resource lies, the
// table of resource type codes, lookups by name and extension, and the archive listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/output.h"

namespace tazel {

struct BiffRef {
  std::uint32_t length = 0;  // declared size of the archive file
  std::string name;          // path relative to the game directory, as stored
  std::uint16_t locations = 0;
};

struct ResourceRef {
  std::string name;  // at most 8 bytes, as stored
  std::uint16_t type = 0;
  std::uint32_t index = 0;  // entry of its archive's file table
  std::uint32_t biff = 0;   // position of its archive in the archive table
};

class KeyIndex {
 public:
  KeyIndex() = default;
  KeyIndex(std::vector<BiffRef> biffs, std::vector<ResourceRef> resources);

  const std::vector<BiffRef>& biffs() const { return biffs_; }
  const std::vector<ResourceRef>& resources() const { return resources_; }
  // The first resource in table order with exactly this name and type, or nullptr.
  const ResourceRef* lookup(const std::string& name, std::uint16_t type) const;

 private:
  std::vector<BiffRef> biffs_;
  std::vector<ResourceRef> resources_;
  // A name of at most 8 bytes packed into 64 bits, with its type code.
  struct NameAndType {
    std::uint64_t name;
    std::uint16_t type;
    bool operator==(const NameAndType&) const = default;
  };
  struct NameAndTypeHash {
    std::size_t operator()(const NameAndType& key) const {
      return std::hash<std::uint64_t>{}(key.name * 0x9E3779B97F4A7C15ULL ^ key.type);
    }
  };
  std::unordered_map<NameAndType, std::size_t, NameAndTypeHash> first_by_name_and_type_;
};

// Parses a KEY file, timed under "unmarshal KEY", and prints its summary line.
KeyIndex load_key(const std::string& name, std::string_view bytes);

// The archive a resource names, or nullptr when its number is outside the archive table.
const BiffRef* archive_of(const KeyIndex& key, const ResourceRef& resource);

// The extension of a type code, or "0x%X" for a code not in the table.
std::string ext_of_type(std::uint16_t code);
// The type code of an extension (any case); an unknown one prints its error line and
// throws NotFound.
std::uint16_t type_of_ext(const std::string& extension);

// The resource called `name` (upper-cased) of this extension, or nullptr when there is none;
// an unknown extension prints its error line first. A miss is an answer, not an exception:
// looking in the archives for what is not there is common, and a throw costs ten hits.
const ResourceRef* find_resource(const KeyIndex& key, const std::string& name,
                                 const std::string& extension);

struct ResourceLocation {
  std::string archive;  // the archive's name with ":" turned into "/"
  std::uint32_t index;
};
// Where the resource lies, or nothing as for find_resource; fails when its archive number is
// outside the archive table.
std::optional<ResourceLocation> locate_resource(const KeyIndex& key, const std::string& name,
                                                const std::string& extension);

// NAME.EXT of every resource, in table order.
std::vector<std::string> resource_names(const KeyIndex& key);

void list_biffs(const KeyIndex& key, OutputChannel& out);
void list_resources(const KeyIndex& key, OutputChannel& out);
// The resources of the archives named in `archives`, in any letter case and with "/" or "\"
// as the separator.
void list_biff_contents(const KeyIndex& key, OutputChannel& out,
                        const std::vector<std::string>& archives);

}  // namespace tazel
