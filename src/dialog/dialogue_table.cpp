/*
 * Keeps a batch's dialogues under upper-cased names and finds the state that a label stands for.
 * The methods that add or replace states update the dialogue's LabelIndex in the same step, and
 * resolve_state relies on it. Changing labels or the state list directly through the reference
 * from dialogue() leaves the index behind. Dialogues that are only read as a source are kept apart
 * and do not join the table.
 */
#include "dialog/dialogue_table.h"

#include <cstdint>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "game/dlg.h"

namespace tazel {
namespace {

// Never returns, which lets resolve_state end with this call and no return value.
[[noreturn]] void unknown_internal_label(const Dialogue& dialogue, const std::string& name,
                                         const std::string& label) {
  std::string text = fmt::sprintf(
      "ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:", label,
      name);
  for (const StatePtr& state : dialogue.states) text += " " + state->label;
  text += "\n";
  emit_log_and_print(text);
  throw Failure("cannot resolve label");
}

}  // namespace

namespace {

std::uint64_t label_hash(std::string_view label) {
  return std::hash<std::string_view>{}(label);
}

}  // namespace

const LabelIndex::Entry* LabelIndex::find(std::string_view label, std::uint64_t hash) const {
  // The slots hold positions in entries_, and since different labels can share a hash, the label
  // itself is compared too.
  const std::int32_t at =
      slots_.find(hash, [&](std::int32_t i) { return entries_[i].label == label; });
  return at < 0 ? nullptr : &entries_[at];
}

void LabelIndex::add(const std::string& label, std::int32_t state) {
  const std::uint64_t hash = label_hash(label);
  if (const Entry* found = find(label, hash)) {
    // find() gives a const pointer, so its offset is used to reach the same entry for writing.
    Entry& e = entries_[found - entries_.data()];
    e.count += 1;
    e.sum += state;
    return;
  }
  // The size before push_back is the position the new entry is about to take.
  slots_.insert(hash, static_cast<std::int32_t>(entries_.size()));
  entries_.push_back(Entry{label, 1, state});
}

void LabelIndex::remove(const std::string& label, std::int32_t state) {
  const Entry* found = find(label, label_hash(label));
  // Removing an unknown or used-up label does nothing. An entry whose count falls to 0 stays in
  // place, so the positions held in slots_ remain right, and adding the label again reuses it.
  if (found == nullptr || found->count <= 0) return;
  Entry& e = entries_[found - entries_.data()];
  e.count -= 1;
  // The sum recovers the remaining holder: with states 4 and 7 the count is 2 and the sum 11, and
  // removing 7 leaves count 1 and sum 4.
  e.sum -= state;
}

LabelIndex::Holders LabelIndex::holders(const std::string& label) const {
  const Entry* found = find(label, label_hash(label));
  if (found == nullptr || found->count <= 0) return {};
  // With several holders the sum is no state number, so callers must look at the count first.
  return {found->count, static_cast<std::int32_t>(found->sum)};
}

int LabelIndex::count(const std::string& label) const {
  return holders(label).count;
}

std::int32_t LabelIndex::only_state(const std::string& label) const {
  return holders(label).only_state;
}

std::optional<std::int32_t> label_number(std::string_view label) {
  const std::optional<long long> value = parse_integer(label);
  // The range is tested before narrowing; 2147483648 parses but gives no number instead of
  // wrapping round.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

const DialogueTable::Entry* DialogueTable::find(const std::string& name) const {
  auto it = entries_.find(to_upper(name));
  return it == entries_.end() ? nullptr : &it->second;
}

DialogueTable::Entry& DialogueTable::entry(const std::string& name) {
  auto it = entries_.find(to_upper(name));
  if (it == entries_.end()) throw Failure("DLG [" + name + "] is not loaded");
  return it->second;
}

Dialogue DialogueTable::load_from_game(const std::string& name) {
  LoadedResource resource = load_resource(game_, Lookup::SearchFolders, name, "DLG");
  return load_dlg(name, resource.bytes, game_.from_index);
}

bool DialogueTable::contains(const std::string& name) const {
  return find(name) != nullptr;
}

void DialogueTable::add(const std::string& name, Dialogue dialogue) {
  // For a name already present this would return the old entry, whose index would keep its old
  // labels, and order_ would list the name twice.
  Entry& added = entries_[to_upper(name)];
  added.dialogue = std::move(dialogue);
  const auto& states = added.dialogue.states;
  for (std::size_t i = 0; i < states.size(); ++i)
    added.labels.add(states[i]->label, static_cast<std::int32_t>(i));
  order_.push_back(name);
}

Dialogue& DialogueTable::dialogue(const std::string& name) {
  return entry(name).dialogue;
}

void DialogueTable::ensure_loaded(const std::string& name) {
  if (contains(name)) return;
  // The dialogue is loaded before add() runs, so a failed load leaves no empty entry behind.
  add(name, load_from_game(name));
}

const Dialogue& DialogueTable::source_dialogue(const std::string& name) {
  // The table comes first, so a source read sees the changes the batch has made, even if a copy
  // was put aside earlier.
  if (const Entry* found = find(name)) return found->dialogue;
  std::string key = to_upper(name);
  auto aside = aside_.find(key);
  if (aside != aside_.end()) return aside->second;
  return aside_.emplace(std::move(key), load_from_game(name)).first->second;
}

const DialogueTable::Entry* DialogueTable::find_cached(const std::string& name) const {
  // A failed lookup is not treated as cached, so a dialogue added later is found. The pointer
  // holds until clear(), as single entries are never erased. Another spelling of the same name
  // merely costs a new lookup.
  if (cached_entry_ == nullptr || name != cached_name_) {
    cached_entry_ = find(name);
    cached_name_ = name;
  }
  return cached_entry_;
}

std::int32_t DialogueTable::resolve_state(const std::string& name, const std::string& label) const {
  const Entry* found = find_cached(name);
  if (found == nullptr) {
    // Without an entry there are no labels to search, so only a number will do, and nothing here
    // checks that such a state exists.
    if (auto number = label_number(label)) return *number;
    log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label, name);
    throw Failure("cannot resolve label");
  }
  const LabelIndex::Holders holders = found->labels.holders(label);
  if (holders.count > 1) {
    log_and_print("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label,
                  holders.count, name);
    throw Failure("cannot resolve label");
  }
  // A label match wins over the label's numeric value: if state 8 carries the label "5", then "5"
  // means state 8.
  if (holders.count == 1) return holders.only_state;
  if (auto number = label_number(label)) {
    log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, name);
    // The number may lie outside the dialogue; resolved_state leaves that check to state_at.
    return *number;
  }
  unknown_internal_label(found->dialogue, name, label);
}

DialogueState& DialogueTable::resolved_state(const std::string& name, const std::string& label) {
  std::int32_t number = resolve_state(name, label);
  // For a dialogue missing from the table a numeric label resolves, but dialogue() then fails.
  return state_at(dialogue(name), number);
}

void DialogueTable::append_state(const std::string& name, StatePtr state) {
  Entry& found = entry(name);
  auto number = static_cast<std::int32_t>(found.dialogue.states.size());
  // The label has to be read before the state is moved into the list.
  found.labels.add(state->label, number);
  found.dialogue.states.push_back(std::move(state));
}

void DialogueTable::replace_state(const std::string& name, std::int32_t number, StatePtr state) {
  Entry& found = entry(name);
  // at() throws on a number out of range before the index has been touched.
  StatePtr& slot = found.dialogue.states.at(static_cast<std::size_t>(number));
  // The old label is still needed here, so the slot is overwritten last. If both states have the
  // same label, its count and sum end up unchanged.
  found.labels.remove(slot->label, number);
  found.labels.add(state->label, number);
  slot = std::move(state);
}

void DialogueTable::clear() {
  entries_.clear();
  order_.clear();
  aside_.clear();
  // The pointer leads into entries_ and would dangle; null also makes the next lookup ignore the
  // cached name.
  cached_entry_ = nullptr;
}

// The dialogue is const but the state returned can be changed, since the list holds pointers.
DialogueState& state_at(const Dialogue& dialogue, std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= dialogue.states.size())
    throw Failure(fmt::sprintf("DLG [%s] has no state %d", dialogue.name, number));
  return *dialogue.states[number];
}

}  // namespace tazel
