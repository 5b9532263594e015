// The from-index: which loaded transitions lead into each state, for the "// from:"
// comments of emitted D files. The game of a run holds one, filled as its dialogues are
// loaded; off with --nofrom. Dialogue names are numbered once, and the transitions noted are
// kept in one list, each linked to the one noted before it into the same state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tazel {

struct Dialogue;

// One transition that leads into a state: from dialogue `dialogue`, state `state`, its
// transition number `transition`.
struct FromEntry {
  std::string_view dialogue;  // upper case; valid while the index lives
  std::int32_t state = 0;
  std::int32_t transition = 0;
};

// Whether an index notes the transitions loaded (--nofrom skips them).
enum class FromNotes { Kept, Skipped };

class FromIndex {
 public:
  explicit FromIndex(FromNotes notes = FromNotes::Kept);
  ~FromIndex();
  FromIndex(FromIndex&&) noexcept;
  FromIndex& operator=(FromIndex&&) noexcept;

  bool keeps_notes() const;

  // Notes every transition of `dialogue` (its name upper case) that leads to a state by
  // number, in state and transition order; nothing while the index skips notes.
  void note_transitions(const Dialogue& dialogue);

  // Every transition noted so far that leads to (dialogue, state), most recently noted
  // first; `dialogue` is upper case.
  std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state) const;

 private:
  friend class TransitionNotes;
  struct Data;
  std::unique_ptr<Data> data_;
};

// The transitions of one dialogue noted in `index` as a reader meets them, in state and
// transition order, so that they need not be walked again afterwards.
class TransitionNotes {
 public:
  TransitionNotes(FromIndex& index, const std::string& dialogue);  // upper case
  // Room for `count` more transitions.
  void reserve(std::size_t count);
  // Transition `transition` of state `state` leads to state `target_state` of
  // `target_dialogue` (upper case).
  void add(std::int32_t state, std::int32_t transition, std::string_view target_dialogue,
           std::int32_t target_state);

 private:
  FromIndex::Data* index_;  // null while the index skips notes
  std::int32_t source_ = 0;
  // The numbers of the dialogues led to most recently: transitions mostly lead into a
  // dialogue or two again and again.
  struct Recent {
    std::string name;
    std::int32_t number = -1;
  };
  Recent recent_[4];
};

}  // namespace tazel
