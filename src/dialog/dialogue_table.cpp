#include "dialog/dialogue_table.h"

#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "game/dlg.h"

namespace tazel {
namespace {

struct TableEntry {
  Dialogue dialogue;
  LabelIndex labels;
};

struct Table {
  std::unordered_map<std::string, std::unique_ptr<TableEntry>> entries;
  std::vector<std::string> order;
  // Dialogues read by get_dialogue without joining the table.
  std::unordered_map<std::string, Dialogue> aside;
};

Table& table() {
  static Table instance;
  return instance;
}

TableEntry* find_entry(const std::string& name) {
  auto it = table().entries.find(name);
  return it == table().entries.end() ? nullptr : it->second.get();
}

TableEntry& entry(const std::string& name) {
  TableEntry* found = find_entry(name);
  if (found == nullptr) throw Failure("DLG [" + name + "] is not loaded");
  return *found;
}

Dialogue load_from_game(Game& game, const std::string& name) {
  LoadedResource resource = load_resource(game, true, name, "DLG");
  return load_dlg(name, resource.bytes);
}

[[noreturn]] void unknown_internal_label(const TableEntry& found, const std::string& name,
                                         const std::string& label) {
  std::string text = fmt::sprintf(
      "ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:", label,
      name);
  for (const StatePtr& state : found.dialogue.states) text += " " + state->label;
  text += "\n";
  emit_log_and_print(text);
  throw Failure("cannot resolve label");
}

}  // namespace

void LabelIndex::add(const std::string& label, std::int32_t state) {
  Entry& e = entries_[label];
  e.count += 1;
  e.sum += state;
}

void LabelIndex::remove(const std::string& label, std::int32_t state) {
  auto it = entries_.find(label);
  if (it == entries_.end()) return;
  it->second.count -= 1;
  it->second.sum -= state;
  if (it->second.count <= 0) entries_.erase(it);
}

int LabelIndex::count(const std::string& label) const {
  auto it = entries_.find(label);
  return it == entries_.end() ? 0 : it->second.count;
}

std::int32_t LabelIndex::only_state(const std::string& label) const {
  auto it = entries_.find(label);
  return it == entries_.end() ? -1 : static_cast<std::int32_t>(it->second.sum);
}

std::optional<std::int32_t> label_number(std::string_view label) {
  const std::optional<long long> value = parse_integer(label);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

bool in_table(const std::string& name) { return find_entry(name) != nullptr; }

void add_to_table(const std::string& name, Dialogue dialogue) {
  auto added = std::make_unique<TableEntry>();
  added->dialogue = std::move(dialogue);
  const auto& states = added->dialogue.states;
  for (std::size_t i = 0; i < states.size(); ++i)
    added->labels.add(states[i]->label, static_cast<std::int32_t>(i));
  table().entries.emplace(name, std::move(added));
  table().order.push_back(name);
}

Dialogue& table_dialogue(const std::string& name) { return entry(name).dialogue; }

const std::vector<std::string>& table_names() { return table().order; }

void ensure_loaded(Game& game, const std::string& name) {
  if (in_table(name)) return;
  add_to_table(name, load_from_game(game, name));
}

const Dialogue& get_dialogue(Game& game, const std::string& name) {
  if (TableEntry* found = find_entry(name)) return found->dialogue;
  auto aside = table().aside.find(name);
  if (aside != table().aside.end()) return aside->second;
  return table().aside.emplace(name, load_from_game(game, name)).first->second;
}

std::int32_t resolve_state(const std::string& name, const std::string& label) {
  TableEntry* found = find_entry(name);
  if (found == nullptr) {
    if (auto number = label_number(label)) return *number;
    log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label,
                  name);
    throw Failure("cannot resolve label");
  }
  int count = found->labels.count(label);
  if (count > 1) {
    log_and_print("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label,
                  count, name);
    throw Failure("cannot resolve label");
  }
  if (count == 1) return found->labels.only_state(label);
  if (auto number = label_number(label)) {
    log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, name);
    return *number;
  }
  unknown_internal_label(*found, name, label);
}

DialogueState& state_at(const Dialogue& dialogue, std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= dialogue.states.size())
    throw Failure(fmt::sprintf("DLG [%s] has no state %d", dialogue.name, number));
  return *dialogue.states[number];
}

DialogueState& resolved_state(const std::string& name, const std::string& label) {
  std::int32_t number = resolve_state(name, label);
  return state_at(table_dialogue(name), number);
}

void append_state(const std::string& name, StatePtr state) {
  TableEntry& found = entry(name);
  auto number = static_cast<std::int32_t>(found.dialogue.states.size());
  found.labels.add(state->label, number);
  found.dialogue.states.push_back(std::move(state));
}

void replace_state(const std::string& name, std::int32_t number, StatePtr state) {
  TableEntry& found = entry(name);
  StatePtr& slot = found.dialogue.states.at(static_cast<std::size_t>(number));
  found.labels.remove(slot->label, number);
  found.labels.add(state->label, number);
  slot = std::move(state);
}

void reset_table() {
  table().entries.clear();
  table().order.clear();
  table().aside.clear();
}

}  // namespace tazel
