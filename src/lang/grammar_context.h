// The state of one parse and the helpers that the grammar's actions build values with: the
// lexer with its position, the parse's text hooks, the current dialogue, SAY chains, CHAIN2
// speakers, APPENDI and CHAIN2 blocks delivered after the file's actions, item lists, and
// the nesting limit of ACTION_IF blocks and predicates. Parses share nothing, so one may run
// inside another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "game/dialogue.h"
#include "lang/d_syntax.h"
#include "lang/lexer.h"
#include "lang/parse.h"
#include "lang/text_hooks.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Deeper ACTION_IF blocks or predicates are a parse error, so that nothing that walks or
// frees the syntax tree recursively can run out of stack.
inline constexpr int k_max_nesting = 1000;
// Deeper parentheses, APPENDI or BRANCH blocks are a parse error, so that the parser's own
// stack, which holds every open part, stays bounded.
inline constexpr int k_max_open_blocks = 100000;
// More bytes of BRANCH conditions put in front of the lines of one file are a parse error:
// every line of a block gets all the conditions of the blocks around it, so a short file
// could otherwise ask for a text of its size squared.
inline constexpr std::size_t k_max_branch_text = std::size_t{1} << 26;

// The message of a parse error for nesting deeper than `limit`.
std::string too_deep_message(int limit);

enum class SourceKind { D, TRA, TP2, LOG, TPA, TPP };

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

// The grammar's semantic values live here, not on the parser's stack: the stack holds small
// trivially copied handles (a token's bytes, a number, or a Ref into these pools), so that
// shifting and reducing never moves a large value. A Ref is taken exactly once; its slot is
// then used again.
template <typename T>
struct Ref {
  std::uint32_t index;
};

template <typename T>
class ValuePool {
 public:
  Ref<T> put(T value) {
    if (free_.empty()) {
      values_.push_back(std::move(value));
      return Ref<T>{static_cast<std::uint32_t>(values_.size() - 1)};
    }
    const std::uint32_t index = free_.back();
    free_.pop_back();
    values_[index] = std::move(value);
    return Ref<T>{index};
  }
  T take(Ref<T> ref) {
    free_.push_back(ref.index);
    return std::move(values_[ref.index]);
  }
  T& at(Ref<T> ref) { return values_[ref.index]; }

 private:
  std::vector<T> values_;
  std::vector<std::uint32_t> free_;
};

template <typename... Types>
class ValueStore {
 public:
  template <typename T>
  Ref<T> put(T value) {
    return std::get<ValuePool<T>>(pools_).put(std::move(value));
  }
  template <typename T>
  T take(Ref<T> ref) {
    return std::get<ValuePool<T>>(pools_).take(ref);
  }
  template <typename T>
  T& at(Ref<T> ref) {
    return std::get<ValuePool<T>>(pools_).at(ref);
  }

 private:
  std::tuple<ValuePool<Types>...> pools_;
};

// The bytes of a STRING or SOUND token, in the parsed text; a null `data` is an absent one.
struct Span {
  const char* data;
  std::size_t size;

  std::string_view view() const { return {data, size}; }
  std::string str() const { return std::string(data, size); }
  std::optional<std::string> optional() const {
    return data == nullptr ? std::nullopt : std::optional<std::string>(str());
  }
};

struct OptionalNumber {
  bool present;
  std::int32_t value;

  std::optional<std::int32_t> optional() const {
    return present ? std::optional<std::int32_t>(value) : std::nullopt;
  }
};

// Where a symbol starts, for the messages of a statement's run-time errors: the line of its
// first token and, when that token is a keyword, the keyword.
struct SourceMark {
  int line = 0;
  std::string_view keyword;
};

using GrammarValues =
    ValueStore<TlkString, DAction, ChainHeader, ChainEnding, TransitionPtr, NextTarget, ChainLine,
               Chain2Lines, TpFlag, TpAction, TpPatch, CopyCondition, PredicateNode, KitDefinition,
               std::vector<std::string>, std::vector<DAction>, std::vector<StatePtr>,
               std::vector<TlkString>, std::vector<TransitionPtr>, std::vector<ChainLine>,
               std::vector<TraEntry>, std::vector<LogLine>, std::vector<TpFlag>,
               std::vector<TpLanguage>, std::vector<TpComponent>, std::vector<TpAction>,
               std::vector<std::pair<std::string, std::string>>, std::vector<TpPatch>,
               std::vector<CopyCondition>, std::optional<TextFilter>, std::vector<std::int32_t>,
               std::vector<TransitionChange>,
               // The later .TP2 form.
               TpExprPtr, VarRef, TpText, TpComponent, tp::COPY, tp::APPEND, tp::LAUNCH_FUNCTION,
               std::vector<TpExprPtr>, std::vector<tp::AssociativeEntry>,
               std::vector<tp::IntParameter>, std::vector<tp::StrParameter>,
               std::vector<tp::IntArgument>, std::vector<tp::StrArgument>,
               std::vector<tp::ReturnBinding>, std::vector<tp::MatchCase<TpAction>>,
               std::vector<tp::MatchCase<TpPatch>>, tp::COMPILE, tp::SET,
               std::optional<TlkString>>;

class ParseContext {
 public:
  // A parse of .D text is given where the labels of its chained states come from.
  ParseContext(Lexer& lexer, SourceKind kind, const TextHooks& hooks,
               ChainLabels* chain_labels = nullptr)
      : lexer(lexer), kind(kind), hooks_(hooks), chain_labels_(chain_labels) {}

  template <typename T>
  Ref<T> put(T value) {
    return values_.put(std::move(value));
  }
  template <typename T>
  T take(Ref<T> ref) {
    return values_.take(ref);
  }
  template <typename T>
  T& at(Ref<T> ref) {
    return values_.at(ref);
  }

  // The PARSE ERROR message at the lexer's position, then ParseError.
  [[noreturn]] void report_error(const std::string& message) const;
  // A number written as a word; "Not An Integer" otherwise.
  std::int32_t number_value(std::string_view text) const;
  // A text just built, through the parse's hooks.
  TlkString offer_text(TlkString text) const { return tazel::offer_text(hooks_, std::move(text)); }
  // A literal text from the tokens of its text and sound (a sound not written has a null
  // data), and of its female text and sound when written: the texts of one parse share a few
  // blocks.
  LocalString local_string(Span male_text, Span male_sound);
  LocalString local_string(Span male_text, Span male_sound, Span female_text, Span female_sound);

  // The current dialogue, or the parse error "No current unit (use BEGIN)".
  std::string require_current_unit() const;
  // One state, or a chain of states in the current dialogue when it says several texts.
  std::vector<StatePtr> build_states(std::string trigger, std::optional<std::int32_t> weight,
                                     std::string label, std::vector<TlkString> says,
                                     std::vector<TransitionPtr> transitions) const;

  // The file's top-level actions followed by the blocks, most recently pushed first.
  void finish_d(std::vector<DAction> actions);

  void enter_appendi(const std::string& name);
  void leave_appendi(std::string name, std::vector<StatePtr> states);
  void push_chain2(std::string name, std::string label, Chain2Lines lines, std::string exit_name,
                   std::string exit_label);

  // BRANCH blocks: while one is open, the lines of each segment read get the conditions of
  // the open blocks, outermost first, in front of their own.
  void enter_branch(const std::string& condition);
  void leave_branch();
  std::vector<ChainLine> branched(std::vector<ChainLine> lines);

  void enter_action_if();
  void leave_action_if() { --action_if_depth_; }
  // A NOT read and not yet applied to its operand.
  void enter_not();
  void leave_not() { --not_depth_; }
  void enter_parentheses();
  void leave_parentheses() { --open_blocks_; }
  // A block of statements (BEGIN ... END) read and not yet closed.
  void enter_block() { enter_action_if(); }
  void leave_block() { leave_action_if(); }

  // Expressions of the later form. Each checks the depth of what it builds.
  TpExprPtr word(Span text) const;
  TpExprPtr word_number(std::int32_t number) const;
  // `older_spelling`: written AND, OR or NOT (not &&, || or !), as the older form did.
  TpExprPtr unary(ExprOp op, TpExprPtr operand, bool older_spelling = false) const;
  TpExprPtr binary(ExprOp op, TpExprPtr left, TpExprPtr right, bool older_spelling = false) const;
  TpExprPtr conditional(TpExprPtr condition, TpExprPtr then_value, TpExprPtr else_value) const;
  TpExprPtr function(ExprOp op, std::vector<TpExprPtr> operands) const;
  TpExprPtr text_function(ExprOp op, TlkString text, std::vector<TpExprPtr> operands) const;
  TpExprPtr search_function(ExprOp op, std::uint32_t flags, std::vector<TpExprPtr> operands) const;
  TpExprPtr variable(ExprOp op, VarRef variable) const;
  // An older predicate (FILE_EXISTS ~f~, FILE_SIZE ~f~ 10, ...), whose size is read now.
  TpExprPtr older_predicate(ExprOp op, Span file, Span second) const;

  // ACTION_IF: an older predicate keeps the older grouping, anything else stays an
  // expression.
  tp::ACTION_IF action_if(TpExprPtr condition, std::vector<TpAction> then_actions,
                          std::vector<TpAction> else_actions) const;
  // SAY and the WRITE patches: the older records when every operand is one word, so that
  // the older form keeps its exact meaning.
  TpPatch say(TpExprPtr location, TlkString text) const;
  TpPatch write_integer(tp::IntWidth width, TpExprPtr offset, TpExprPtr value) const;
  TpPatch write_text(tp::AsciiForm form, TpExprPtr offset, Span text, TpExprPtr length) const;
  TpPatch resize_bytes(tp::Resize how, TpExprPtr offset, TpExprPtr count) const;

  // The statement with where it starts.
  TpAction stamp(const SourceMark& mark, TpAction action) const;
  TpPatch stamp(const SourceMark& mark, TpPatch patch) const;

  template <typename Variant>
  PredicateNode combine(Variant value, const PredicateNode& left, const PredicateNode& right) {
    const int depth = std::max(left.depth, right.depth) + 1;
    if (depth > k_max_nesting) report_too_deep();
    return PredicateNode{std::make_shared<const TpPredicate>(TpPredicate{std::move(value)}), depth};
  }

  Lexer& lexer;
  SourceKind kind;
  bool start_sent = false;
  // The dialogue that GOTO, SAY chains and CHAIN2 refer to.
  std::optional<std::string> current_unit;

  std::vector<DAction> d;
  std::vector<TraEntry> tra;
  TpFile tp;
  std::vector<LogLine> log;
  TpActionFile tpa;
  TpPatchFile tpp;

 private:
  [[noreturn]] void report_too_deep(int limit = k_max_nesting);
  void enter_open_block();

  const TextHooks& hooks_;
  ChainLabels* chain_labels_;
  GrammarValues values_;
  LocalStringPool texts_;
  std::vector<DAction> pending_actions_;
  std::vector<std::optional<std::string>> saved_units_;
  int action_if_depth_ = 0;
  int not_depth_ = 0;
  int open_blocks_ = 0;  // parentheses, APPENDI and BRANCH blocks
  // The conditions of the open BRANCH blocks, each followed by CR LF, and where each starts.
  std::string branch_conditions_;
  std::vector<std::size_t> branch_starts_;
  std::size_t branch_text_ = 0;  // the bytes put in front of lines so far
};

// A transition with `trigger`, which an empty text leaves absent.
TransitionPtr conditional_transition(std::string trigger);
// A COPY_TRANS (or COPY_TRANS_LATE) placeholder for state `label` of `dialogue`.
TransitionPtr copy_trans(std::string dialogue, std::string label,
                         CopyTime time = CopyTime::BeforeActions);

// The lines with their speaker set.
std::vector<ChainLine> spoken_by(const std::string& speaker, std::vector<ChainLine> lines);

// Words split at runs of spaces and tabs; a word "$" is the empty text.
std::vector<std::string> split_items(const std::string& text);

template <typename Variant>
PredicateNode leaf(Variant value) {
  return PredicateNode{std::make_shared<const TpPredicate>(TpPredicate{std::move(value)}), 1};
}

// A variable named by a word, as written.
VarRef plain_variable(Span name);
// The expression, marked as written in parentheses.
TpExprPtr parenthesized(TpExprPtr expression);
TpPatch read_integer(tp::IntWidth width, tp::Signedness sign, TpExprPtr offset, VarRef target);
// The search of IF, UNLESS and REPLACE_TEXTUALLY in a script: a regular expression, its
// case ignored for the conditions of a copy.
tp::SearchMode condition_search();
tp::SearchMode replace_search(std::uint32_t flags);
// A text operand written as a literal.
TpText literal_text(Span text);

}  // namespace tazel
