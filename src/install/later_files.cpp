/*
 * Carries out the later form's actions on files, translations and strings. Changes to game files
 * go through the run's transaction, unless a deletion asks for no backup, so that an uninstall can
 * undo them. Translation files are loaded into the top table of the run's translations; actions
 * that need them for a limited time first put a TranslationLayer on top, which drops them at the
 * end of its scope. Paths and commands are expanded with the script's current variables at the
 * moment they are used.
 */
#include "install/later_files.h"

#include <fmt/printf.h>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/platform.h"
#include "dialog/translations.h"
#include "eval/expand.h"
#include "game/tlk.h"
#include "install/actions.h"
#include "install/game_files.h"
#include "install/scripts.h"
#include "install/statements.h"
#include "install/string_set.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Uses the environment as it is now, so variables set by earlier actions are seen.
std::string expanded(const RunContext& ctx, const std::string& text) {
  return expand(text, ctx.script->environment);
}

// A path that is not a regular file is skipped without a message. The backup must come before the
// removal, while there are still contents to keep. ENOENT is accepted because the file may vanish
// between the check and the removal, and the result is the one wanted.
void delete_file(RunContext& ctx, const std::string& path, bool no_backup) {
  if (!is_regular_file(path)) return;
  if (!no_backup) ctx.transaction.before_change(path);
  if (int error = remove_file(path); error != 0 && error != ENOENT) throw SystemError(error, path);
  log_or_print("Deleted [%s]\n", path);
}

}  // namespace

// The folder goes in first and the whole is expanded afterwards, so variables in the folder's name
// are expanded too. With the folder "english", "tra/%s/setup.tra" becomes "tra/english/setup.tra".
// With no language chosen, "%s" is left as written for the expansion.
std::string language_path(const RunContext& ctx, const std::string& path) {
  std::string result;
  const std::string folder = ctx.current_language ? ctx.current_language->directory : "";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (ctx.current_language && path[i] == '%' && i + 1 < path.size() && path[i + 1] == 's') {
      result += folder;
      ++i;
    } else {
      result += path[i];
    }
  }
  return expanded(ctx, result);
}

// For "mymod/foo.d" and an AUTO_TRA folder "tra/%s" with the language "english", this gives
// "tra/english/foo.TRA". A name without a dot is used whole. The files come in the order of the
// flags.
std::vector<std::string> auto_translation_files(const RunContext& ctx, const std::string& source) {
  const std::string file = last_path_component(source);
  const std::string base = file.find('.') == std::string::npos ? file : split_ext(file).base;
  std::vector<std::string> files;
  for (const TpFlag& flag : ctx.tp->flags) {
    if (const auto* auto_tra = std::get_if<tp::AUTO_TRA>(&flag))
      files.push_back(language_path(ctx, auto_tra->directory) + "/" + base + ".TRA");
  }
  return files;
}

// The entries below must be taken before scope_ opens the new, empty table, or there would be
// nothing to carry over. Members are initialised in the order the class declares them, so below_
// has to stay declared before scope_.
TranslationLayer::TranslationLayer(Translations& translations)
    : below_(translations.top_bindings()), scope_(translations) {
  translations.add(std::move(below_));
}

void load_translations(RunContext& ctx, const std::string& file) {
  const std::string* body = ctx.script->inline_files.find(file);
  if (!body) {
    // A file HANDLE_CHARSETS converted is read from its copy while the copy is there.
    const std::string* copy = ctx.script->translation_copies.find(file);
    // An empty copy is passed over as well, and the original file is read instead.
    ctx.translations.load_tra_file(copy && file_size(*copy) > 0 ? *copy : file);
    return;
  }
  // The inline text is parsed completely before anything is added, so a syntax error leaves the
  // translations as they were. The error is reported with the file's name and then passed on
  // unchanged.
  try {
    std::vector<std::pair<int, TlkString>> entries;
    for (TraEntry& entry : parse_tra(file, *body)) entries.emplace_back(entry.number, entry.text);
    log_or_print("[%s] parsed (%d translation strings)\n", file, entries.size());
    ctx.translations.add(std::move(entries));
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem parsing TRA file [%s]: %s\n", file, describe_exception(e));
    throw;
  }
}

void run_later_action(RunContext& ctx, const tp::DELETE& action) {
  for (const std::string& file : action.files)
    delete_file(ctx, expanded(ctx, file), action.no_backup);
}

// The file moves: its old place is backed up and the new one recorded, so that an
// uninstall puts it back.
void run_later_action(RunContext& ctx, const tp::MOVE& action) {
  for (const auto& [from_written, to_written] : action.files) {
    const std::string from = expanded(ctx, from_written);
    std::string to = expanded(ctx, to_written);
    // Moving "a/x.itm" to an existing folder "b" gives "b/x.itm".
    if (is_directory(to)) to += "/" + last_path_component(from);
    const std::string bytes = load_file(from);
    // Written before the old file is deleted, so a failed write leaves the source in place.
    write_game_file(ctx.transaction.writer(), to, bytes);
    delete_file(ctx, from, false);
    log_or_print("Moved [%s] to [%s]\n", from, to);
  }
}

// The texts become strrefs (new strings are added unless EXISTING); the journal of the
// later games is not written.
void run_later_action(RunContext& ctx, const tp::ADD_JOURNAL& action) {
  // Holds the action's own .TRA entries, so they do not outlive it.
  TranslationLayer layer(ctx.translations);
  for (const std::string& file : action.tra_files) load_translations(ctx, language_path(ctx, file));
  auto resolve = [&](const TlkString& text) {
    // Called for its effect on the strings; the strref it returns is not needed.
    if (!action.existing) {
      resolve_text(ctx.game, ctx.translations, text);
      return;
    }
    const TlkString translated = translated_text(ctx.translations, text);
    // A text that is already a string number has nothing to look up. A local text that no string
    // holds only gives a warning, and the remaining texts are still checked.
    if (const auto* local = std::get_if<LocalString>(&translated)) {
      if (!find_string(*local, ctx.game.dialog, ctx.game.female(), ctx.game.dialog_index))
        log_and_print("WARNING: ADD_JOURNAL EXISTING: no string holds [%s]\n", local->male_text());
    }
  };
  if (action.title) resolve(*action.title);
  for (const TlkString& text : action.texts) resolve(text);
}

void run_later_action(RunContext& ctx, const tp::STRING_SET_EVALUATE& action) {
  Evaluation evaluation(ctx, nullptr);
  // The target is an expression; its value is turned into decimal text so that the ordinary
  // STRING_SET code can do the change.
  const std::int64_t strref = evaluation->integer(*action.target);
  run_string_set(ctx, tp::STRING_SET{std::to_string(strref),
                                     literal_tlk_text(ctx, action.text, Expansion::Always)});
}

// No layer is opened here, so the entries stay after the action, until the table that was on top
// goes away.
void run_later_action(RunContext& ctx, const tp::LOAD_TRA& action) {
  for (const std::string& file : action.files) load_translations(ctx, language_path(ctx, file));
}

// The block sees the translations in place before it, and the files' entries over them;
// both are gone when it ends.
void run_later_action(RunContext& ctx, const tp::WITH_TRA& action) {
  // Must be in place before the files load. Being a local object, it is also removed when a nested
  // action throws.
  TranslationLayer layer(ctx.translations);
  for (const std::string& file : action.files) load_translations(ctx, language_path(ctx, file));
  for (const TpAction& nested : action.actions) run_action(ctx, nested);
}

void run_later_action(RunContext& ctx, const tp::CLEAR_IDS_MAP&) {
  forget_script_ids(ctx);
}

void run_later_action(RunContext& ctx, const tp::AT_NOW& action) {
  const std::string command = view_command(expanded(ctx, action.command));
  // Said before the command starts, so the log names it even if it never returns.
  log_or_print("Executing: [%s]\n", command);
  run_command(interpreter_command_line(command));
}

}  // namespace tazel
