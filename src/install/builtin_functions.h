// The functions a .TP2 run offers without defining them (HANDLE_CHARSETS, HANDLE_AUDIO,
// and the effect functions), called by LAF and LPF when the script defines no function of
// that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "eval/expression.h"
#include "eval/value.h"
#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The arguments of a call of a built-in function by parameter name: INT_VAR values as
// integers, STR_VAR values as expanded texts, a bare STR_VAR name as the caller's variable.
// Parameters the function does not know are accepted and ignored, as mods misspell them.
class BuiltinArguments {
 public:
  BuiltinArguments(RunContext& context, const tp::LAUNCH_FUNCTION& call, Evaluator& evaluator);
  // The argument as an integer, or `fallback` when it was not passed; a text that is no
  // integer fails.
  std::int64_t integer(std::string_view name, std::int64_t fallback) const;
  // The argument's text, or `fallback` when it was not passed.
  std::string text(std::string_view name, const std::string& fallback) const;

 private:
  std::string function_;
  std::unordered_map<std::string, Value> values_;
};

// Runs the built-in action function `call` names; false when there is none of that name.
bool run_builtin_action_function(RunContext& context, const tp::LAUNCH_FUNCTION& call,
                                 Evaluator& evaluator);
// The same for patch functions, on `target`.
bool run_builtin_patch_function(RunContext& context, PatchTarget& target,
                                const tp::LAUNCH_FUNCTION& call, Evaluator& evaluator);

}  // namespace tazel
