// Dialogue comparison: the REPLACE action, in D text, that turns one dialogue into another
// with the same number of states.
#pragma once

#include "base/output.h"
#include "dialog/emitter.h"
#include "game/dialogue.h"
#include "game/tlk.h"

namespace tazel {

// Whether two states differ in any field, transitions compared by content.
bool states_differ(const DialogueState& a, const DialogueState& b);

// Prints "REPLACE ~from~", every state of `to` that differs from the state of the same
// number in `from` (printed as emit_d prints one state, its "// from:" list out of
// `from_index`), and "END". Fails with "different number of states", printing nothing, when
// the counts differ.
void compare_dlg(OutputChannel& out, const Dialogue& from, const Dialogue& to, const Tlk& male,
                 const Tlk* female, const DOutputFlags& flags, const FromIndex& from_index);

}  // namespace tazel
