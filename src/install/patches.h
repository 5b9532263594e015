// Patches: the changes made to a file's bytes while it is copied, or to a script while it
// extends a game script (strings and integers written at offsets, texts replaced, bytes
// inserted and deleted).
#pragma once

#include <string>
#include <vector>

#include "install/run_context.h"
#include "install/statements.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Runs one patch of either form on `target`: the dispatcher over every kind of patch.
void run_patch(RunContext& context, PatchTarget& target, const TpPatch& patch);

// The buffer after `patch`. Fails with an error naming what is wrong (an offset outside
// the buffer, a value that is no integer or does not fit, an unknown location, a text
// that cannot become a strref); strings queued before the failure stay queued.
std::string apply_patch(RunContext& context, std::string buffer, const TpPatch& patch);

// The buffer after every patch in order, each applied to the result of the one before;
// `file` names where the buffer came from.
std::string apply_patches(RunContext& context, std::string buffer,
                          const std::vector<TpPatch>& patches, const std::string& file = {});

}  // namespace tazel
