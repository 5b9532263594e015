// The dialogues a D batch has created or loaded, by exact name, each with an index from
// state label to state numbers so that resolving a label never scans the dialogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

 private:
  struct Entry {
    int count = 0;
    long long sum = 0;
  };
  std::unordered_map<std::string, Entry> entries_;
};

// A label that reads as an integer: an optional "-", then decimal digits, or 0x, 0o or 0b
// and hexadecimal, octal or binary digits. Values beyond 32 bits do not read as integers.
std::optional<std::int32_t> label_number(std::string_view label);

// Whether the table has an entry `name`.
bool in_table(const std::string& name);
// Adds `dialogue` under `name` (which must not be in the table yet).
void add_to_table(const std::string& name, Dialogue dialogue);
// The entry `name`; fails when there is none.
Dialogue& table_dialogue(const std::string& name);
// The table's keys in the order they were added.
const std::vector<std::string>& table_names();

// Loads `name` from the game into the table unless it is there already.
void ensure_loaded(Game& game, const std::string& name);
// The table's entry, or the dialogue loaded from the game (kept aside for the rest of the
// batch, so a dialogue read only for COPY_TRANS is loaded once).
const Dialogue& get_dialogue(Game& game, const std::string& name);

// The state number `label` stands for in dialogue `name`, with the messages of the four
// outcomes; fails with "cannot resolve label".
std::int32_t resolve_state(const std::string& name, const std::string& label);

// State `number` of `dialogue`; fails when the dialogue has no such state.
DialogueState& state_at(const Dialogue& dialogue, std::int32_t number);
// Resolves `label` in table entry `name` and returns that state.
DialogueState& resolved_state(const std::string& name, const std::string& label);

// Adds `state` after the last state of table entry `name`.
void append_state(const std::string& name, StatePtr state);
// Puts `state` in place of state `number` (within range) of table entry `name`.
void replace_state(const std::string& name, std::int32_t number, StatePtr state);

// Empties the table and the dialogues kept aside.
void reset_table();

}  // namespace tazel
