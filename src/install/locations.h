// Where patches write: the symbolic names of string-reference fields in the headers of
// game resources, and the reading of the location and value texts of a patch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tazel {

struct SymbolicLocation {
  std::string_view name;
  std::int32_t offset;
};

// The fixed table, in the byte order of the names; several names share an offset.
std::span<const SymbolicLocation> symbolic_locations();

// The offset stored for `name` (exact, case-sensitive), or nothing.
std::optional<std::int32_t> symbolic_location(std::string_view name);

// The value of a text in TP2 integer notation, modulo 2^32. Fails with "[text] is not an
// integer" for any other text.
std::int32_t integer_value(std::string_view text);

// The byte offset a location text names: a symbolic location, else a TP2 integer. Anything
// else prints "ERROR: unknown symbolic patch location [text]" and every known location,
// then fails as integer_value does.
std::int32_t resolve_location(std::string_view text);

}  // namespace tazel
