// An open-addressing index of items kept elsewhere (usually in a vector): each slot holds an
// item's hash and its position, so that a lookup probes one flat array and compares only the
// items whose hash matches, where a node-based map would chase a pointer per lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tazel {

class HashSlots {
 public:
  // The position stored under `hash` that `same` accepts, or -1.
  template <typename Same>
  std::int32_t find(std::uint64_t hash, Same&& same) const {
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at].position >= 0; at = (at + 1) & mask) {
      if (slots_[at].hash == hash && same(slots_[at].position)) return slots_[at].position;
    }
    return -1;
  }

  // Stores `position` (not negative) under `hash`; the caller stores each item once.
  void insert(std::uint64_t hash, std::int32_t position);

  void clear();

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::int32_t position = -1;  // -1 marks an empty slot
  };
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t used_ = 0;
};

}  // namespace tazel
