/*
 * Runs installer actions one at a time: run_action calls dispatch inside located, and dispatch
 * visits the action's variant and hands the value to the function for its type. Actions that hold
 * other actions get a callback leading back into run_action, so nested ones take the same path.
 * COMPILE is carried out here: its files are split into scripts, compiled first, and dialogues,
 * gathered in one batch that is processed and saved together. Action types without a case of their
 * own go to run_later_action.
 */
#include "install/actions.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/exit_commands.h"
#include "base/game_lock.h"
#include "base/messages.h"
#include "base/overloaded.h"
#include "base/platform.h"
#include "base/save_group.h"
#include "base/timers.h"
#include "dialog/compiler.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "install/buffer_patches.h"
#include "install/file_actions.h"
#include "install/kits.h"
#include "install/later_files.h"
#include "install/compressed_data.h"
#include "install/resource_additions.h"
#include "install/scope_statements.h"
#include "install/scripts.h"
#include "install/statements.h"
#include "install/string_set.h"
#include "install/table_patches.h"
#include "install/tables.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// The text of a source as a text-mode read gives it: CR LF becomes LF.
std::string source_text(std::string bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A CR is dropped only when an LF follows directly, in a single pass: "a\r\r\nb" gives
    // "a\r\nb", and a lone or final CR stays.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// A .D file of a COMPILE: an inline file or a file on disk, expanded first under
// EVALUATE_BUFFER.
void queue_d_file(RunContext& ctx, DBatch& batch, const std::string& d_file, bool evaluate,
                  const TextHooks& hooks) {
  // A file on disk that needs no expansion is queued by name. Otherwise the text is read and
  // parsed here, and the batch receives the finished actions.
  if (!evaluate && !ctx.script->inline_files.find(d_file)) {
    batch.queue_file(d_file, hooks);
    return;
  }
  try {
    std::string text = source_text(read_mod_file(*ctx.script, d_file));
    // Expansion comes before parsing, so a variable can supply any part of the D source, not just
    // its strings.
    if (evaluate) text = expand(text, ctx.script->environment);
    std::vector<DAction> actions = timed(
        "parsing .D files", [&] { return parse_d(d_file, text, ctx.game.chain_labels, hooks); });
    log_or_print("[%s] parsed\n", d_file);
    batch.queue_actions(std::move(actions));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing D file [%s]: %s\n", d_file, describe_exception(e));
    // Rethrows the same exception after naming the file, so the whole COMPILE still fails.
    throw;
  }
}

// The files a COMPILE names, expanded; a folder stands for the .d and .baf files in it.
std::vector<std::string> compiled_files(RunContext& ctx, const tp::COMPILE& action) {
  std::vector<std::string> files;
  for (const std::string& written : action.d_files) {
    const std::string file = expand(written, ctx.script->environment);
    if (!is_directory(file)) {
      files.push_back(file);
      continue;
    }
    // The extension filter applies to folder entries alone, with .D matched in either case. A file
    // named directly is kept whatever its extension, and compile takes it for a dialogue unless it
    // is a script source.
    for (const std::string& entry : list_files(file))
      if (to_upper(entry).ends_with(".D") || is_script_source(entry))
        files.push_back(file + "/" + entry);
  }
  return files;
}

void compile(RunContext& ctx, const tp::COMPILE& action) {
  std::vector<std::string> d_files;
  std::vector<std::string> script_files;
  for (const std::string& file : compiled_files(ctx, action))
    (is_script_source(file) ? script_files : d_files).push_back(file);
  // True also when no files were found at all: 0 dialogues and 0 scripts still report "Compiling 0
  // dialogue(s)" and run an empty batch, while 0 dialogues and 2 scripts stop after the scripts.
  const bool has_dialogues = !d_files.empty() || script_files.empty();
  if (has_dialogues) log_and_print("Compiling %d dialogue(s) ...\n", d_files.size());
  if (!script_files.empty()) log_and_print("Compiling %d script(s) ...\n", script_files.size());
  // The action's translations are gone when it ends, also when it fails. In the later form
  // the dialogues see the entries in place before it (LOAD_TRA's among them) too.
  std::optional<TranslationScope> scope;
  // Exactly one of the two optionals is filled. They let the choice be made at run time while the
  // chosen object lives until the function returns or throws.
  std::optional<TranslationLayer> layer;
  if (ctx.script->later_form)
    layer.emplace(ctx.translations);
  else
    scope.emplace(ctx.translations);
  for (const std::string& file : action.tra_files) load_translations(ctx, language_path(ctx, file));
  // The scripts are written as they are compiled, before the dialogues.
  for (const std::string& file : script_files)
    for (const std::string& tra : auto_translation_files(ctx, file)) load_translations(ctx, tra);
  compile_script_files(
      ctx, script_files,
      action.evaluate_buffer ? SourceExpansion::Expanded : SourceExpansion::AsWritten);
  if (!has_dialogues) return;
  DBatch batch(ctx.game, ctx.translations);
  // Every @ reference of the D files becomes a strref as it is read.
  const TextHooks translating = translating_hooks(ctx.game, ctx.translations);
  for (const std::string& d_file : d_files) {
    // Loaded before the file is queued, because its references are resolved during reading.
    // Automatic translations of D files further down the list are not loaded yet at this point.
    for (const std::string& tra : auto_translation_files(ctx, d_file)) load_translations(ctx, tra);
    queue_d_file(ctx, batch, d_file, action.evaluate_buffer, translating);
  }
  log_and_print("Processing %d dialogue(s) ... (please be patient)\n", d_files.size());
  // The dialogues are in place when the action ends, for the actions after it to read.
  SaveGroup dialogues(locked_game_folder());
  batch.process_and_save("override", ctx.transaction.writer(), dialogues);
  // Reached only when process_and_save returns normally; an exception from it leaves the group
  // uncommitted.
  dialogues.commit();
}

// Queues a command once. The comparison uses the prepared text, so two spellings that view_command
// turns into the same text count as one, and the first keeps its place: A, B, A leaves A, B.
void register_exit_command(const std::string& command) {
  std::string prepared = view_command(command);
  const auto& queued = exit_commands();
  if (std::find(queued.begin(), queued.end(), prepared) == queued.end())
    queue_exit_command(prepared);
}

void dispatch(RunContext& ctx, const TpAction& action) {
  // Runs nested actions in order through run_action, so each is located by its own source; an
  // exception skips the rest.
  auto run_actions = [&ctx](const std::vector<TpAction>& actions) {
    for (const TpAction& a : actions) run_action(ctx, a);
  };
  // A lambda for the exact type wins over the generic one at the end, so a new action type without
  // a case still compiles and reaches run_later_action. The empty uninstall cases keep those two
  // types from going there.
  std::visit(Overloaded{
                 [&](const tp::COPY& a) { run_copy(ctx, a); },
                 [&](const tp::COMPILE& a) { compile(ctx, a); },
                 [&](const tp::MKDIR& a) { run_mkdir(ctx, a); },
                 [&](const tp::REQUIRE_FILE& a) { run_require_file(ctx, a); },
                 [&](const tp::FORBID_FILE& a) { run_forbid_file(ctx, a); },
                 [&](const tp::APPEND& a) { run_append(ctx, a); },
                 [&](const tp::APPEND_COL& a) { run_append_col(ctx, a); },
                 [&](const tp::SetColumn& a) { run_set_column(ctx, a); },
                 [&](const tp::EXTEND_TOP& a) { run_extend_top(ctx, a); },
                 [&](const tp::EXTEND_BOTTOM& a) { run_extend_bottom(ctx, a); },
                 [&](const tp::FAIL& a) { run_fail(ctx, a); },
                 [&](const tp::PRINT& a) { run_print(ctx, a); },
                 [&](const tp::ACTION_IF& a) { run_action_if(ctx, a, run_actions); },
                 [&](const tp::AT_EXIT& a) { register_exit_command(a.command); },
                 [&](const tp::AT_INTERACTIVE_EXIT& a) {
                   // Without a user the command is dropped, not kept for later.
                   if (ctx.interaction == Interaction::WithUser) register_exit_command(a.command);
                 },
                 [](const tp::AT_UNINSTALL&) {},
                 [](const tp::AT_INTERACTIVE_UNINSTALL&) {},
                 [&](const tp::ADD_KIT& a) { run_add_kit(ctx, a, run_actions); },
                 [&](const tp::ADD_MUSIC& a) { run_add_music(ctx, a, run_actions); },
                 [&](const tp::STRING_SET& a) {
                   // Passes on a rebuilt action: the new text is resolved first, the old text goes
                   // along as written.
                   run_string_set(
                       ctx, tp::STRING_SET{a.old_text, literal_tlk_text(ctx, a.new_text,
                                                                        Expansion::UnderAutoEval)});
                 },
                 [&](const auto& a) { run_later_action(ctx, a); },
             },
             action.value);
}

}  // namespace

void run_action(RunContext& ctx, const TpAction& action) {
  located(ctx, action.source, [&] { dispatch(ctx, action); });
}

}  // namespace tazel
