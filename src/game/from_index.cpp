#include "game/from_index.h"

#include <deque>
#include <unordered_map>

namespace tazel {
namespace {

// One noted transition, with the one noted before it into the same state.
struct Source {
  std::int32_t dialogue;  // interned name
  std::int32_t state;
  std::int32_t transition;
  std::int32_t earlier;  // index in `sources`, or -1
};

// The most recent source into each (dialogue, state), in open addressing; grown to stay at
// most half full.
class Heads {
 public:
  std::int32_t find(std::uint64_t key) const {
    if (slots_.empty()) return -1;
    for (std::size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at].head < 0 || slots_[at].key == key) return slots_[at].head;
    }
  }
  // The head of `key` becomes `head`; returns the head it had, or -1.
  std::int32_t replace(std::uint64_t key, std::int32_t head) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (std::size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.head >= 0 && slot.key != key) continue;
      const std::int32_t old = slot.head;
      if (old < 0) ++used_;
      slot = {key, head};
      return old;
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::int32_t head = -1;  // -1 marks an empty slot
  };
  std::size_t slot_of(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    used_ = 0;
    for (const Slot& slot : old)
      if (slot.head >= 0) replace(slot.key, slot.head);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

struct FromIndex {
  bool enabled = true;
  // Dialogue names by number; a deque, so the views `numbers` keys with stay valid.
  std::deque<std::string> names;
  std::unordered_map<std::string_view, std::int32_t> numbers;
  std::vector<Source> sources;  // in the order noted
  Heads heads;

  std::int32_t number_of(const std::string& name) {
    auto found = numbers.find(name);
    if (found != numbers.end()) return found->second;
    const auto number = static_cast<std::int32_t>(names.size());
    names.push_back(name);
    numbers.emplace(names.back(), number);
    return number;
  }
};

FromIndex& from_index() {
  static FromIndex index;
  return index;
}

std::uint64_t key_of(std::int32_t dialogue, std::int32_t state) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dialogue)) << 32) |
         static_cast<std::uint32_t>(state);
}

}  // namespace

void set_from_index_enabled(bool enabled) {
  from_index().enabled = enabled;
}

void note_transitions(const Dialogue& dialogue) {
  FromIndex& index = from_index();
  if (!index.enabled) return;
  const std::int32_t source = index.number_of(dialogue.name);
  // Most transitions lead into the dialogue itself or into the one the previous led to.
  const std::string* last_name = &dialogue.name;
  std::int32_t last_number = source;
  for (std::size_t s = 0; s < dialogue.states.size(); ++s) {
    const auto& transitions = dialogue.states[s]->transitions;
    for (std::size_t t = 0; t < transitions.size(); ++t) {
      const auto* target = std::get_if<Absolute>(&transitions[t]->next);
      if (target == nullptr) continue;
      if (target->dialogue != *last_name) {
        last_name = &target->dialogue;
        last_number = index.number_of(target->dialogue);
      }
      const auto added = static_cast<std::int32_t>(index.sources.size());
      const std::int32_t earlier = index.heads.replace(key_of(last_number, target->state), added);
      index.sources.push_back(
          Source{source, static_cast<std::int32_t>(s), static_cast<std::int32_t>(t), earlier});
    }
  }
}

std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state) {
  const FromIndex& index = from_index();
  std::vector<FromEntry> found;
  auto number = index.numbers.find(dialogue);
  if (number == index.numbers.end()) return found;
  for (std::int32_t at = index.heads.find(key_of(number->second, state)); at >= 0;
       at = index.sources[at].earlier) {
    const Source& source = index.sources[at];
    found.push_back(FromEntry{index.names[source.dialogue], source.state, source.transition});
  }
  return found;
}

void reset_from_index() {
  from_index() = FromIndex{};
}

}  // namespace tazel
