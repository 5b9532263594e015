/*
 * Supplies the operations a parser calls while it builds D actions, predicates, expressions and
 * patches. Enter and leave calls must nest in pairs, since they push and pop shared stacks (saved
 * units, branch condition offsets) and count open blocks. Actions completed inside other
 * constructs wait in `pending_actions_` until `finish_d` joins them to the main list. Expression
 * nodes are built bottom up, each carrying its depth and whether it can still be expressed as an
 * older predicate. The statement builders read those marks to choose between the older text-based
 * action forms and the general expression forms.
 */
#include "lang/grammar_context.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "lang/grammar_support.h"

namespace tazel {

// The pending actions go after the main list in reverse order of arrival: with main list A and
// pending P1, P2 the result is A, P2, P1.
void ParseContext::finish_d(std::vector<DAction> actions) {
  d = std::move(actions);
  d.reserve(d.size() + pending_actions_.size());
  for (auto it = pending_actions_.rbegin(); it != pending_actions_.rend(); ++it) {
    d.push_back(std::move(*it));
  }
  // The elements are moved-from by now; clearing keeps a later call from appending them again.
  pending_actions_.clear();
}

// An APPENDI block refers to its dialogue by the name as written.
void ParseContext::enter_appendi(const std::string& name) {
  // The depth check comes first, so a block that is too deep is reported before the unit stack
  // changes.
  enter_open_block();
  // The outer unit, which may be absent, is saved so that nested blocks can each restore their own
  // surroundings.
  saved_units_.push_back(current_unit);
  current_unit = name;
}

// Needs a matching `enter_appendi`, because `back()` on an empty stack is undefined. The block's
// own name is in force while its states are parsed, and the outer unit returns here.
void ParseContext::leave_appendi(std::string name, std::vector<StatePtr> states) {
  --open_blocks_;
  current_unit = std::move(saved_units_.back());
  saved_units_.pop_back();
  pending_actions_.push_back(d::APPEND{std::move(name), std::move(states)});
}

// Lines flagged as the other party are spoken by the current unit, the rest by `name`. Speakers
// keep the spelling they were given; only the chain's own name and its exit name are upper-cased.
void ParseContext::push_chain2(std::string name, std::string label, Chain2Lines lines,
                               std::string exit_name, std::string exit_label) {
  std::string other;
  // The current unit is demanded only when the speaker changes, so a chain with a single speaker
  // works without one.
  if (lines.switched) other = require_current_unit();
  d::CHAIN2 chain{to_upper(name), std::move(label), {}, to_upper(exit_name), std::move(exit_label)};
  chain.lines.reserve(lines.lines.size());
  for (auto& [party, text] : lines.lines) {
    chain.lines.emplace_back(party ? other : name, std::move(text));
  }
  pending_actions_.push_back(std::move(chain));
}

// Conditions of all open branches lie end to end in one string, and the stack records where each
// begins. Entering "A" then "B" records 0 and 3 and leaves "A\r\nB\r\n"; leaving "B" cuts the text
// back to length 3.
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

// Puts the open branch conditions in front of each line's trigger. With "A\r\nB\r\n" open, trigger
// "C" becomes "A\r\nB\r\nC", and a line without a trigger gets "A\r\nB". Outside any branch an
// absent trigger stays absent.
std::vector<ChainLine> ParseContext::branched(std::vector<ChainLine> lines) {
  if (branch_starts_.empty()) return lines;
  // Without a condition of its own, a line takes the conditions without the last CR LF.
  const std::string_view prefix = branch_conditions_;
  for (ChainLine& line : lines) {
    // Each line gets its own copy of the prefix, so the total can grow far beyond the source text.
    // The sum runs on across calls and is checked before the copy is made.
    branch_text_ += prefix.size();
    if (branch_text_ > k_max_branch_text)
      report_error(
          fmt::format("BRANCH conditions longer than {} bytes in all", k_max_branch_text));
    // Subtracting 2 cannot underflow: an open branch has contributed at least its CR LF.
    line.trigger = line.trigger ? std::string(prefix) + *line.trigger
                                : std::string(prefix.substr(0, prefix.size() - 2));
  }
  return lines;
}

// Exactly `k_max_nesting` levels are accepted and the next is reported. NOT has a separate counter
// with the same limit.
void ParseContext::enter_action_if() {
  if (++action_if_depth_ > k_max_nesting) report_too_deep();
}

void ParseContext::enter_not() {
  if (++not_depth_ > k_max_nesting) report_too_deep();
}

// Parentheses draw on the same count as APPENDI and BRANCH blocks, so a mixture of them is limited
// as a whole.
void ParseContext::enter_parentheses() {
  enter_open_block();
}

void ParseContext::enter_open_block() {
  if (++open_blocks_ > k_max_open_blocks) report_too_deep(k_max_open_blocks);
}

// Shared by the block counters and the expression depth checks, so both word the error alike.
std::string too_deep_message(int limit) {
  return "nesting deeper than " + std::to_string(limit) + " levels";
}

void ParseContext::report_too_deep(int limit) { report_error(too_deep_message(limit)); }

void ParseContext::report_error(const std::string& message) const {
  report_parse_error(lexer, message);
}

std::int32_t ParseContext::number_value(std::string_view text) const {
  // The qualification is needed because the member of the same name hides the free function.
  return tazel::number_value(lexer, text);
}

// The dereference relies on `report_error` not returning when there is no unit.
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
  // An empty text leaves the trigger unset instead of storing an empty condition.
  if (!trigger.empty()) transition->trigger = std::move(trigger);
  return transition;
}

TransitionPtr copy_trans(std::string dialogue, std::string label, CopyTime time) {
  auto transition = std::make_shared<Transition>();
  transition->next = CopyTrans{std::move(dialogue), std::move(label), time};
  return transition;
}

// Turns a state with several texts into one state per text, each leading to the next. Label "a"
// with three texts gives "a", then two states with fresh labels, and the last one holds the
// written transitions. `says` must not be empty, because its last element is taken
// unconditionally.
std::vector<StatePtr> ParseContext::build_states(std::string trigger,
                                               std::optional<std::int32_t> weight,
                                               std::string label, std::vector<TlkString> says,
                                               std::vector<TransitionPtr> transitions) const {
  std::vector<StatePtr> states;
  states.reserve(says.size());
  std::string next_label = std::move(label);
  for (std::size_t i = 0; i + 1 < says.size(); ++i) {
    // Reached only with two or more texts, so a plain state needs neither a current unit nor a
    // label source.
    std::string unit = require_current_unit();
    if (chain_labels_ == nullptr) throw Failure("chained states outside a parse of D text");
    std::string following = chain_labels_->fresh();
    // `following` is passed without a move because it is needed again as the next state's own
    // label.
    states.push_back(
        make_chain_state(std::move(says[i]), std::move(next_label), std::move(unit), following));
    next_label = std::move(following);
  }
  states.push_back(
      make_state(std::move(says.back()), std::move(next_label), std::move(transitions)));
  // Trigger and weight belong to the entry state only; the later states are reached through the
  // chain.
  states.front()->trigger = std::move(trigger);
  states.front()->weight = weight;
  return states;
}

std::vector<ChainLine> spoken_by(const std::string& speaker, std::vector<ChainLine> lines) {
  for (ChainLine& line : lines) line.speaker = speaker;
  return lines;
}

std::vector<std::string> split_items(const std::string& text) {
  // Splitting at blanks cannot yield an empty item, so "$" stands for one: "a $ b" gives "a", ""
  // and "b".
  std::vector<std::string> items;
  for (std::string_view word : split_blanks(text))
    items.push_back(word == "$" ? std::string() : std::string(word));
  return items;
}

}  // namespace tazel

namespace tazel {
namespace {

std::shared_ptr<TpExpr> node(ExprOp op) {
  auto result = std::make_shared<TpExpr>();
  result->op = op;
  return result;
}

// Null operands are skipped, so optional arguments may be left out. An empty list gives 0.
int deepest(const std::vector<TpExprPtr>& operands) {
  int depth = 0;
  for (const TpExprPtr& operand : operands)
    if (operand) depth = std::max(depth, operand->depth);
  return depth;
}

// Tells whether an operand can be handed on as bare text. A null or parenthesized expression does
// not qualify, which sends the statement builders to their expression forms.
bool is_word(const TpExprPtr& expression) {
  return expression && !expression->parenthesized &&
         (expression->op == ExprOp::Word || expression->op == ExprOp::Number);
}

// The operands of a chain of AND and OR written without parentheses, in source order, with
// the operators between them.
void flatten_chain(const TpExpr& expression, bool top, std::vector<const TpExpr*>& operands,
                   std::vector<ExprOp>& operators) {
  const bool chain = expression.op == ExprOp::And || expression.op == ExprOp::Or;
  // `top` lets the root be split even when it is itself parenthesized; further down, a
  // parenthesized chain stays a single operand. There is always one operator fewer than operands.
  if (chain && (top || !expression.parenthesized)) {
    flatten_chain(*expression.operands[0], false, operands, operators);
    operators.push_back(expression.op);
    flatten_chain(*expression.operands[1], false, operands, operators);
  } else {
    operands.push_back(&expression);
  }
}

// Declared ahead because `older_chain` and `older_tree` call each other.
TpPredicatePtr older_tree(const TpExpr& expression);

TpPredicatePtr predicate_of(tp::AND value) {
  return std::make_shared<const TpPredicate>(TpPredicate{std::move(value)});
}
TpPredicatePtr predicate_of(tp::OR value) {
  return std::make_shared<const TpPredicate>(TpPredicate{std::move(value)});
}

// The older grouping: NOT binds most tightly, then OR, then AND, which binds most loosely;
// AND and OR group from the left.
TpPredicatePtr older_chain(const TpExpr& expression) {
  std::vector<const TpExpr*> operands;
  std::vector<ExprOp> operators;
  flatten_chain(expression, true, operands, operators);
  TpPredicatePtr all;
  TpPredicatePtr group = older_tree(*operands[0]);
  for (std::size_t i = 0; i < operators.size(); ++i) {
    TpPredicatePtr next = older_tree(*operands[i + 1]);
    if (operators[i] == ExprOp::Or) {
      group = predicate_of(tp::OR{group, next});
      continue;
    }
    all = all ? predicate_of(tp::AND{all, group}) : group;
    group = next;
  }
  // The last run has no AND after it, so it is joined here; without any AND, `all` is null and the
  // run is the whole result.
  return all ? predicate_of(tp::AND{all, group}) : group;
}

// Meant for trees marked `older_form`; it reads the operand slots that `older_predicate` fills.
TpPredicatePtr older_tree(const TpExpr& expression) {
  auto leaf_of = [](auto value) {
    return std::make_shared<const TpPredicate>(TpPredicate{std::move(value)});
  };
  switch (expression.op) {
    case ExprOp::And:
    case ExprOp::Or:
      return older_chain(expression);
    case ExprOp::Not:
      return leaf_of(tp::NOT{older_tree(*expression.operands[0])});
    case ExprOp::FileExists:
      return leaf_of(tp::FILE_EXISTS{expression.operands[0]->text});
    case ExprOp::FileExistsInGame:
      return leaf_of(tp::FILE_EXISTS_IN_GAME{expression.operands[0]->text});
    case ExprOp::FileSize:
      // The number came from a 32-bit value in `older_predicate`, so narrowing it back loses
      // nothing.
      return leaf_of(tp::FILE_SIZE{expression.operands[0]->text,
                                   static_cast<std::int32_t>(expression.number)});
    // Every other operator is taken as FILE_CONTAINS and must have two operands, so a new older
    // predicate needs its own case.
    default:
      return leaf_of(tp::FILE_CONTAINS{expression.operands[0]->text, expression.operands[1]->text});
  }
}

}  // namespace

// Words and numbers count no depth, so that a predicate of words is one level deep as the
// older predicates were.
TpExprPtr ParseContext::word(Span text) const {
  auto result = node(ExprOp::Word);
  result->depth = 0;
  result->text = text.str();
  // A text with '%' stays a Word. Otherwise "12" becomes a Number with value 12, while `text`
  // keeps the spelling for builders that pass it on.
  if (result->text.find('%') == std::string::npos) {
    if (std::optional<std::int64_t> number = parse_wrapping_int64(result->text)) {
      result->op = ExprOp::Number;
      result->number = *number;
    }
  }
  return result;
}

TpExprPtr ParseContext::word_number(std::int32_t number) const {
  auto result = node(ExprOp::Number);
  result->depth = 0;
  result->number = number;
  // The text is filled in too, since `is_word` accepts numbers and its callers read `text`.
  result->text = std::to_string(number);
  return result;
}

TpExprPtr ParseContext::unary(ExprOp op, TpExprPtr operand, bool older_spelling) const {
  auto result = node(op);
  // One newer spelling or operand anywhere below clears the mark up to the root, so the whole
  // condition then stays an expression.
  result->older_form = older_spelling && operand->older_form;
  // Read before the operand is moved away on the next line.
  result->depth = operand->depth + 1;
  result->operands.push_back(std::move(operand));
  if (result->depth > k_max_nesting) report_error(too_deep_message(k_max_nesting));
  return result;
}

TpExprPtr ParseContext::binary(ExprOp op, TpExprPtr left, TpExprPtr right,
                               bool older_spelling) const {
  auto result = node(op);
  result->older_form = older_spelling && left->older_form && right->older_form;
  result->depth = std::max(left->depth, right->depth) + 1;
  result->operands.push_back(std::move(left));
  result->operands.push_back(std::move(right));
  if (result->depth > k_max_nesting) report_error(too_deep_message(k_max_nesting));
  return result;
}

TpExprPtr ParseContext::conditional(TpExprPtr condition, TpExprPtr then_value,
                                    TpExprPtr else_value) const {
  return function(ExprOp::Conditional,
                  {std::move(condition), std::move(then_value), std::move(else_value)});
}

// Unlike `unary` and `binary`, this accepts null operands. A call without operands has depth 1.
TpExprPtr ParseContext::function(ExprOp op, std::vector<TpExprPtr> operands) const {
  auto result = node(op);
  result->depth = deepest(operands) + 1;
  result->operands = std::move(operands);
  if (result->depth > k_max_nesting) report_error(too_deep_message(k_max_nesting));
  return result;
}

TpExprPtr ParseContext::text_function(ExprOp op, TlkString text,
                                      std::vector<TpExprPtr> operands) const {
  // Casting away const is sound here: `function` has just created the node as a mutable object and
  // nobody else holds it.
  auto result = std::const_pointer_cast<TpExpr>(function(op, std::move(operands)));
  result->tlk = std::move(text);
  return result;
}

TpExprPtr ParseContext::search_function(ExprOp op, std::uint32_t flags,
                                        std::vector<TpExprPtr> operands) const {
  auto result = std::const_pointer_cast<TpExpr>(function(op, std::move(operands)));
  // Only the low eight bits of the flags are kept.
  result->flags = static_cast<std::uint8_t>(flags);
  return result;
}

TpExprPtr ParseContext::variable(ExprOp op, VarRef variable) const {
  auto result = node(op);
  // A plain variable counts no depth, like a word; other operators count one level.
  result->depth = op == ExprOp::Variable ? 0 : 1;
  result->variable = std::move(variable);
  return result;
}

// `second` is read only for the file size, as a number, and for the contained text, as a word;
// other operators ignore it.
TpExprPtr ParseContext::older_predicate(ExprOp op, Span file, Span second) const {
  auto result = node(op);
  result->older_form = true;
  result->operands.push_back(word(file));
  if (op == ExprOp::FileSize) result->number = number_value(second.view());
  if (op == ExprOp::FileContains) result->operands.push_back(word(second));
  return result;
}

// Exactly one of the two condition fields is set: the regrouped predicate for an older condition,
// otherwise the expression itself.
tp::ACTION_IF ParseContext::action_if(TpExprPtr condition, std::vector<TpAction> then_actions,
                                      std::vector<TpAction> else_actions) const {
  if (condition->older_form)
    return tp::ACTION_IF{older_tree(*condition), std::move(then_actions), std::move(else_actions),
                         nullptr};
  return tp::ACTION_IF{nullptr, std::move(then_actions), std::move(else_actions),
                       std::move(condition)};
}

TpPatch ParseContext::say(TpExprPtr location, TlkString text) const {
  if (is_word(location)) return tp::SAY{location->text, std::move(text)};
  return tp::SAY_AT{std::move(location), std::move(text), false};
}

// Two bare words give the action for that width with both texts unevaluated, so offset 12 and
// value 3 give WRITE_BYTE{"12", "3"}. Writing the offset as (12) gives WRITE_INTEGER instead.
TpPatch ParseContext::write_integer(tp::IntWidth width, TpExprPtr offset, TpExprPtr value) const {
  if (is_word(offset) && is_word(value)) {
    switch (width) {
      case tp::IntWidth::Byte:
        return tp::WRITE_BYTE{offset->text, value->text};
      case tp::IntWidth::Short:
        return tp::WRITE_SHORT{offset->text, value->text};
      case tp::IntWidth::Long:
        return tp::WRITE_LONG{offset->text, value->text};
    }
  }
  return tp::WRITE_INTEGER{width, std::move(offset), std::move(value)};
}

TpPatch ParseContext::write_text(tp::AsciiForm form, TpExprPtr offset, Span text,
                                 TpExprPtr length) const {
  // A null `length` means none was given; any length, even a bare word, requires the general form.
  if (form == tp::AsciiForm::Plain && is_word(offset) && !length)
    return tp::WRITE_ASCII{offset->text, text.str()};
  return tp::WRITE_TEXT{form, std::move(offset), text.str(), std::move(length)};
}

TpPatch ParseContext::resize_bytes(tp::Resize how, TpExprPtr offset, TpExprPtr count) const {
  // Being a word is not enough here, because the simple forms store integers: a word that does not
  // parse as a number keeps the expression form.
  const bool numbers = is_word(offset) && is_word(count) &&
                       parse_wrapping_int32(offset->text) && parse_wrapping_int32(count->text);
  if (numbers) {
    const std::int32_t amount = number_value(count->text);
    const std::int32_t at = number_value(offset->text);
    if (how == tp::Resize::Insert) return tp::INSERT_BYTES{at, amount};
    return tp::DELETE_BYTES{at, amount};
  }
  return tp::RESIZE_BYTES{how, std::move(offset), std::move(count)};
}

TpAction ParseContext::stamp(const SourceMark& mark, TpAction action) const {
  action.source = StatementSource{mark.line, mark.keyword};
  return action;
}

TpPatch ParseContext::stamp(const SourceMark& mark, TpPatch patch) const {
  patch.source = StatementSource{mark.line, mark.keyword};
  return patch;
}

VarRef plain_variable(Span name) {
  VarRef variable;
  variable.name = name.str();
  return variable;
}

// Marks a copy, so other holders of the node see no change. The copy keeps depth and `older_form`,
// so parentheses cost no nesting level and do not make an older condition newer.
TpExprPtr parenthesized(TpExprPtr expression) {
  if (expression->parenthesized) return expression;
  auto result = std::make_shared<TpExpr>(*expression);
  result->parenthesized = true;
  return result;
}

TpPatch read_integer(tp::IntWidth width, tp::Signedness sign, TpExprPtr offset, VarRef target) {
  return tp::READ_INTEGER{width, sign, std::move(offset), std::move(target)};
}

// In the field order `replace_search` uses, this means not exact and ignoring case.
tp::SearchMode condition_search() { return tp::SearchMode{false, true}; }

tp::SearchMode replace_search(std::uint32_t flags) {
  return tp::SearchMode{(flags & k_regexp_exact) != 0, (flags & k_regexp_case_insensitive) != 0};
}

TpText literal_text(Span text) { return TpText{LocalString{text.view(), {}}, 0}; }

}  // namespace tazel
