#include "install/builtin_functions.h"

#include "install/effect_functions.h"

namespace tazel {

bool run_builtin_action_function(RunContext&, const tp::LAUNCH_FUNCTION&, Evaluator&) {
  return false;
}

bool run_builtin_patch_function(RunContext& context, PatchTarget& target,
                                const tp::LAUNCH_FUNCTION& call, Evaluator& evaluator) {
  if (run_effect_function(context, target, call, evaluator)) return true;
  return false;
}

}  // namespace tazel
