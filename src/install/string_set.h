// STRING_SET: new texts for entries the string table already has, found by strref or by
// their text; the old entries are recorded first so that uninstalling gives them back.
#pragma once

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Replaces the entry whose strref the old text writes (a TP2 integer), or every entry whose
// main text is the old text exactly, with the new text (after its @ references). Fails when
// no entry has the text, when the new text is a strref, or outside the table.
void run_string_set(RunContext& context, const tp::STRING_SET& action);

}  // namespace tazel
