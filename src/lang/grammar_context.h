// The state of one parse and the helpers that the grammar's actions build values with: SAY
// chains, CHAIN2 speakers, APPENDI and CHAIN2 blocks delivered after the file's actions,
// item lists, and the nesting limit of ACTION_IF blocks and predicates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/dialogue.h"
#include "lang/d_syntax.h"
#include "lang/lexer.h"
#include "lang/parse.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Deeper ACTION_IF blocks or predicates are a parse error, so that nothing that walks or
// frees the syntax tree recursively can run out of stack.
inline constexpr int k_max_nesting = 1000;
// Deeper parentheses or APPENDI blocks are a parse error, so that the parser's own stack,
// which holds every open part, stays bounded.
inline constexpr int k_max_open_blocks = 100000;

enum class SourceKind { D, TRA, TP2, LOG };

// A predicate with the depth of its tree.
struct PredicateNode {
  TpPredicatePtr node;
  int depth = 1;
};

// The texts of a CHAIN2 block: each with its party (false: the block's own dialogue,
// true: the current dialogue), and whether any "==" switched party.
struct Chain2Lines {
  std::vector<std::pair<bool, TlkString>> lines;
  bool switched = false;
};

// The head of a CHAIN: the first state's trigger and weight (CHAIN IF ... THEN), the
// dialogue and the label.
struct ChainHeader {
  std::string trigger;
  std::optional<std::int32_t> weight;
  std::string name;
  std::string label;
};

class ParseContext {
 public:
  ParseContext(Lexer& lexer, SourceKind kind) : lexer(lexer), kind(kind) {}

  // The file's top-level actions followed by the blocks, most recently pushed first.
  void finish_d(std::vector<DAction> actions);

  void enter_appendi(const std::string& name);
  void leave_appendi(std::string name, std::vector<StatePtr> states);
  void push_chain2(std::string name, std::string label, Chain2Lines lines, std::string exit_name,
                   std::string exit_label);

  void enter_action_if();
  void leave_action_if() { --action_if_depth_; }
  // A NOT read and not yet applied to its operand.
  void enter_not();
  void leave_not() { --not_depth_; }
  void enter_parentheses();
  void leave_parentheses() { --open_blocks_; }
  template <typename Variant>
  PredicateNode combine(Variant value, const PredicateNode& left, const PredicateNode& right) {
    const int depth = std::max(left.depth, right.depth) + 1;
    if (depth > k_max_nesting) report_too_deep();
    return PredicateNode{std::make_shared<const TpPredicate>(TpPredicate{std::move(value)}), depth};
  }

  Lexer& lexer;
  SourceKind kind;
  bool start_sent = false;

  std::vector<DAction> d;
  std::vector<TraEntry> tra;
  TpFile tp;
  std::vector<LogLine> log;

 private:
  [[noreturn]] void report_too_deep(int limit = k_max_nesting);
  void enter_open_block();

  std::vector<DAction> pending_actions_;
  std::vector<std::optional<std::string>> saved_units_;
  int action_if_depth_ = 0;
  int not_depth_ = 0;
  int open_blocks_ = 0;  // parentheses and APPENDI blocks
};

LocalString local_string(std::string male_text, std::optional<std::string> male_sound);
LocalString local_string(std::string male_text, std::optional<std::string> male_sound,
                         std::string female_text, std::optional<std::string> female_sound);

// A transition with `trigger`, which an empty text leaves absent.
TransitionPtr conditional_transition(std::string trigger);
// A COPY_TRANS placeholder for state `label` of `dialogue`.
TransitionPtr copy_trans(std::string dialogue, std::string label);

// The current dialogue, or the parse error "No current unit (use BEGIN)".
std::string require_current_unit();

// One state, or a chain of states when it says several texts.
std::vector<StatePtr> build_states(std::string trigger, std::optional<std::int32_t> weight,
                                   std::string label, std::vector<TlkString> says,
                                   std::vector<TransitionPtr> transitions);

// The lines with their speaker set.
std::vector<ChainLine> spoken_by(const std::string& speaker, std::vector<ChainLine> lines);

// Words split at runs of spaces and tabs; a word "$" is the empty text.
std::vector<std::string> split_items(const std::string& text);

// An action on the heap: the parser's stack holds every value in a slot as large as the
// largest type, and a TpAction (with its kit definition) is several times larger than the rest.
template <typename Variant>
std::unique_ptr<TpAction> boxed_action(Variant value) {
  return std::make_unique<TpAction>(TpAction{std::move(value)});
}

template <typename Variant>
PredicateNode leaf(Variant value) {
  return PredicateNode{std::make_shared<const TpPredicate>(TpPredicate{std::move(value)}), 1};
}

}  // namespace tazel
