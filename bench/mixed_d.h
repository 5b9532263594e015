// A generator of large .D files written the way published mods write them today: long
// chains with entry conditions, speakers and line actions, short transitions, EXTEND_BOTTOM,
// INTERJECT_COPY_TRANS and its later forms with BRANCH and IF_FILE_EXISTS, the actions on
// chosen transitions, COPY_TRANS_LATE, five-tilde texts. Each file creates every dialogue it
// changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tazel::bench {

struct MixedD {
  std::string text;
  std::vector<std::string> dialogues;  // the names of the dialogues it creates
};

// At most this many units; each unit is one NPC of three dialogues, about 4 KB of text.
inline constexpr int k_max_mixed_units = 99999;

// A file of `units` units (1 to k_max_mixed_units).
MixedD mixed_d_units(int units);

// A file of at least `bytes` bytes (within the unit limit).
MixedD mixed_d_of_size(std::size_t bytes);

}  // namespace tazel::bench
