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
#include "dialog/compiler.h"
#include "dialog/translations.h"
#include "install/file_actions.h"
#include "install/kits.h"
#include "install/scripts.h"
#include "install/string_set.h"
#include "install/tables.h"

namespace tazel {
namespace {

// Every "%s" of a translation path stands for the chosen language's folder.
std::string with_language_folder(const RunContext& ctx, const std::string& path) {
  if (!ctx.current_language) return path;
  const std::string& folder = ctx.current_language->directory;
  std::string result;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 's') {
      result += folder;
      ++i;
    } else {
      result += path[i];
    }
  }
  return result;
}

std::string base_name_without_extension(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.find('.') == std::string::npos ? last : split_ext(last).base;
}

void load_auto_tra_files(const RunContext& ctx, const std::string& d_file) {
  for (const TpFlag& flag : ctx.tp->flags) {
    if (const auto* auto_tra = std::get_if<tp::AUTO_TRA>(&flag))
      ctx.translations.load_tra_file(with_language_folder(ctx, auto_tra->directory) + "/" +
                    base_name_without_extension(d_file) + ".TRA");
  }
}

void compile(RunContext& ctx, const tp::COMPILE& action) {
  log_and_print("Compiling %d dialogue(s) ...\n", action.d_files.size());
  // The action's translations are gone when it ends, also when it fails.
  TranslationScope scope(ctx.translations);
  for (const std::string& file : action.tra_files)
    ctx.translations.load_tra_file(with_language_folder(ctx, file));
  DBatch batch(ctx.game, ctx.translations);
  // Every @ reference of the D files becomes a strref as it is read.
  const TextHooks translating = translating_hooks(ctx.game, ctx.translations);
  for (const std::string& d_file : action.d_files) {
    load_auto_tra_files(ctx, d_file);
    batch.queue_file(d_file, translating);
  }
  log_and_print("Processing %d dialogue(s) ... (please be patient)\n", action.d_files.size());
  // The dialogues are in place when the action ends, for the actions after it to read.
  SaveGroup dialogues(locked_game_folder());
  batch.process_and_save("override", ctx.transaction.writer(), dialogues);
  dialogues.commit();
}

void register_exit_command(const std::string& command) {
  std::string prepared = view_command(command);
  const auto& queued = exit_commands();
  if (std::find(queued.begin(), queued.end(), prepared) == queued.end())
    queue_exit_command(prepared);
}

}  // namespace

void run_action(RunContext& ctx, const TpAction& action) {
  auto run_actions = [&ctx](const std::vector<TpAction>& actions) {
    for (const TpAction& a : actions) run_action(ctx, a);
  };
  std::visit(Overloaded{
                 [&](const tp::COPY& a) { run_copy(ctx, a); },
                 [&](const tp::COMPILE& a) { compile(ctx, a); },
                 [](const tp::MKDIR& a) { run_mkdir(a); },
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
                   if (ctx.interaction == Interaction::WithUser) register_exit_command(a.command);
                 },
                 [](const tp::AT_UNINSTALL&) {},
                 [](const tp::AT_INTERACTIVE_UNINSTALL&) {},
                 [&](const tp::ADD_KIT& a) { run_add_kit(ctx, a, run_actions); },
                 [&](const tp::ADD_MUSIC& a) { run_add_music(ctx, a, run_actions); },
                 [&](const tp::STRING_SET& a) { run_string_set(ctx, a); },
             },
             action.value);
}

}  // namespace tazel
