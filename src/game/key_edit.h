// Changes to the bytes of a KEY file (chitin.key): resource records taken out, everything
// else kept byte for byte, for DISABLE_FROM_KEY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tazel {

// Picks a resource record by its name (as stored, cut at the first NUL) and type code.
using ResourcePick = std::function<bool(std::string_view name, std::uint16_t type)>;

struct EditedKey {
  std::string bytes;
  std::size_t removed = 0;  // records taken out
};

// The KEY without the resource records `pick` chooses. The count in the header shrinks, and
// every offset that points past the resource table (the archive table, the archives' names)
// moves back by the bytes taken out. Fails, before anything is built, on a KEY whose header
// or tables do not fit in its bytes.
EditedKey key_without_resources(std::string_view bytes, const ResourcePick& pick);

}  // namespace tazel
