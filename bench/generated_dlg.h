// Generated .DLG files for the DLG -> D timings: many dialogues of the size mods ship, whose
// transitions lead into their own states and into the states of the other dialogues.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tazel::bench {

// `count` dialogues named BD0001, BD0002, ... of about `bytes_each` bytes each, as (name,
// file bytes), from a fixed seed. Every state is said by a strref below `strings` and has a
// trigger; its transitions are a reply leading to a later state, a reply with a journal
// entry and an action leading into another dialogue, and an exit, some with triggers.
std::vector<std::pair<std::string, std::string>> generated_dialogues(int count,
                                                                     std::size_t bytes_each,
                                                                     int strings);

}  // namespace tazel::bench
