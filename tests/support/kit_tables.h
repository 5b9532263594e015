// The 2DA tables of a small game that a kit can be added to (KITLIST, WEAPPROF and the
// other tables ADD_KIT extends, one class table, SONGLIST), as archived resources for test
// games and the sample game.
#pragma once

#include <vector>

#include "support/game_builder.h"

namespace tazel::testing {

inline constexpr std::uint16_t k_2da_type = 1012;

// Every table a kit needs, with rows numbered up to 2 in KITLIST.2DA and the class table
// K_F_H.2DA, six lines in WEAPPROF.2DA and five in 25STWEAP.2DA; all in archive `biff`.
std::vector<TestResource> kit_tables(std::size_t biff = 0);

}  // namespace tazel::testing
