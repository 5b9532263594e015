/*
 * Finds the states in which two dialogues of equal length differ and prints them as one REPLACE
 * action. compare_dlg walks both state lists in step, collects the numbers of the states that
 * differ, and hands that list to emit_d, which prints those states of `to` between the header and
 * END on the same channel.
 */
#include "dialog/dialogue_compare.h"

#include <fmt/printf.h>

#include "base/error.h"
#include "lang/literals.h"

namespace tazel {
namespace {

// An absent trigger differs from an empty one, because the optionals themselves are compared.
bool same_transition(const Transition& a, const Transition& b) {
  return a.flags == b.flags && a.reply == b.reply && a.journal == b.journal &&
         a.trigger == b.trigger && a.action == b.action && a.next == b.next;
}

}  // namespace

bool states_differ(const DialogueState& a, const DialogueState& b) {
  // The sizes must match before the loop below, which indexes b's transitions by a's count.
  if (a.say != b.say || a.trigger != b.trigger || a.weight != b.weight || a.label != b.label ||
      a.transitions.size() != b.transitions.size())
    return true;
  for (std::size_t t = 0; t < a.transitions.size(); ++t) {
    if (!same_transition(*a.transitions[t], *b.transitions[t])) return true;
  }
  return false;
}

void compare_dlg(OutputChannel& out, const Dialogue& from, const Dialogue& to, const Tlk& male,
                 const Tlk* female, const DOutputFlags& flags, const FromIndex& from_index) {
  // Tested before the first write, and needed by the loop below, which indexes `from` by the count
  // of `to`.
  if (from.states.size() != to.states.size()) throw Failure("different number of states");
  out.write(fmt::sprintf("REPLACE %s\n\n", quoted_literal(from.name)));
  EmitRequest request;
  request.dialogue = &to;
  request.male = &male;
  request.female = female;
  request.d_out = &out;
  request.flags = flags;
  request.from_index = &from_index;
  std::vector<std::int32_t> changed;
  for (std::size_t i = 0; i < to.states.size(); ++i) {
    if (states_differ(*from.states[i], *to.states[i]))
      changed.push_back(static_cast<std::int32_t>(i));
  }
  request.single_states = std::move(changed);
  emit_d(request);
  out.write("\nEND\n");
  out.flush();
}

}  // namespace tazel
