#include "dialog/chains.h"

#include <fmt/printf.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/error.h"
#include "dialog/actions.h"
#include "dialog/dialogue_table.h"

namespace tazel {
namespace {

// A state a chain line leads to.
struct Target {
  std::string dialogue;
  std::string label;
};

void append_field(std::string& key, std::string_view field) {
  key += std::to_string(field.size());
  key += ':';
  key += field;
}

// A text that identifies a line by speaker, condition, action and text (fields
// length-prefixed so that different lines never share a key).
std::string line_key(const ChainLine& line) {
  std::string key;
  append_field(key, line.speaker);
  append_field(key, line.trigger ? "1" + *line.trigger : "0");
  append_field(key, line.action ? "1" + *line.action : "0");
  if (const auto* index = std::get_if<TlkIndex>(&line.text)) {
    append_field(key, "#" + std::to_string(index->strref));
  } else if (const auto* trans = std::get_if<TransString>(&line.text)) {
    append_field(key, "@" + std::to_string(trans->number));
  } else {
    const auto& local = std::get<LocalString>(line.text);
    append_field(key, "~");
    append_field(key, local.male_text());
    append_field(key, local.male_sound());
    append_field(key, local.female_text());
    append_field(key, local.female_sound());
  }
  return key;
}

// One fresh label per line in order; identical lines share the target recorded last. The
// first line's record is then replaced by `first` when given.
std::vector<Target> line_targets(const std::vector<ChainLine>& lines,
                                 const std::optional<Target>& first, ChainLabels& labels) {
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  std::unordered_map<std::string, Target> records;
  for (const ChainLine& line : lines) {
    keys.push_back(line_key(line));
    records[keys.back()] = Target{line.speaker, labels.fresh()};
  }
  if (first && !keys.empty()) records[keys.front()] = *first;
  std::vector<Target> targets;
  targets.reserve(lines.size());
  for (const std::string& key : keys) targets.push_back(records[key]);
  return targets;
}

TransitionPtr transition_to(const Target& target, std::optional<std::string> trigger) {
  auto transition = std::make_shared<Transition>();
  transition->trigger = std::move(trigger);
  transition->next = Symbolic{target.dialogue, target.label};
  return transition;
}

// The transitions of line `i`: a conditional one to each later line up to the first
// unconditional one, which ends the walk; past the last line, copies of `past_end` in their
// order. In reverse order of finding.
std::vector<TransitionPtr> onward_transitions(const std::vector<ChainLine>& lines,
                                              const std::vector<Target>& targets, std::size_t i,
                                              const std::vector<TransitionPtr>& past_end) {
  std::vector<TransitionPtr> found;
  bool ended = false;
  for (std::size_t j = i + 1; j < lines.size() && !ended; ++j) {
    found.push_back(transition_to(targets[j], lines[j].trigger));
    ended = !lines[j].trigger.has_value();
  }
  std::vector<TransitionPtr> onward;
  onward.reserve(found.size() + (ended ? 0 : past_end.size()));
  if (!ended)
    for (const TransitionPtr& t : past_end) onward.push_back(copy_transition(*t));
  onward.insert(onward.end(), found.rbegin(), found.rend());
  return onward;
}

// The transitions of a line with a DO action: each runs the line's action before its own.
// New records, as a line's first transitions may be shared with the other lines.
void add_line_action(std::vector<TransitionPtr>& transitions, const std::string& action) {
  for (TransitionPtr& t : transitions) {
    TransitionPtr with_action = copy_transition(*t);
    with_action->action = t->action ? action + "\r\n" + *t->action : action;
    t = std::move(with_action);
  }
}

// More transitions than one action may make: far beyond what a DLG file can usefully hold,
// and a bound on the memory a chain of many conditional lines would take.
constexpr long long k_max_chain_transitions = 1LL << 20;

// Fails when the lines' states would hold more than k_max_chain_transitions transitions in
// all; each line has `leading` ones and one per later line up to the first unconditional,
// or `past_end` more when there is none.
void check_transition_count(const std::vector<ChainLine>& lines, std::size_t past_end,
                            std::size_t leading) {
  long long total = 0;
  std::optional<std::size_t> unconditional;  // the first unconditional line after i
  for (std::size_t i = lines.size(); i-- > 0;) {
    const long long onward = unconditional
                                 ? static_cast<long long>(*unconditional - i)
                                 : static_cast<long long>(lines.size() - 1 - i + past_end);
    total += onward + static_cast<long long>(leading);
    if (total > k_max_chain_transitions)
      throw Failure(fmt::sprintf("a chain of %d lines makes more than %d transitions", lines.size(),
                                 k_max_chain_transitions));
    if (!lines[i].trigger) unconditional = i;
  }
}

// Appends one state per line to its speaker's dialogue and returns them; each line's
// transitions start with `leading` (shared records).
std::vector<StatePtr> append_lines(DialogueTable& table, const std::vector<ChainLine>& lines,
                                   const std::vector<Target>& targets,
                                   const std::vector<TransitionPtr>& past_end,
                                   const std::vector<TransitionPtr>& leading = {}) {
  check_transition_count(lines, past_end.size(), leading.size());
  std::vector<StatePtr> states;
  states.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<TransitionPtr> transitions = leading;
    for (TransitionPtr& t : onward_transitions(lines, targets, i, past_end))
      transitions.push_back(std::move(t));
    if (lines[i].action) add_line_action(transitions, *lines[i].action);
    states.push_back(make_state(lines[i].text, targets[i].label, std::move(transitions)));
    table.append_state(lines[i].speaker, states.back());
  }
  return states;
}

std::vector<TransitionPtr> past_end_of(const ChainEnding& ending) {
  if (const auto* exit = std::get_if<ChainExit>(&ending))
    return {transition_to(Target{exit->name, exit->label}, std::nullopt)};
  return std::get<std::vector<TransitionPtr>>(ending);
}

// The transition added to the interrupted state: taken once, leading into the first line.
void add_entry_transition(DialogueTable& table, const std::string& name, const std::string& label,
                          const std::string& variable, const ChainLine& first,
                          const Target& first_target) {
  auto entry = transition_to(first_target, fmt::sprintf("Global(\"%s\",\"GLOBAL\",0) %s", variable,
                                                        first.trigger.value_or("")));
  entry->action = fmt::sprintf("SetGlobal(\"%s\",\"GLOBAL\",1)", variable);
  extend_states(table, ExtendSide::Bottom, name, {label}, 0, {entry});
}

void require_lines(const char* kind, const std::string& name, const std::string& label,
                   const std::vector<ChainLine>& lines) {
  if (lines.empty())
    throw Failure(fmt::sprintf("%s of [%s] state [%s] has no lines", kind, name, label));
}

}  // namespace

void apply_action(DialogueTable& table, const d::CHAIN2& action) {
  std::string current = action.label;
  for (std::size_t i = 0; i < action.lines.size(); ++i) {
    const auto& [speaker, text] = action.lines[i];
    if (i + 1 < action.lines.size()) {
      std::string next = table.chain_labels().fresh();
      table.append_state(speaker, make_chain_state(text, current, action.lines[i + 1].first, next));
      current = next;
    } else {
      table.append_state(speaker,
                         make_chain_state(text, current, action.exit_name, action.exit_label));
    }
  }
}

void apply_action(DialogueTable& table, const d::CHAIN3& action) {
  auto targets =
      line_targets(action.lines, Target{action.name, action.label}, table.chain_labels());
  std::vector<StatePtr> states =
      append_lines(table, action.lines, targets, past_end_of(action.ending));
  if (states.empty()) return;
  states.front()->trigger = action.trigger;
  states.front()->weight = action.weight;
}

void apply_action(DialogueTable& table, const d::INTERJECT& action) {
  require_lines("INTERJECT", action.name, action.label, action.lines);
  auto targets = line_targets(action.lines, std::nullopt, table.chain_labels());
  append_lines(table, action.lines, targets, past_end_of(action.ending));
  add_entry_transition(table, action.name, action.label, action.variable, action.lines.front(),
                       targets.front());
}

// The entry into the first line, and with EveryConditionalLine one into each later line
// that has a condition, added in line order.
void apply_action(DialogueTable& table, const d::INTERJECT_COPY_TRANS& action) {
  require_lines("INTERJECT_COPY_TRANS", action.name, action.label, action.lines);
  auto targets = line_targets(action.lines, std::nullopt, table.chain_labels());
  append_lines(table, action.lines, targets, {}, action.final_transitions);
  for (std::size_t i = 0; i < action.lines.size(); ++i) {
    const bool entry = i == 0 || (action.entries == InterjectEntries::EveryConditionalLine &&
                                  action.lines[i].trigger.has_value());
    if (entry)
      add_entry_transition(table, action.name, action.label, action.variable, action.lines[i],
                           targets[i]);
  }
}

}  // namespace tazel
