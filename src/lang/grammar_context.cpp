#include "lang/grammar_context.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/bytes.h"
#include "lang/grammar_support.h"

namespace tazel {

void ParseContext::finish_d(std::vector<DAction> actions) {
  d = std::move(actions);
  d.reserve(d.size() + pending_actions_.size());
  for (auto it = pending_actions_.rbegin(); it != pending_actions_.rend(); ++it) {
    d.push_back(std::move(*it));
  }
  pending_actions_.clear();
}

// An APPENDI block refers to its dialogue by the name as written.
void ParseContext::enter_appendi(const std::string& name) {
  enter_open_block();
  saved_units_.push_back(current_unit);
  current_unit = name;
}

void ParseContext::leave_appendi(std::string name, std::vector<StatePtr> states) {
  --open_blocks_;
  current_unit = std::move(saved_units_.back());
  saved_units_.pop_back();
  pending_actions_.push_back(d::APPEND{std::move(name), std::move(states)});
}

void ParseContext::push_chain2(std::string name, std::string label, Chain2Lines lines,
                               std::string exit_name, std::string exit_label) {
  std::string other;
  if (lines.switched) other = require_current_unit();
  d::CHAIN2 chain{to_upper(name), std::move(label), {}, to_upper(exit_name), std::move(exit_label)};
  chain.lines.reserve(lines.lines.size());
  for (auto& [party, text] : lines.lines) {
    chain.lines.emplace_back(party ? other : name, std::move(text));
  }
  pending_actions_.push_back(std::move(chain));
}

void ParseContext::enter_branch(const std::string& condition) {
  enter_open_block();
  branch_starts_.push_back(branch_conditions_.size());
  branch_conditions_ += condition;
  branch_conditions_ += "\r\n";
}

void ParseContext::leave_branch() {
  --open_blocks_;
  branch_conditions_.resize(branch_starts_.back());
  branch_starts_.pop_back();
}

std::vector<ChainLine> ParseContext::branched(std::vector<ChainLine> lines) {
  if (branch_starts_.empty()) return lines;
  // Without a condition of its own, a line takes the conditions without the last CR LF.
  const std::string_view prefix = branch_conditions_;
  for (ChainLine& line : lines) {
    branch_text_ += prefix.size();
    if (branch_text_ > k_max_branch_text)
      report_error(
          fmt::format("BRANCH conditions longer than {} bytes in all", k_max_branch_text));
    line.trigger = line.trigger ? std::string(prefix) + *line.trigger
                                : std::string(prefix.substr(0, prefix.size() - 2));
  }
  return lines;
}

void ParseContext::enter_action_if() {
  if (++action_if_depth_ > k_max_nesting) report_too_deep();
}

void ParseContext::enter_not() {
  if (++not_depth_ > k_max_nesting) report_too_deep();
}

void ParseContext::enter_parentheses() {
  enter_open_block();
}

void ParseContext::enter_open_block() {
  if (++open_blocks_ > k_max_open_blocks) report_too_deep(k_max_open_blocks);
}

void ParseContext::report_too_deep(int limit) {
  report_error("nesting deeper than " + std::to_string(limit) + " levels");
}

void ParseContext::report_error(const std::string& message) const {
  report_parse_error(lexer, message);
}

std::int32_t ParseContext::number_value(std::string_view text) const {
  return tazel::number_value(lexer, text);
}

std::string ParseContext::require_current_unit() const {
  if (!current_unit) report_error("No current unit (use BEGIN)");
  return *current_unit;
}

LocalString ParseContext::local_string(Span male_text, Span male_sound) {
  return texts_.make(male_text.view(), male_sound.view());
}

LocalString ParseContext::local_string(Span male_text, Span male_sound, Span female_text,
                                       Span female_sound) {
  return texts_.make(male_text.view(), male_sound.view(), female_text.view(), female_sound.view());
}

TransitionPtr conditional_transition(std::string trigger) {
  auto transition = std::make_shared<Transition>();
  if (!trigger.empty()) transition->trigger = std::move(trigger);
  return transition;
}

TransitionPtr copy_trans(std::string dialogue, std::string label, CopyTime time) {
  auto transition = std::make_shared<Transition>();
  transition->next = CopyTrans{std::move(dialogue), std::move(label), time};
  return transition;
}

std::vector<StatePtr> ParseContext::build_states(std::string trigger,
                                               std::optional<std::int32_t> weight,
                                               std::string label, std::vector<TlkString> says,
                                               std::vector<TransitionPtr> transitions) const {
  std::vector<StatePtr> states;
  states.reserve(says.size());
  std::string next_label = std::move(label);
  for (std::size_t i = 0; i + 1 < says.size(); ++i) {
    std::string unit = require_current_unit();
    std::string following = fresh_chain_label();
    states.push_back(
        make_chain_state(std::move(says[i]), std::move(next_label), std::move(unit), following));
    next_label = std::move(following);
  }
  states.push_back(
      make_state(std::move(says.back()), std::move(next_label), std::move(transitions)));
  states.front()->trigger = std::move(trigger);
  states.front()->weight = weight;
  return states;
}

std::vector<ChainLine> spoken_by(const std::string& speaker, std::vector<ChainLine> lines) {
  for (ChainLine& line : lines) line.speaker = speaker;
  return lines;
}

std::vector<std::string> split_items(const std::string& text) {
  std::vector<std::string> items;
  for (std::string_view word : split_blanks(text))
    items.push_back(word == "$" ? std::string() : std::string(word));
  return items;
}

}  // namespace tazel
