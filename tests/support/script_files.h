// The IDS files and AI scripts of the small test and sample games: lines of Baldur's Gate
// II's TRIGGER.IDS and ACTION.IDS, its object and specifier tables and a few value tables,
// and three scripts (the game's, an area's and a creature's) with their .BAF sources and
// their compiled bytes written out literally, independently of the compiler under test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/game_builder.h"

namespace tazel::testing {

inline constexpr std::uint16_t k_bcs_type = 1007;
inline constexpr std::uint16_t k_ids_type = 1008;

// A resource name (upper case, no extension) with its text or bytes.
using NamedText = std::pair<std::string, std::string>;

// NAME and the text of NAME.IDS.
const std::vector<NamedText>& sample_ids_files();
// NAME and the text of the script's source, as the decompiler writes it.
const std::vector<NamedText>& sample_script_sources();
// NAME and the bytes of NAME.BCS, in the order of the sources.
const std::vector<NamedText>& sample_scripts();

// Every IDS file and script as resources of archive `biff`.
std::vector<TestResource> script_resources(std::size_t biff = 0);

// A compiled script named `name` (the game script's blocks), in archive `biff`.
TestResource compiled_script(const std::string& name, std::size_t biff = 0);

}  // namespace tazel::testing
