/*
 * Places items by linear probing: the hash masked by the table size minus one picks the first
 * slot, and occupied slots push the item onward, wrapping round.
 */
#include "base/hash_slots.h"

namespace tazel {

void HashSlots::insert(std::uint64_t hash, std::int32_t position) {
  // Empty slots must remain, because they end the probing loops. With 16 slots, the ninth insert
  // grows the table to 32.
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  while (slots_[at].position >= 0) at = (at + 1) & mask;
  slots_[at] = Slot{hash, position};
  ++used_;
}

void HashSlots::clear() {
  slots_.clear();
  used_ = 0;
}

void HashSlots::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position < 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].position >= 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace tazel
