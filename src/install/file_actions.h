// The installer's file actions: copying files from the mod or from the game with their
// conditions and patches, creating directories, checking for required and forbidden
// files, FAIL and PRINT, and ACTION_IF with its predicates.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// COPY (files of the mod, read with load_file, inline files first) and COPY_EXISTING (game
// resources, through load_resource; COPY_EXISTING_REGEXP: every resource whose name
// matches): each source that is a directory stands for the files directly inside it. A
// file whose conditions fail is skipped with a logged note; the others are patched and
// written to the destination, or into it when it is a directory (COPY + without backup,
// COPY - not at all, BUT_ONLY only when they changed). Fails on the first file that cannot
// be read, patched or written.
void run_copy(RunContext& context, const tp::COPY& action);

// Told of each condition checked, with whether it holds, so that the action notes why.
using ConditionNote = std::function<void(const CopyCondition& condition, bool holds)>;

// Whether the contents meet the conditions of COPY, APPEND or APPEND_COL, checked in order:
// IF and UNLESS look for their text literally, IF_SIZE_IS compares the length. The first
// that fails ends the check.
bool conditions_hold(const std::vector<CopyCondition>& conditions, std::string_view contents,
                     const ConditionNote& note);
// The same as a script asks them: IF and UNLESS search their text (expanded) as `mode`
// says.
bool conditions_hold(RunContext& context, const std::vector<CopyCondition>& conditions,
                     tp::SearchMode mode, std::string_view contents, const ConditionNote& note);
bool condition_holds(RunContext& context, const CopyCondition& condition, tp::SearchMode mode,
                     std::string_view contents);

// Creates each directory in turn; one that cannot be created is passed over.
void run_mkdir(const tp::MKDIR& action);
// In a script of the later form, each (expanded) directory with those above it.
void run_mkdir(RunContext& context, const tp::MKDIR& action);

// Fails, with the action's message shown, unless the file is present (more than 0 bytes).
void run_require_file(RunContext& context, const tp::REQUIRE_FILE& action);
// Fails, with the action's message shown, when the file is present.
void run_forbid_file(RunContext& context, const tp::FORBID_FILE& action);

// The text of a message of a script: shown as display_text shows it, %name% expanded.
std::string message_text(RunContext& context, const TlkString& message);

// Shows the message after "FAILURE:" and fails with it.
[[noreturn]] void run_fail(RunContext& context, const tp::FAIL& action);
void run_print(RunContext& context, const tp::PRINT& action);

// The value of an ACTION_IF condition; AND and OR look at their right side only when the
// left does not decide. FILE_CONTAINS fails when its file cannot be read.
bool evaluate_predicate(RunContext& context, const TpPredicate& predicate);

// Runs a list of actions in order (the dispatcher, which owns the recursion).
using RunActions = std::function<void(const std::vector<TpAction>&)>;

// Evaluates the condition, notes "IF evaluates to true" (or false), and hands the THEN or
// the ELSE list to `run_actions`.
void run_action_if(RunContext& context, const tp::ACTION_IF& action, const RunActions& run_actions);

}  // namespace tazel
