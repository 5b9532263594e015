// The dialogues one D batch has created or loaded, by name in any letter case, each with an
// index from state label to state numbers so that resolving a label never scans the dialogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/hash_slots.h"
#include "game/dialogue.h"
#include "game/game.h"

namespace tazel {

// Label to state numbers of one dialogue. A label held by one state gives its number; for
// a label held by several only the count matters, so each entry keeps a count and the sum
// of the numbers (the number itself when the count is 1).
class LabelIndex {
 public:
  void add(const std::string& label, std::int32_t state);
  void remove(const std::string& label, std::int32_t state);
  int count(const std::string& label) const;
  // The state holding `label`; meaningful only when count(label) == 1.
  std::int32_t only_state(const std::string& label) const;

  // Both at once.
  struct Holders {
    int count = 0;
    std::int32_t only_state = -1;
  };
  Holders holders(const std::string& label) const;

 private:
  struct Entry {
    std::string label;
    int count = 0;  // 0 once every state holding the label has been removed
    long long sum = 0;
  };
  const Entry* find(std::string_view label, std::uint64_t hash) const;

  std::vector<Entry> entries_;
  HashSlots slots_;
};

// A label that reads as an integer: an optional "-", then decimal digits, or 0x, 0o or 0b
// and hexadecimal, octal or binary digits. Values beyond 32 bits do not read as integers.
std::optional<std::int32_t> label_number(std::string_view label);

// The table of one batch. Dialogues missing from it are loaded from `game`. A resource name
// is the same resource in any letter case, so names that differ only in case reach one
// entry, known by the spelling that added it.
class DialogueTable {
 public:
  explicit DialogueTable(Game& game) : game_(game) {}

  // The run's labels for the chained states that actions add.
  ChainLabels& chain_labels() { return game_.chain_labels; }
  DialogueTable(const DialogueTable&) = delete;
  DialogueTable& operator=(const DialogueTable&) = delete;

  // Whether the table has an entry `name`.
  bool contains(const std::string& name) const;
  // Adds `dialogue` under `name` (which must not be in the table yet).
  void add(const std::string& name, Dialogue dialogue);
  // The entry `name`; fails when there is none.
  Dialogue& dialogue(const std::string& name);
  // The names of the entries in the order they were added, each as first spelled.
  const std::vector<std::string>& names() const { return order_; }

  // Loads `name` from the game into the table unless it is there already.
  void ensure_loaded(const std::string& name);
  // The table's entry, or the dialogue loaded from the game (kept aside for the rest of the
  // batch, so a dialogue read only for COPY_TRANS is loaded once).
  const Dialogue& source_dialogue(const std::string& name);

  // The state number `label` stands for in dialogue `name`, with the messages of the four
  // outcomes; fails with "cannot resolve label".
  std::int32_t resolve_state(const std::string& name, const std::string& label) const;
  // Resolves `label` in entry `name` and returns that state.
  DialogueState& resolved_state(const std::string& name, const std::string& label);

  // Adds `state` after the last state of entry `name`.
  void append_state(const std::string& name, StatePtr state);
  // Puts `state` in place of state `number` (within range) of entry `name`.
  void replace_state(const std::string& name, std::int32_t number, StatePtr state);

  // Empties the table and the dialogues kept aside.
  void clear();

 private:
  struct Entry {
    Dialogue dialogue;
    LabelIndex labels;
  };

  const Entry* find(const std::string& name) const;
  Entry& entry(const std::string& name);
  // The entry of the name looked up last, kept for a run of lookups of one dialogue.
  const Entry* find_cached(const std::string& name) const;
  Dialogue load_from_game(const std::string& name);

  Game& game_;
  // By upper-cased name. Node-based, so references to entries stay valid while others are
  // added.
  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::string> order_;
  // Dialogues read by source_dialogue without joining the table, by upper-cased name.
  std::unordered_map<std::string, Dialogue> aside_;
  mutable std::string cached_name_;
  mutable const Entry* cached_entry_ = nullptr;
};

// State `number` of `dialogue`; fails when the dialogue has no such state.
DialogueState& state_at(const Dialogue& dialogue, std::int32_t number);

}  // namespace tazel
