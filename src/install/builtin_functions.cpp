#include "install/builtin_functions.h"

namespace tazel {

bool run_builtin_action_function(RunContext&, const tp::LAUNCH_FUNCTION&, Evaluator&) {
  return false;
}

bool run_builtin_patch_function(RunContext&, PatchTarget&, const tp::LAUNCH_FUNCTION&, Evaluator&) {
  return false;
}

}  // namespace tazel
