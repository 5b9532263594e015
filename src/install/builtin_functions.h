// The functions a .TP2 run offers without defining them (HANDLE_CHARSETS, HANDLE_AUDIO,
// and the effect functions), called by LAF and LPF when the script defines no function of
// that name.
#pragma once

#include "eval/expression.h"
#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Runs the built-in action function `call` names; false when there is none of that name.
bool run_builtin_action_function(RunContext& context, const tp::LAUNCH_FUNCTION& call,
                                 Evaluator& evaluator);
// The same for patch functions, on `target`.
bool run_builtin_patch_function(RunContext& context, PatchTarget& target,
                                const tp::LAUNCH_FUNCTION& call, Evaluator& evaluator);

}  // namespace tazel
