#include "game/from_index.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>

#include "game/dialogue.h"

namespace tazel {
namespace {

// One noted transition, with the one noted before it into the same state.
struct Source {
  std::int32_t dialogue;  // interned name
  std::int32_t state;
  std::int32_t transition;
  std::int32_t earlier;  // index in `sources`, or -1
};

// The most recent source into each (dialogue, state). State numbers are mostly small and
// dense, so those below a bound are kept by position in an array per dialogue, where the
// sources into neighbouring states are neighbours too; the others in a map.
class Heads {
 public:
  std::int32_t find(std::int32_t dialogue, std::int32_t state) const {
    if (static_cast<std::size_t>(dialogue) < dense_.size()) {
      const std::vector<std::int32_t>& heads = dense_[dialogue];
      if (state >= 0 && static_cast<std::size_t>(state) < heads.size() && heads[state] >= 0)
        return heads[state];
    }
    if (sparse_.empty()) return -1;
    auto found = sparse_.find(key_of(dialogue, state));
    return found == sparse_.end() ? -1 : found->second;
  }

  // The head of (dialogue, state) becomes `head`; returns the head it had, or -1. States
  // from 0 to below `bound` may be kept by position.
  std::int32_t replace(std::int32_t dialogue, std::int32_t state, std::int32_t head,
                       std::size_t bound) {
    const std::uint64_t key = key_of(dialogue, state);
    if (!sparse_.empty()) {
      if (auto found = sparse_.find(key); found != sparse_.end())
        return std::exchange(found->second, head);
    }
    if (state < 0 || static_cast<std::size_t>(state) >= bound) {
      auto [found, added] = sparse_.try_emplace(key, head);
      return added ? -1 : std::exchange(found->second, head);
    }
    if (static_cast<std::size_t>(dialogue) >= dense_.size()) dense_.resize(dialogue + 1);
    std::vector<std::int32_t>& heads = dense_[dialogue];
    if (static_cast<std::size_t>(state) >= heads.size())
      heads.resize(std::max<std::size_t>(state + 1, 2 * heads.size()), -1);
    return std::exchange(heads[state], head);
  }

 private:
  static std::uint64_t key_of(std::int32_t dialogue, std::int32_t state) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dialogue)) << 32) |
           static_cast<std::uint32_t>(state);
  }

  std::vector<std::vector<std::int32_t>> dense_;  // by dialogue, then by state; -1 for none
  std::unordered_map<std::uint64_t, std::int32_t> sparse_;
};

}  // namespace

struct FromIndex::Data {
  // Dialogue names by number; a deque, so the views `numbers` keys with stay valid.
  std::deque<std::string> names;
  std::unordered_map<std::string_view, std::int32_t> numbers;
  std::vector<Source> sources;  // in the order noted
  Heads heads;

  // Target states below this are kept by position: a bound that grows with the index, so
  // that a few sources into huge state numbers take no room for the numbers below them.
  std::size_t dense_bound() const { return 1024 + 4 * sources.size(); }

  std::int32_t number_of(std::string_view name) {
    auto found = numbers.find(name);
    if (found != numbers.end()) return found->second;
    const auto number = static_cast<std::int32_t>(names.size());
    names.emplace_back(name);
    numbers.emplace(names.back(), number);
    return number;
  }
};

FromIndex::FromIndex(FromNotes notes)
    : data_(notes == FromNotes::Kept ? std::make_unique<Data>() : nullptr) {}
FromIndex::~FromIndex() = default;
FromIndex::FromIndex(FromIndex&&) noexcept = default;
FromIndex& FromIndex::operator=(FromIndex&&) noexcept = default;

bool FromIndex::keeps_notes() const {
  return data_ != nullptr;
}

TransitionNotes::TransitionNotes(FromIndex& index, const std::string& dialogue)
    : index_(index.data_.get()) {
  if (index_ == nullptr) return;
  source_ = index_->number_of(dialogue);
  recent_[0] = {dialogue, source_};
}

void TransitionNotes::reserve(std::size_t count) {
  if (index_ == nullptr) return;
  std::vector<Source>& sources = index_->sources;
  // Growing by at least half keeps a run that loads many dialogues from copying the whole
  // index for each one.
  const std::size_t needed = sources.size() + count;
  if (needed > sources.capacity())
    sources.reserve(std::max(needed, sources.capacity() + sources.capacity() / 2));
}

void TransitionNotes::add(std::int32_t state, std::int32_t transition,
                          std::string_view target_dialogue, std::int32_t target_state) {
  if (index_ == nullptr) return;
  FromIndex::Data& index = *index_;
  std::size_t found = 0;
  while (found < std::size(recent_) &&
         (recent_[found].number < 0 || recent_[found].name != target_dialogue))
    ++found;
  if (found == std::size(recent_)) {
    found = std::size(recent_) - 1;
    recent_[found] = {std::string(target_dialogue), index.number_of(target_dialogue)};
  }
  std::rotate(recent_, recent_ + found, recent_ + found + 1);
  const auto added = static_cast<std::int32_t>(index.sources.size());
  const std::int32_t earlier =
      index.heads.replace(recent_[0].number, target_state, added, index.dense_bound());
  index.sources.push_back(Source{source_, state, transition, earlier});
}

void FromIndex::note_transitions(const Dialogue& dialogue) {
  TransitionNotes notes(*this, dialogue.name);
  for (std::size_t s = 0; s < dialogue.states.size(); ++s) {
    const auto& transitions = dialogue.states[s]->transitions;
    for (std::size_t t = 0; t < transitions.size(); ++t) {
      if (const auto* target = std::get_if<Absolute>(&transitions[t]->next))
        notes.add(static_cast<std::int32_t>(s), static_cast<std::int32_t>(t), target->dialogue,
                  target->state);
    }
  }
}

std::vector<FromEntry> FromIndex::transitions_into(const std::string& dialogue,
                                                   std::int32_t state) const {
  std::vector<FromEntry> found;
  if (data_ == nullptr) return found;
  const Data& index = *data_;
  auto number = index.numbers.find(dialogue);
  if (number == index.numbers.end()) return found;
  for (std::int32_t at = index.heads.find(number->second, state); at >= 0;
       at = index.sources[at].earlier) {
    const Source& source = index.sources[at];
    found.push_back(FromEntry{index.names[source.dialogue], source.state, source.transition});
  }
  return found;
}

}  // namespace tazel
