// Carrying out one action of a component: the dispatcher over every kind of action, the
// compilation of .D files into the override folder, and the commands run at exit.
#pragma once

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Performs `action` for the run; a failure passes on as an error, which makes the
// component's installation fail and roll back.
void run_action(RunContext& ctx, const TpAction& action);

}  // namespace tazel
