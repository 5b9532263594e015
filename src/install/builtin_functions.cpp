/*
 * Finds the function a LAUNCH_FUNCTION call names among those implemented in C++ and runs it.
 * Action functions come from a table, patch functions from run_effect_function, and false tells
 * the caller that the name is unknown. For an action function the requested returns are refused
 * first; then BuiltinArguments evaluates the arguments, and the handler reads them by name with a
 * fallback.
 */
#include "install/builtin_functions.h"

#include <fmt/printf.h>

#include <array>

#include "base/error.h"
#include "install/audio.h"
#include "install/charsets.h"
#include "install/effect_functions.h"

namespace tazel {
namespace {

// The built-in action functions by name.
using ActionHandler = void (*)(RunContext&, const BuiltinArguments&);
struct ActionBuiltin {
  std::string_view name;
  ActionHandler run;
};
// A row here is all that run_builtin_action_function needs to offer another action function.
constexpr std::array k_action_builtins{
    ActionBuiltin{"HANDLE_CHARSETS", handle_charsets},
    ActionBuiltin{"HANDLE_AUDIO", handle_audio},
};

// The built-in functions set no variable of the caller's.
void refuse_returns(const tp::LAUNCH_FUNCTION& call) {
  if (!call.rets.empty())
    throw Failure(
        fmt::sprintf("function %s returns no variable %s", call.name, call.rets[0].callee));
  if (!call.ret_arrays.empty())
    throw Failure(
        fmt::sprintf("function %s returns no array %s", call.name, call.ret_arrays[0].callee));
}

}  // namespace

BuiltinArguments::BuiltinArguments(RunContext& ctx, const tp::LAUNCH_FUNCTION& call,
                                   Evaluator& evaluator)
    : function_(call.name) {
  // Values are evaluated once, here, whether or not the function reads them. Texts come second, so
  // a STR_VAR replaces an INT_VAR of the same name.
  for (const tp::IntArgument& argument : call.int_vars)
    values_[argument.name] = Value(evaluator.integer(*argument.value));
  for (const tp::StrArgument& argument : call.str_vars) {
    // A bare name that is not set in the caller's environment is left out, so the function sees
    // its fallback and not an empty text.
    if (argument.value)
      values_[argument.name] = Value(evaluator.text(*argument.value));
    else if (const Value* value = ctx.script->environment.find(argument.name))
      values_[argument.name] = *value;
  }
}

std::int64_t BuiltinArguments::integer(std::string_view name, std::int64_t fallback) const {
  const auto found = values_.find(std::string(name));
  if (found == values_.end()) return fallback;
  // The stored value may be a text, as long as it reads as an integer.
  if (std::optional<std::int64_t> number = found->second.integer()) return *number;
  throw Failure(fmt::sprintf("%s: %s is not an integer: %s", function_, std::string(name),
                             found->second.text()));
}

std::string BuiltinArguments::text(std::string_view name, const std::string& fallback) const {
  const auto found = values_.find(std::string(name));
  return found == values_.end() ? fallback : found->second.text();
}

bool run_builtin_action_function(RunContext& ctx, const tp::LAUNCH_FUNCTION& call,
                                 Evaluator& evaluator) {
  for (const ActionBuiltin& builtin : k_action_builtins) {
    if (builtin.name != call.name) continue;
    // Comes before the arguments are built, so a refused call evaluates none of them.
    refuse_returns(call);
    builtin.run(ctx, BuiltinArguments(ctx, call, evaluator));
    return true;
  }
  return false;
}

bool run_builtin_patch_function(RunContext& context, PatchTarget& target,
                                const tp::LAUNCH_FUNCTION& call, Evaluator& evaluator) {
  if (run_effect_function(context, target, call, evaluator)) return true;
  return false;
}

}  // namespace tazel
