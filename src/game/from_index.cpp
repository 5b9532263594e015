#include "game/from_index.h"

#include <unordered_map>

namespace tazel {
namespace {

struct FromIndex {
  bool enabled = true;
  // Sources by target, in the order they were noted.
  std::unordered_map<std::string, std::vector<FromEntry>> sources;
};

FromIndex& from_index() {
  static FromIndex index;
  return index;
}

std::string from_key(const std::string& dialogue, std::int32_t state) {
  return dialogue + ":" + std::to_string(state);
}

}  // namespace

void set_from_index_enabled(bool enabled) {
  from_index().enabled = enabled;
}

void note_transitions(const Dialogue& dialogue) {
  FromIndex& index = from_index();
  if (!index.enabled) return;
  for (std::size_t s = 0; s < dialogue.states.size(); ++s) {
    const auto& transitions = dialogue.states[s]->transitions;
    for (std::size_t t = 0; t < transitions.size(); ++t) {
      const auto* target = std::get_if<Absolute>(&transitions[t]->next);
      if (target == nullptr) continue;
      index.sources[from_key(target->dialogue, target->state)].push_back(
          FromEntry{dialogue.name, static_cast<std::int32_t>(s), static_cast<std::int32_t>(t)});
    }
  }
}

std::vector<FromEntry> transitions_into(const std::string& dialogue, std::int32_t state) {
  const auto& sources = from_index().sources;
  auto found = sources.find(from_key(dialogue, state));
  if (found == sources.end()) return {};
  return std::vector<FromEntry>(found->second.rbegin(), found->second.rend());
}

void reset_from_index() {
  from_index().sources.clear();
  from_index().enabled = true;
}

}  // namespace tazel
