// The statements of the later .TP2 form as the installer runs them: variables and arrays,
// control flow and loops, messages, nested patching, functions and macros, INCLUDE. The
// dispatchers of actions (install/actions) and patches (install/patches) hand every later
// statement here; bodies go back to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eval/expression.h"
#include "install/expression_host.h"
#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// The bytes the patches of one copy (or one INNER_PATCH) work on. The patches of an
// OUTER_FOR's init and step run without one.
struct PatchTarget {
  std::string buffer;
  std::int64_t source_size = 0;
  bool has_buffer = true;
  // Counts the patches that may have changed the buffer, so that what is derived from it
  // (the lines of a 2DA table) is computed again only when it may differ.
  std::uint64_t generation = 0;
  std::shared_ptr<const void> derived{};
  std::uint64_t derived_generation = ~std::uint64_t{0};
  // The file the buffer was read from, for messages and for the name of a decompiled
  // dialogue; empty for a scratch buffer.
  std::string file{};
};

// The evaluation of a statement's expressions: in the run's variables, with the installer
// as host and the patch target's buffer (if any).
class Evaluation {
 public:
  Evaluation(RunContext& context, const PatchTarget* target);
  Evaluator& operator*() { return evaluator_; }
  Evaluator* operator->() { return &evaluator_; }
  PatchBuffer& buffer() { return buffer_; }

 private:
  InstallerHost host_;
  PatchBuffer buffer_;
  Evaluator evaluator_;
};

// Calls deeper than this fail the component instead of running out of stack.
inline constexpr int k_max_call_depth = 1000;
// A WHILE loop that has not ended after this many passes fails the component.
inline constexpr long k_max_loop_passes = 1000000;

// The statements of the later form that are actions: the action dispatcher calls the
// overload of each record (other modules add theirs: install/later_files,
// install/buffer_patches, install/table_patches).
void run_later_action(RunContext& context, const tp::SET& action);
void run_later_action(RunContext& context, const tp::SPRINT& action);
void run_later_action(RunContext& context, const tp::DEFINE_ARRAY& action);
void run_later_action(RunContext& context, const tp::DEFINE_ASSOCIATIVE_ARRAY& action);
void run_later_action(RunContext& context, const tp::CLEAR_ARRAY& action);
void run_later_action(RunContext& context, const tp::CHANGE_CASE& action);
void run_later_action(RunContext& context, const tp::GET_STRREF& action);
void run_later_action(RunContext& context, const tp::READLN& action);
void run_later_action(RunContext& context, const tp::ACTION_MATCH& action);
void run_later_action(RunContext& context, const tp::OUTER_FOR& action);
void run_later_action(RunContext& context, const tp::OUTER_WHILE& action);
void run_later_action(RunContext& context, const tp::ACTION_FOR_EACH& action);
void run_later_action(RunContext& context, const tp::ACTION_PHP_EACH& action);
void run_later_action(RunContext& context, const tp::WARN& action);
void run_later_action(RunContext& context, const tp::ABORT& action);
void run_later_action(RunContext& context, const tp::SILENT& action);
void run_later_action(RunContext& context, const tp::VERBOSE& action);
void run_later_action(RunContext& context, const tp::INNER_PATCH& action);
void run_later_action(RunContext& context, const tp::INCLUDE& action);
void run_later_action(RunContext& context, const tp::CLEAR_EVERYTHING& action);
void run_later_action(RunContext& context, const tp::DEFINE_ACTION_FUNCTION& action);
void run_later_action(RunContext& context, const tp::DEFINE_PATCH_FUNCTION& action);
void run_later_action(RunContext& context, const tp::DEFINE_ACTION_MACRO& action);
void run_later_action(RunContext& context, const tp::DEFINE_PATCH_MACRO& action);
void run_later_action(RunContext& context, const tp::LAUNCH_FUNCTION& action);
void run_later_action(RunContext& context, const tp::LAUNCH_MACRO& action);

// The same for the patches; `target` is the buffer they work on.
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SET& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SPRINT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::DEFINE_ARRAY& patch);
void run_later_patch(RunContext& context, PatchTarget& target,
                     const tp::DEFINE_ASSOCIATIVE_ARRAY& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::CLEAR_ARRAY& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::CHANGE_CASE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::GET_STRREF& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::READLN& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PATCH_IF& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PATCH_MATCH& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::FOR& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::WHILE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PATCH_FOR_EACH& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PHP_EACH& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::PRINT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::WARN& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::FAIL& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::ABORT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::SILENT& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::VERBOSE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::INNER_ACTION& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::INNER_PATCH& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::INNER_PATCH_FILE& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::LAUNCH_FUNCTION& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::LAUNCH_MACRO& patch);
void run_later_patch(RunContext& context, PatchTarget& target, const tp::INCLUDE& patch);

// The built-in variables of a run (LANGUAGE, MOD_FOLDER, TP2_FILE_NAME, USER_DIRECTORY and
// those of the environment), set when it starts and after CLEAR_EVERYTHING.
void set_run_variables(RunContext& context);

// Stores a value in a variable or array element named by a statement.
void store(RunContext& context, Evaluator& evaluator, const VarRef& variable, Value value);

// A text of an older-form statement (WRITE_ASCII, SAY, REPLACE, STRING_SET) as the run
// sees it: expanded only under AUTO_EVAL_STRINGS.
std::string older_text(RunContext& context, const std::string& text);
enum class Expansion : std::uint8_t { UnderAutoEval, Always };
// A literal string-table text (SAY, REPLACE, STRING_SET and their expanding forms) as the
// run sees it: both its forms expanded, always or only under AUTO_EVAL_STRINGS; a
// translation reference stays as it is.
TlkString literal_tlk_text(RunContext& context, const TlkString& text, Expansion when);

// Runs `step`; in a script of the later form an error it raises names the script, the
// line and the statement (once, at the innermost statement).
template <typename Step>
void located(RunContext& context, const StatementSource& source, Step&& step);

// An error located at a statement of a script.
class StatementFailure : public Failure {
 public:
  using Failure::Failure;
};

// ABORT: the component fails and the run of the script ends.
class AbortRun : public Failure {
 public:
  using Failure::Failure;
};

[[noreturn]] void throw_located(RunContext& context, const StatementSource& source,
                                const std::exception& cause);

template <typename Step>
void located(RunContext& context, const StatementSource& source, Step&& step) {
  if (!context.script->later_form || source.line == 0) {
    step();
    return;
  }
  try {
    step();
  } catch (const StatementFailure&) {
    throw;
  } catch (const AbortRun&) {
    throw;
  } catch (const Error& error) {
    throw_located(context, source, error);
  }
}

}  // namespace tazel
