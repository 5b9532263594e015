/*
 * Runs the script statements that steer an install: assignments, arrays, conditions, loops,
 * functions, macros, includes and messages. The run_later_action and run_later_patch overloads
 * near the end pick a helper by statement type, and the helpers hand nested bodies back to
 * run_action or run_patch, so execution is recursive. Action forms pass a null target where patch
 * forms pass the buffer being edited, which lets one template serve both. Results travel through
 * the script's environment, so ctx.script must be set before a statement runs. Errors leave as
 * Failure exceptions, which throw_located can turn into a message with file, line and keyword.
 */
#include "install/statements.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/overloaded.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "install/actions.h"
#include "install/builtin_functions.h"
#include "install/file_actions.h"
#include "install/patches.h"
#include "install/scripts.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Works on single bytes: A to Z plus the accented capitals of Latin-1, each 32 below its small
// letter, so 65 becomes 97 and 192 becomes 224. Bytes 215 and 223 are left out because they are
// the multiplication sign and the sharp s, which have no small letter 32 higher.
std::string lower_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Where char is signed, a byte such as 192 would be negative and fail the range tests, hence
    // the unsigned copy.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 192 && byte <= 214) ||
        (byte >= 216 && byte <= 222))
      c = static_cast<char>(byte + 32);
  }
  return result;
}

Environment& variables(RunContext& ctx) {
  return ctx.script->environment;
}

// The bodies of statements: actions run through the action dispatcher, patches on the
// statement's target.
void run_body(RunContext& ctx, PatchTarget*, const std::vector<TpAction>& body) {
  for (const TpAction& action : body) run_action(ctx, action);
}
// Dereferences the target, so it must not be null here, while the action overload ignores it. The
// body's element type selects the overload, which is how the templates below call run_body without
// knowing which form they serve.
void run_body(RunContext& ctx, PatchTarget* target, const std::vector<TpPatch>& body) {
  for (const TpPatch& patch : body) run_patch(ctx, *target, patch);
}

// The patches of a loop's init and step, on the loop's target or, for an action loop, on
// none.
void run_loop_patches(RunContext& ctx, PatchTarget* target, const std::vector<TpPatch>& patches) {
  if (target) {
    run_body(ctx, target, patches);
    return;
  }
  // An action loop still has patches for its init and step, and the patch overload needs a real
  // target. This empty one has no buffer to offer, so those patches can work on variables only.
  PatchTarget none{{}, 0, false};
  run_body(ctx, &none, patches);
}

// The right-hand side is evaluated before the old value is read, and the result is stored once at
// the end. If either evaluation or the division throws, the target keeps its old value.
void assign(RunContext& ctx, PatchTarget* target, const tp::SET& set) {
  Evaluation evaluation(ctx, target);
  const std::int64_t value = evaluation->integer(*set.value);
  std::int64_t result = value;
  // A plain set doesn't read the target, so only the compound forms depend on what it held before.
  if (set.op != tp::AssignOp::Set) {
    const std::int64_t current = evaluation->word_integer(evaluation->variable_name(set.target));
    // Signed overflow is undefined in C++, so the sums are done unsigned and wrap modulo 2 to the
    // 64th: the largest 64-bit integer plus 1 becomes the smallest.
    const auto a = static_cast<std::uint64_t>(current);
    const auto b = static_cast<std::uint64_t>(value);
    switch (set.op) {
      case tp::AssignOp::Add:
        result = static_cast<std::int64_t>(a + b);
        break;
      case tp::AssignOp::Subtract:
        result = static_cast<std::int64_t>(a - b);
        break;
      case tp::AssignOp::Multiply:
        result = static_cast<std::int64_t>(a * b);
        break;
      default:
        if (value == 0) throw Failure("division by zero");
        // The smallest 64-bit integer divided by -1 does not fit and would trap on some machines,
        // so -1 is handled as a wrapping negation. Other divisors truncate toward zero: 7 by 2
        // gives 3, and -7 by 2 gives -3.
        result = value == -1 ? static_cast<std::int64_t>(0 - a) : current / value;
        break;
    }
  }
  store(ctx, *evaluation, set.target, Value(result));
}

// The text is complete before the store, so one that uses the target's own old value still sees
// it.
void sprint(RunContext& ctx, PatchTarget* target, const tp::SPRINT& sprint) {
  Evaluation evaluation(ctx, target);
  std::string text = evaluation->text(sprint.value);
  store(ctx, *evaluation, sprint.target, Value(std::move(text)));
}

// Resolves the name of the array alone. The reference is copied and stripped of its element part,
// since with the keys left in, the name of one element could come back instead.
std::string array_name(Evaluator& evaluator, const VarRef& array) {
  VarRef plain = array;
  plain.element = false;
  plain.keys.clear();
  return evaluator.variable_name(plain);
}

void define_array(RunContext& ctx, const tp::DEFINE_ARRAY& define) {
  Evaluation evaluation(ctx, nullptr);
  const std::string name = array_name(*evaluation, define.array);
  // Keys are the positions written as decimal text, so three values land under "0", "1" and "2".
  // Values are expanded one at a time, just before each is written, so a later value can use an
  // earlier element. Nothing is cleared first: two values written over an array with keys 0 to 4
  // replace only 0 and 1.
  for (std::size_t i = 0; i < define.values.size(); ++i)
    variables(ctx).set_element(name, {std::to_string(i)},
                               Value(expand(define.values[i], variables(ctx))));
}

void define_associative_array(RunContext& ctx, const tp::DEFINE_ASSOCIATIVE_ARRAY& define) {
  Evaluation evaluation(ctx, nullptr);
  const std::string name = array_name(*evaluation, define.array);
  // Key parts and value are expanded when their entry's turn comes, so an entry can refer to those
  // before it. If two entries expand to the same key, the later one is written last and wins.
  for (const tp::AssociativeEntry& entry : define.entries) {
    ArrayKey key;
    for (const std::string& part : entry.keys) key.push_back(expand(part, variables(ctx)));
    variables(ctx).set_element(name, key, Value(expand(entry.value, variables(ctx))));
  }
}

void clear_array(RunContext& ctx, const tp::CLEAR_ARRAY& clear) {
  Evaluation evaluation(ctx, nullptr);
  variables(ctx).clear_array(array_name(*evaluation, clear.array));
}

// The target is both source and destination, so it must already be set; an unset name is a failure
// rather than an empty text.
void change_case(RunContext& ctx, const tp::CHANGE_CASE& change) {
  Evaluation evaluation(ctx, nullptr);
  const std::string name = evaluation->variable_name(change.target);
  const Value* value = variables(ctx).find(name);
  if (!value) throw Failure(fmt::sprintf("variable %s is not set", name));
  // Takes its own copy, because the store below overwrites the variable that value points to.
  const std::string text = value->text();
  store(ctx, *evaluation, change.target,
        Value(change.to == tp::LetterCase::Upper ? to_upper(text) : lower_case(text)));
}

void get_strref(RunContext& ctx, PatchTarget* target, const tp::GET_STRREF& get) {
  Evaluation evaluation(ctx, target);
  const std::int64_t strref = evaluation->integer(*get.strref);
  // Valid numbers run from 0 to size - 1: with 100 strings, 99 is accepted while 100 and -1 fail.
  // The sign is tested first so that the cast to an unsigned type only sees non-negative numbers.
  if (strref < 0 || static_cast<std::size_t>(strref) >= ctx.game.dialog.size())
    throw Failure(fmt::sprintf("string %d is not in the string table", strref));
  store(ctx, *evaluation, get.target,
        Value(std::string(ctx.game.dialog.text(static_cast<std::size_t>(strref)))));
}

void read_line(RunContext& ctx, const tp::READLN& read) {
  Evaluation evaluation(ctx, nullptr);
  std::optional<std::string> line = read_console_line();
  // When no line can be read the variable is still set, to an empty text, so the script can't tell
  // that from an empty line.
  store(ctx, *evaluation, read.target, Value(line ? *line : std::string()));
}

// The evaluator lives for one test only and is gone before the caller runs a body. Loops therefore
// test again each pass against the current variables and buffer.
bool holds(RunContext& ctx, PatchTarget* target, const TpExpr& condition) {
  Evaluation evaluation(ctx, target);
  return evaluation->truth(condition);
}

// The condition is tested once, before either body starts, so a then-body that changes the tested
// variables can't also bring in the else-body.
template <typename S>
void run_if(RunContext& ctx, PatchTarget* target, const tp::If<S>& statement) {
  run_body(ctx, target,
           holds(ctx, target, *statement.condition) ? statement.then_body : statement.else_body);
}

// The integer a value stands for: its text, or the integer held by the variable it names
// (PATCH_MATCH opcode WITH 12 ...), as in a numeric context.
std::optional<std::int64_t> match_integer(const Environment& environment, const std::string& text) {
  // A number wins over a variable of the same name. The lookup goes one step only: if n holds
  // "12", the text "n" stands for 12, but if n holds "m" the result is empty even when m holds a
  // number.
  if (std::optional<std::int64_t> number = read_integer(text)) return number;
  const Value* value = environment.find(text);
  return value ? read_integer(value->text()) : std::nullopt;
}

// Values compare as numbers when both are integers, else as texts.
bool matches(const Environment& environment, Evaluator& evaluator, const TpExpr& subject,
             const TpExpr& value) {
  // Both sides go through the same reading. With opcode holding 12, the subject text "opcode"
  // equals the value "12" as a number; "abc" against "12", with no variable abc, falls back to
  // comparing texts and differs.
  const std::string a = evaluator.text(subject);
  const std::string b = evaluator.text(value);
  const std::optional<std::int64_t> x = match_integer(environment, a);
  const std::optional<std::int64_t> y = match_integer(environment, b);
  if (x && y) return *x == *y;
  return a == b;
}

// Cases are tried in order and the first that fits runs alone, with no falling through to the
// next. The default body runs only when none was taken.
template <typename S>
void run_match(RunContext& ctx, PatchTarget* target, const tp::Match<S>& match) {
  Evaluation evaluation(ctx, target);
  for (const tp::MatchCase<S>& c : match.cases) {
    bool equal = false;
    // Once a value has matched, the rest of the case's values are not evaluated. The subject is
    // evaluated anew for each value that is tried.
    for (const TpExprPtr& value : c.values)
      equal = equal || matches(variables(ctx), *evaluation, *match.subject, *value);
    if (!equal) continue;
    // A case whose value matches but whose extra condition is false doesn't end the search: a
    // later case with the same value can still be taken.
    if (c.when && !evaluation->truth(*c.when)) continue;
    run_body(ctx, target, c.body);
    return;
  }
  run_body(ctx, target, match.default_body);
}

// The counter is raised before the test, so exactly k_max_loop_passes passes are allowed and the
// next one throws before its body starts. The counter belongs to one run of one loop, so an inner
// loop starts from zero each time it is entered.
void count_pass(long& passes) {
  if (++passes > k_max_loop_passes)
    throw Failure(fmt::sprintf("the loop did not end after %d passes", k_max_loop_passes));
}

// Init runs once, even if the condition is false from the start, and step runs after each body. No
// scope is opened, so the loop variable outlives the loop: counting from 0 while below 3 makes
// three passes and leaves it at 3.
template <typename S>
void run_for(RunContext& ctx, PatchTarget* target, const tp::For<S>& loop) {
  long passes = 0;
  for (run_loop_patches(ctx, target, loop.init); holds(ctx, target, *loop.condition);
       run_loop_patches(ctx, target, loop.step)) {
    count_pass(passes);
    run_body(ctx, target, loop.body);
  }
}

template <typename S>
void run_while(RunContext& ctx, PatchTarget* target, const tp::While<S>& loop) {
  long passes = 0;
  while (holds(ctx, target, *loop.condition)) {
    // Counted only after the condition has held, so a loop that finishes exactly at the limit is
    // not refused.
    count_pass(passes);
    run_body(ctx, target, loop.body);
  }
}

template <typename S>
void run_for_each(RunContext& ctx, PatchTarget* target, const tp::ForEach<S>& loop) {
  std::vector<std::string> items;
  items.reserve(loop.items.size());
  // The whole list is expanded before the first pass, so a body that changes variables used in
  // later items doesn't alter what they become.
  for (const std::string& item : loop.items) items.push_back(expand(item, variables(ctx)));
  for (std::string& item : items) {
    // A fresh evaluator for each pass, so the loop variable's own name is resolved against what
    // the previous body left behind.
    Evaluation evaluation(ctx, target);
    store(ctx, *evaluation, loop.variable, Value(std::move(item)));
    run_body(ctx, target, loop.body);
  }
}

// Walks an array, giving the body the key and the value as variables. Only the key list is fixed
// at the start; values are looked up when their turn comes, so a body can change the value that a
// later pass will see.
template <typename S>
void run_php_each(RunContext& ctx, PatchTarget* target, const tp::PhpEach<S>& loop) {
  Evaluation evaluation(ctx, target);
  const std::string array = array_name(*evaluation, loop.array);
  // The keys as they were when the loop began: the body may add to the array.
  const std::vector<ArrayKey> keys = variables(ctx).keys(array);
  // A key of fewer parts than the one before unsets the parts it lacks.
  std::size_t parts_set = 0;
  for (const ArrayKey& key : keys) {
    Evaluation pass(ctx, target);
    const Value* value = variables(ctx).find(element_name(array, key));
    const std::string key_name = pass->variable_name(loop.key);
    // The first part goes to the key variable itself and the others to numbered names: with key
    // variable k, the key (a, b, c) sets k to a, k_1 to b and k_2 to c.
    for (std::size_t i = 0; i < key.size(); ++i)
      variables(ctx).set(i == 0 ? key_name : key_name + "_" + std::to_string(i), Value(key[i]));
    // After a three-part key, a one-part key unsets k_1 and k_2, which would otherwise still hold
    // the earlier parts. Starting from at least 1 keeps k itself out of this, even for an empty
    // key.
    for (std::size_t i = std::max<std::size_t>(key.size(), 1); i < parts_set; ++i)
      variables(ctx).unset(key_name + "_" + std::to_string(i));
    // Keeps the longest length seen so far, so the range to unset covers names set several passes
    // ago.
    parts_set = std::max(parts_set, key.size());
    // The body may have removed this key in an earlier pass; it is then still visited, with an
    // empty value.
    store(ctx, *pass, loop.value, value ? *value : Value());
    run_body(ctx, target, loop.body);
  }
}

void print(RunContext& ctx, const tp::PRINT& print) {
  run_print(ctx, print);
}

// Execution goes on after a warning; the flag on the script keeps a record that one was given.
void warn(RunContext& ctx, const tp::WARN& warn) {
  log_and_print("\nWARNING: %s\n", message_text(ctx, warn.message));
  ctx.script->warned = true;
}

// Declared as not returning, so run_fail has to leave by an exception.
[[noreturn]] void fail(RunContext& ctx, const tp::FAIL& fail) {
  run_fail(ctx, fail);
}

// The message is printed and logged before the throw, so it appears whatever the handler does.
// AbortRun is thrown in place of Failure, which lets handlers tell an abort from a failed
// statement.
[[noreturn]] void abort_run(RunContext& ctx, const tp::ABORT& abort) {
  const std::string text = message_text(ctx, abort.message);
  log_and_print("FAILURE:\n%s\n", text);
  throw AbortRun(text);
}

// The text to patch is evaluated against the outer target, then becomes the buffer of a new,
// separate target. The inner patches therefore don't touch the outer buffer, and their effects
// come back through variables.
void inner_patch(RunContext& ctx, PatchTarget* outer, const tp::INNER_PATCH& inner) {
  Evaluation evaluation(ctx, outer);
  std::string bytes = evaluation->text(inner.buffer);
  PatchTarget target{std::move(bytes), 0, true};
  // Measured on the target's buffer, since bytes has been moved from. The value stays at the
  // starting length even if the patches grow or shrink the buffer.
  target.source_size = static_cast<std::int64_t>(target.buffer.size());
  run_body(ctx, &target, inner.patches);
  // Without a variable to save to, the patched bytes are dropped. The store comes after all inner
  // patches, so if one throws the variable is left as it was.
  if (inner.save) {
    Evaluation after(ctx, outer);
    store(ctx, *after, *inner.save, Value(std::move(target.buffer)));
  }
}

void inner_patch_file(RunContext& ctx, PatchTarget* outer, const tp::INNER_PATCH_FILE& inner) {
  const std::string resource = expand(inner.resource, variables(ctx));
  // Upper case is used for the lookup only; the target keeps the name as the script spelled it.
  const SplitName name = split_ext(to_upper(resource));
  PatchTarget target{load_resource(ctx.game, Lookup::SearchFolders, name.base, name.ext).bytes, 0,
                     true};
  target.source_size = static_cast<std::int64_t>(target.buffer.size());
  target.file = resource;
  (void)outer;
  // The buffer is a local copy and isn't written back here: what remains afterwards is what the
  // patches stored elsewhere, such as in variables.
  run_body(ctx, &target, inner.patches);
}

// Functions and macros.

// The depth of nested calls and INCLUDEs, kept bounded on every path.
class CallDepth {
 public:
  explicit CallDepth(RunContext& ctx, const char* what = "function calls") : script_(*ctx.script) {
    // Tested before the count is raised. A constructor that throws has no destructor run, so a
    // refused level leaves the count balanced. With k_max_call_depth levels open, the next one is
    // refused.
    if (script_.call_depth >= k_max_call_depth)
      throw Failure(fmt::sprintf("%s nested deeper than %d levels", what, k_max_call_depth));
    ++script_.call_depth;
  }
  ~CallDepth() { --script_.call_depth; }
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;

 private:
  ScriptState& script_;
};

// Kept in order, INT_VAR arguments before STR_VAR ones. They are assigned in that order, so when a
// name occurs twice the later value wins.
struct Arguments {
  std::vector<std::pair<std::string, Value>> values;
};

// The arguments of a call, evaluated in the caller: INT_VAR as expressions, STR_VAR as
// expanded texts; a bare name passes the caller's variable.
Arguments evaluate_arguments(RunContext& ctx, PatchTarget* target,
                             const tp::LAUNCH_FUNCTION& call) {
  Evaluation evaluation(ctx, target);
  Arguments arguments;
  for (const tp::IntArgument& argument : call.int_vars)
    arguments.values.emplace_back(argument.name, Value(evaluation->integer(*argument.value)));
  // A bare name that isn't set in the caller adds no argument, so the parameter's default stands.
  // Values are copied here, before the function's scope opens.
  for (const tp::StrArgument& argument : call.str_vars) {
    if (argument.value) {
      arguments.values.emplace_back(argument.name, Value(evaluation->text(*argument.value)));
    } else if (const Value* value = variables(ctx).find(argument.name)) {
      arguments.values.emplace_back(argument.name, *value);
    }
  }
  return arguments;
}

// Must run inside the function's own scope, or the parameters would overwrite the caller's
// variables. Defaults are evaluated in declaration order, also for parameters the call supplies,
// and the arguments go on top. With a defaulting to 5, b to a + 1, and a call passing a = 10, b is
// 6: it was worked out before a became 10.
template <typename Definition>
void set_parameters(RunContext& ctx, PatchTarget* target, const Definition& function,
                    const Arguments& arguments) {
  Evaluation evaluation(ctx, target);
  for (const tp::IntParameter& parameter : function.int_vars) {
    // A parameter with no default starts at 0, or as an empty text for STR_VAR, so the body finds
    // it set.
    const std::int64_t value =
        parameter.default_value ? evaluation->integer(*parameter.default_value) : 0;
    variables(ctx).set(parameter.name, Value(value));
  }
  for (const tp::StrParameter& parameter : function.str_vars) {
    std::string value = parameter.default_value ? evaluation->text(*parameter.default_value) : "";
    variables(ctx).set(parameter.name, Value(std::move(value)));
  }
  // Names aren't compared with the declared parameters, so an extra argument simply becomes one
  // more variable in the scope.
  for (const auto& [name, value] : arguments.values) variables(ctx).set(name, value);
}

// Carries results across the end of the function's scope: values copied from the callee, filed
// under the names the caller wants.
struct Returned {
  std::vector<std::pair<std::string, Value>> values;
  std::vector<std::pair<std::string, ArrayContents>> arrays;
};

// Runs before the arguments are evaluated and the body starts, so a call asking for an undeclared
// result fails without having changed anything.
template <typename Definition>
void check_returns(const Definition& function, const tp::LAUNCH_FUNCTION& call) {
  auto declared = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const tp::ReturnBinding& binding : call.rets)
    if (!declared(function.rets, binding.callee))
      throw Failure(fmt::sprintf("function %s returns no variable %s", call.name, binding.callee));
  for (const tp::ReturnBinding& binding : call.ret_arrays)
    if (!declared(function.ret_arrays, binding.callee))
      throw Failure(fmt::sprintf("function %s returns no array %s", call.name, binding.callee));
}

// The order matters: check the returns, evaluate arguments in the caller, open the scope, set
// parameters, run the body, copy the results out, close the scope, and only then assign them. If
// the body throws, no result reaches the caller.
template <typename Definition>
void call_function(RunContext& ctx, PatchTarget* target, const Definition& function,
                   const tp::LAUNCH_FUNCTION& call) {
  check_returns(function, call);
  const Arguments arguments = evaluate_arguments(ctx, target, call);
  CallDepth depth(ctx);
  Returned returned;
  {
    // The block ends this scope before the results are assigned below; assigned inside it, they
    // would be lost along with the function's other variables.
    Environment::Scope scope(variables(ctx));
    set_parameters(ctx, target, function, arguments);
    run_body(ctx, target, function.body);
    for (const tp::ReturnBinding& binding : call.rets) {
      // A declared result the body never set gives a warning, and the caller's variable keeps what
      // it had.
      if (const Value* value = variables(ctx).find(binding.callee))
        returned.values.emplace_back(binding.caller, *value);
      else
        log_and_print("WARNING: function %s did not set its RET variable %s\n", call.name,
                      binding.callee);
    }
    for (const tp::ReturnBinding& binding : call.ret_arrays)
      returned.arrays.emplace_back(binding.caller, variables(ctx).array_contents(binding.callee));
  }
  // The function's scope is closed by now, so these names are the caller's. An array result goes
  // through replace_array instead of being written element by element over the old one.
  for (auto& [name, value] : returned.values) variables(ctx).set(name, std::move(value));
  for (auto& [name, contents] : returned.arrays) variables(ctx).replace_array(name, contents);
}

void launch_action_function(RunContext& ctx, const tp::LAUNCH_FUNCTION& call) {
  // The script's own functions come first, so one with the same name as a built-in function takes
  // its place.
  if (auto function = ctx.script->functions.action_function(call.name)) {
    call_function(ctx, nullptr, *function, call);
    return;
  }
  Evaluation evaluation(ctx, nullptr);
  if (run_builtin_action_function(ctx, call, *evaluation)) return;
  throw Failure(fmt::sprintf("no action function named %s", call.name));
}

void launch_patch_function(RunContext& ctx, PatchTarget& target, const tp::LAUNCH_FUNCTION& call) {
  // Names are looked up as patch function, then dimorphic function, then built-in; a patch
  // function hides the others of its name.
  if (auto function = ctx.script->functions.patch_function(call.name)) {
    call_function(ctx, &target, *function, call);
    return;
  }
  // A dimorphic function's actions run as INNER_ACTION's do, beside the buffer.
  if (auto function = ctx.script->functions.dimorphic_function(call.name)) {
    // The target is passed for the arguments and defaults, which may read the buffer. The body
    // itself consists of actions, so run_body ignores it.
    call_function(ctx, &target, *function, call);
    return;
  }
  Evaluation evaluation(ctx, &target);
  if (run_builtin_patch_function(ctx, target, call, *evaluation)) return;
  throw Failure(fmt::sprintf("no patch function named %s", call.name));
}

// The variables a macro's LOCAL_SET and LOCAL_SPRINT name get their old values back when the
// macro ends, on every path.
class MacroLocals {
 public:
  MacroLocals(RunContext& ctx, PatchTarget* target, const std::vector<TpPatch>& locals)
      : ctx_(ctx) {
    // Old values are all saved before any local is set. A name listed twice is therefore saved
    // twice with the same value from before the macro, not with the first local's value.
    for (const TpPatch& local : locals) {
      // Only SET and SPRINT name a variable to save; other statements yield null and are skipped
      // here, though they still run below.
      const VarRef* name = std::visit(
          Overloaded{[](const tp::SET& set) -> const VarRef* { return &set.target; },
                     [](const tp::SPRINT& sprint) -> const VarRef* { return &sprint.target; },
                     [](const auto&) -> const VarRef* { return nullptr; }},
          static_cast<const TpPatch::variant&>(local));
      if (!name) continue;
      Evaluation evaluation(ctx, target);
      const std::string variable = evaluation->variable_name(*name);
      const Value* old = variables(ctx).find(variable);
      // An empty optional records that the variable didn't exist, which is different from holding
      // an empty text: the destructor then unsets it.
      saved_.emplace_back(variable, old ? std::optional<Value>(*old) : std::nullopt);
    }
    // Runs through the loop helper because an action macro has a null target while its locals are
    // patches.
    run_loop_patches(ctx, target, locals);
  }
  ~MacroLocals() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        variables(ctx_).set(it->first, *it->second);
      else
        variables(ctx_).unset(it->first);
    }
  }
  MacroLocals(const MacroLocals&) = delete;
  MacroLocals& operator=(const MacroLocals&) = delete;

 private:
  RunContext& ctx_;
  std::vector<std::pair<std::string, std::optional<Value>>> saved_;
};

// Unlike call_function, this opens no variable scope: the body works directly on the caller's
// variables, and what it sets stays set, apart from the declared locals.
template <typename Macro>
void call_macro(RunContext& ctx, PatchTarget* target, const Macro& macro) {
  CallDepth depth(ctx);
  MacroLocals locals(ctx, target, macro.locals);
  run_body(ctx, target, macro.body);
}

void launch_action_macro(RunContext& ctx, const tp::LAUNCH_MACRO& launch) {
  // Macros have no built-in set to fall back on, so an unknown name fails at once.
  auto macro = ctx.script->functions.action_macro(launch.name);
  if (!macro) throw Failure(fmt::sprintf("no action macro named %s", launch.name));
  call_macro(ctx, nullptr, *macro);
}

void launch_patch_macro(RunContext& ctx, PatchTarget& target, const tp::LAUNCH_MACRO& launch) {
  auto macro = ctx.script->functions.patch_macro(launch.name);
  if (!macro) throw Failure(fmt::sprintf("no patch macro named %s", launch.name));
  call_macro(ctx, &target, *macro);
}

// INCLUDE: each file's actions (or patches) run in place, the file named in the messages of
// their errors meanwhile. Files that include themselves stop at the depth that calls stop at.
class RunningFile {
 public:
  RunningFile(RunContext& ctx, std::string file)
      : script_(*ctx.script), depth_(ctx, "included files") {
    // The depth member is built before this line. If it throws, the name has not been pushed and
    // the destructor doesn't run, so the pushes and pops stay paired.
    script_.files.push_back(std::move(file));
  }
  ~RunningFile() { script_.files.pop_back(); }
  RunningFile(const RunningFile&) = delete;
  RunningFile& operator=(const RunningFile&) = delete;

 private:
  ScriptState& script_;
  CallDepth depth_;
};

std::string included_text(RunContext& ctx, const std::string& file) {
  if (!mod_file_exists(*ctx.script, file))
    throw Failure(fmt::sprintf("cannot find the included file %s", file));
  return read_mod_file(*ctx.script, file);
}

// Returns the parsed form of a file, reusing an earlier parse when name and contents are the same.
// The result is shared, so a caller can go on running it even if a nested INCLUDE replaces the
// cache entry.
template <typename Parsed, typename Parse>
std::shared_ptr<const Parsed> included(
    RunContext& ctx, const std::string& file, tp::Parsing parsing,
    std::unordered_map<std::string, std::shared_ptr<const Parsed>>& cache, Parse parse) {
  // The file is read on each call, since its text is part of the key; what the cache saves is the
  // parsing.
  std::string text = included_text(ctx, file);
  // Cached by name and contents, so that a file written meanwhile is read again.
  std::string key = file;
  // The zero byte keeps name and text apart: without it, file "ab" with text "c" and file "a" with
  // text "bc" would share the key "abc".
  key += '\0';
  key += text;
  // Other parsing modes skip the lookup but still store their result below, where a later cached
  // INCLUDE can find it.
  if (parsing == tp::Parsing::Cached) {
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
  }
  auto parsed = std::make_shared<const Parsed>(parse(file, text));
  // Inline files are defined on a fresh parse only; a cache hit returns before this and relies on
  // the earlier definition.
  for (const InlineFile& inline_file : parsed->inline_files)
    ctx.script->inline_files.define(inline_file);
  cache[key] = parsed;
  return parsed;
}

void include_actions(RunContext& ctx, const tp::INCLUDE& include) {
  for (const std::string& written : include.files) {
    // Expanded when its turn comes, so a file run earlier in the list can set variables that a
    // later name uses.
    const std::string file = expand(written, variables(ctx));
    auto parsed = included(
        ctx, file, include.parsing, ctx.script->included_actions,
        [](const std::string& name, const std::string& text) { return parse_tpa(name, text); });
    // Created after reading and parsing, so that a missing file is still reported from the file
    // that asked for it.
    RunningFile running(ctx, file);
    run_body(ctx, nullptr, parsed->actions);
  }
}

void include_patches(RunContext& ctx, PatchTarget& target, const tp::INCLUDE& include) {
  for (const std::string& written : include.files) {
    const std::string file = expand(written, variables(ctx));
    // Uses a cache of its own, because the same text parsed as patches gives a different type from
    // that parsed as actions. The patches then run on the including statement's target.
    auto parsed = included(
        ctx, file, include.parsing, ctx.script->included_patches,
        [](const std::string& name, const std::string& text) { return parse_tpp(name, text); });
    RunningFile running(ctx, file);
    run_body(ctx, &target, parsed->patches);
  }
}

// The built-in variables stay, the component's number among them.
void clear_everything(RunContext& ctx) {
  const Value* number = ctx.script->environment.find("COMPONENT_NUMBER");
  std::optional<Value> component_number;
  // Copied before the reset, which destroys the variable that number points to.
  if (number) component_number = *number;
  ctx.script->environment.reset();
  // Puts back the variables that can be derived from the context. The component's number isn't
  // among those it sets, which is why it is carried over by hand.
  set_run_variables(ctx);
  if (component_number) ctx.script->environment.set("COMPONENT_NUMBER", *component_number);
  // Functions and macros defined so far are gone after this and must be defined again before a
  // launch. The caches of parsed INCLUDE files are not touched here.
  ctx.script->functions.clear();
  ctx.script->tables.clear();
  ctx.script->later_entries.clear();
  forget_script_ids(ctx);
}

}  // namespace

// Ties an evaluator to the script's variables and, if there is one, the target's buffer. The
// buffer is passed by pointer, so the target must outlive this object. With a null target, or one
// without a buffer, expressions get a null buffer and a source size of 0.
Evaluation::Evaluation(RunContext& context, const PatchTarget* target)
    : host_(context),
      buffer_{target && target->has_buffer ? &target->buffer : nullptr,
              target ? target->source_size : 0, std::nullopt},
      evaluator_(context.script->environment, host_, context.script->regexps, &buffer_) {}

// The common way for statements to write a variable. A plain reference has its name resolved by
// the evaluator; an element reference is split into array name and key so that it is recorded as
// part of the array.
void store(RunContext& context, Evaluator& evaluator, const VarRef& variable, Value value) {
  Environment& environment = context.script->environment;
  if (!variable.element) {
    environment.set(evaluator.variable_name(variable), std::move(value));
    return;
  }
  // The array name is expanded only if the reference is marked as evaluated, whereas the key parts
  // are expanded in either case.
  const std::string array = variable.evaluated ? expand(variable.name, environment) : variable.name;
  ArrayKey key;
  for (const std::string& part : variable.keys) key.push_back(expand(part, environment));
  environment.set_element(array, key, std::move(value));
}

// Expands only under the script's auto_eval_strings setting; without it, or outside a script, the
// text comes back as written.
std::string older_text(RunContext& context, const std::string& text) {
  if (!context.script || !context.script->auto_eval_strings) return text;
  return expand(text, context.script->environment);
}

// Only strings that carry their own text are affected; any other kind comes back unchanged, as
// does everything outside a script. Of the four fields the two texts are expanded, while the
// sounds are copied as they are.
TlkString literal_tlk_text(RunContext& context, const TlkString& text, Expansion when) {
  const auto* local = std::get_if<LocalString>(&text);
  if (!local || !context.script) return text;
  if (when == Expansion::UnderAutoEval && !context.script->auto_eval_strings) return text;
  const Environment& environment = context.script->environment;
  return LocalString{expand(local->male_text(), environment), local->male_sound(),
                     expand(local->female_text(), environment), local->female_sound()};
}

// Never returns: it rethrows the cause as a StatementFailure that says where it happened. It needs
// context.script for the file name, so it can only be used while a script is running.
void throw_located(RunContext& context, const StatementSource& source,
                   const std::exception& cause) {
  // A Failure contributes its bare message; other errors and foreign exceptions go through
  // describe_exception.
  const auto* error = dynamic_cast<const Error*>(&cause);
  std::string reason =
      error && error->kind() == Error::Kind::Failure ? error->message() : describe_exception(cause);
  // A message that starts with the statement's name says it once.
  const std::string prefix = std::string(source.keyword) + ": ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  throw StatementFailure(fmt::sprintf("[%s] line %d, %s: %s", context.script->current_file(),
                                      source.line, source.keyword, reason));
}

// The action forms begin here. They pass a null target, so expressions in them have no buffer to
// read.
void run_later_action(RunContext& ctx, const tp::SET& a) {
  assign(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::SPRINT& a) {
  sprint(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_ARRAY& a) {
  define_array(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_ASSOCIATIVE_ARRAY& a) {
  define_associative_array(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::CLEAR_ARRAY& a) {
  clear_array(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::CHANGE_CASE& a) {
  change_case(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::GET_STRREF& a) {
  get_strref(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::READLN& a) {
  read_line(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::ACTION_MATCH& a) {
  run_match(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::OUTER_FOR& a) {
  run_for(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::OUTER_WHILE& a) {
  run_while(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::ACTION_FOR_EACH& a) {
  run_for_each(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::ACTION_PHP_EACH& a) {
  run_php_each(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::WARN& a) {
  warn(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::ABORT& a) {
  abort_run(ctx, a);
}
void run_later_action(RunContext&, const tp::SILENT&) {}
void run_later_action(RunContext&, const tp::VERBOSE&) {}
void run_later_action(RunContext& ctx, const tp::INNER_PATCH& a) {
  inner_patch(ctx, nullptr, a);
}
void run_later_action(RunContext& ctx, const tp::INCLUDE& a) {
  include_actions(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::CLEAR_EVERYTHING&) {
  clear_everything(ctx);
}
// Definitions take effect when the statement is run, not when the script is parsed, so a launch
// must come after them in execution order.
void run_later_action(RunContext& ctx, const tp::DEFINE_ACTION_FUNCTION& a) {
  ctx.script->functions.define(a.function);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_PATCH_FUNCTION& a) {
  ctx.script->functions.define(a.function);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_ACTION_MACRO& a) {
  ctx.script->functions.define(a.macro);
}
void run_later_action(RunContext& ctx, const tp::DEFINE_PATCH_MACRO& a) {
  ctx.script->functions.define(a.macro);
}
void run_later_action(RunContext& ctx, const tp::LAUNCH_FUNCTION& a) {
  launch_action_function(ctx, a);
}
void run_later_action(RunContext& ctx, const tp::LAUNCH_MACRO& a) {
  launch_action_macro(ctx, a);
}

// The patch forms begin here. Those that evaluate expressions on the buffer pass the target on;
// the others drop it because their helper works on variables or messages alone.
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::SET& p) {
  assign(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::SPRINT& p) {
  sprint(ctx, &t, p);
}
// Array definitions expand texts from variables only, so the target isn't needed.
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::DEFINE_ARRAY& p) {
  define_array(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::DEFINE_ASSOCIATIVE_ARRAY& p) {
  define_associative_array(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::CLEAR_ARRAY& p) {
  clear_array(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::CHANGE_CASE& p) {
  change_case(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::GET_STRREF& p) {
  get_strref(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::READLN& p) {
  read_line(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PATCH_IF& p) {
  run_if(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PATCH_MATCH& p) {
  run_match(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::FOR& p) {
  run_for(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::WHILE& p) {
  run_while(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PATCH_FOR_EACH& p) {
  run_for_each(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::PHP_EACH& p) {
  run_php_each(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::PRINT& p) {
  print(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::WARN& p) {
  warn(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::FAIL& p) {
  fail(ctx, p);
}
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::ABORT& p) {
  abort_run(ctx, p);
}
void run_later_patch(RunContext&, PatchTarget&, const tp::SILENT&) {}
void run_later_patch(RunContext&, PatchTarget&, const tp::VERBOSE&) {}
// The nested actions get no target and can't reach the buffer being patched, but they share its
// script's variables, so values can pass in both directions.
void run_later_patch(RunContext& ctx, PatchTarget&, const tp::INNER_ACTION& p) {
  run_body(ctx, nullptr, p.actions);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::INNER_PATCH& p) {
  inner_patch(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::INNER_PATCH_FILE& p) {
  inner_patch_file(ctx, &t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::LAUNCH_FUNCTION& p) {
  launch_patch_function(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::LAUNCH_MACRO& p) {
  launch_patch_macro(ctx, t, p);
}
void run_later_patch(RunContext& ctx, PatchTarget& t, const tp::INCLUDE& p) {
  include_patches(ctx, t, p);
}

}  // namespace tazel

namespace tazel {

// Derives variables from the run's context. Besides its use elsewhere it is called by
// clear_everything right after a reset, so it must not depend on variables set earlier.
void set_run_variables(RunContext& context) {
  Environment& environment = context.script->environment;
  // With one kind of slash, a single search finds the folder whichever way the path was written.
  const std::string tp2 = replace_all(context.tp2_file, '\\', '/');
  const std::size_t slash = tp2.rfind('/');
  std::string folder;
  if (slash != std::string::npos) {
    // Everything before the last slash, so "a/b/c.tp2" gives "a/b", not just "b".
    folder = tp2.substr(0, slash);
  } else {
    // With no folder in the path, the name is made from the file's: "Setup-mymod.tp2" loses its
    // extension and then the 6 characters of the prefix, leaving "mymod". A name without a dot is
    // used whole.
    folder = tp2.substr(0, tp2.rfind('.') == std::string::npos ? tp2.size() : tp2.rfind('.'));
    // Upper case is used for the comparison only, so any spelling of the prefix is recognised and
    // the rest keeps its letters.
    if (to_upper(folder).starts_with("SETUP-")) folder.erase(0, 6);
  }
  environment.set("MOD_FOLDER", Value(folder));
  environment.set("TP2_FILE_NAME", Value(last_path_component(tp2)));
  environment.set("USER_DIRECTORY",
                  Value(context.game.game_dir.empty() ? std::string(".") : context.game.game_dir));
  // If no language has been chosen yet, LANGUAGE is left alone rather than set to an empty text.
  if (context.current_language)
    environment.set("LANGUAGE", Value(context.current_language->directory));
}

}  // namespace tazel
