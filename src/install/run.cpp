#include "install/run.h"

#include "base/backup.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/platform.h"
#include "base/progress.h"
#include "dialog/translations.h"
#include "game/settings.h"
#include "install/actions.h"
#include "install/changed_strings.h"
#include "install/installed_log.h"
#include "install/uninstall.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// The console input ended while a question waited for its answer.
struct InputEnded {};

std::string read_answer() {
  std::optional<std::string> line = read_console_line();
  if (!line) throw InputEnded{};
  return *line;
}

void load_language(RunContext& ctx) {
  if (!ctx.current_language) return;
  const TpLanguage& language = *ctx.current_language;
  log_and_print("Using Language [%s]\n", language.name);
  log_or_print("[%s] has %d top-level TRA files\n", language.name, language.tra_files.size());
  for (const std::string& file : language.tra_files) load_tra_file(file);
}

void choose_language(RunContext& ctx, const TpFile& tp) {
  const auto& languages = tp.languages;
  if (languages.empty()) return;
  long long chosen = 0;
  if (languages.size() > 1) {
    for (;;) {
      log_and_print("\nChoose your language:\n");
      for (std::size_t i = 0; i < languages.size(); ++i)
        log_and_print("%2d [%s]\n", i, languages[i].name);
      std::optional<std::int32_t> number = parse_wrapping_int32(read_answer());
      if (number && *number >= 0 && *number < static_cast<long long>(languages.size())) {
        chosen = *number;
        break;
      }
    }
  }
  ctx.current_language = languages[chosen];
  ctx.current_language_number = static_cast<int>(chosen);
}

// After each component: the string tables, then the log, so that the log never names a
// component whose files or strings are not on disk.
// The backup folder is let go first: strings a component adds stay when it is removed, so
// the tables are never recorded in its uninstall list. The old entries of the strings it
// changed are on disk before the tables, and those put back are let go after them.
void commit_progress(RunContext& ctx, const std::vector<LogEntry>& entries) {
  forget_backup();
  end_string_record();
  if (ctx.commit_string_tables) {
    ctx.commit_string_tables();
    string_tables_saved();
  } else {
    string_tables_not_saved();
  }
  save_installed_log_progress(entries);
  finish_uninstalls();
}

void commit_component(RunContext& ctx) { commit_progress(ctx, installed_log()); }

void remove_old_installation(RunContext& ctx, int n, const std::string& name) {
  try {
    log_and_print("\nRemoving old installation of [%s] first ...\n", name);
    if (!remove_component(ctx.game, ctx.tp2_file, n, ctx.interactive))
      throw Failure("uninstallation error");
    log_and_print("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name);
  } catch (const std::exception& e) {
    ++installer_state().failed_components;
    log_and_print("WARNING: unable to uninstall: %s\n", describe_exception(e));
  }
}

void run_component_actions(RunContext& ctx, const TpFile& tp, int n, const std::string& name) {
  try {
    for (const TpAction& action : tp.components[n].actions) run_action(ctx, action);
  } catch (...) {
    log_and_print("\nERROR Installing [%s], rolling back to previous state\n", name);
    forget_backup();
    uninstall_component(ctx.game, tp, ctx.tp2_file, n, false);
    throw;
  }
}

// Installs component n of `tp` (ctx.tp), first removing an earlier installation of it.
void install_component(RunContext& ctx, const TpFile& tp, int n, const std::string& name,
                       bool installed) {
  if (installed) {
    remove_old_installation(ctx, n, name);
    // The log must stop naming the removed components before their lists and copies go and
    // the new installation starts its own.
    commit_component(ctx);
  }
  set_backup_dir(tp.backup, n);
  begin_string_record(tp.backup, n);
  log_and_print("\nInstalling [%s]\n", name);
  run_component_actions(ctx, tp, n, name);
  log_and_print("\n\n");
  auto& messages = installer_state().success_messages;
  messages.insert(messages.begin(), fmt::sprintf("\nSUCCESSFULLY INSTALLED [%s]\n", name));
  installed_log().push_back({ctx.tp2_file, ctx.current_language_number, n, LogStatus::Installed});
}

void uninstall_answer(RunContext& ctx, int n, const std::string& name) {
  log_and_print("\nRemoving [%s]\n", name);
  if (!remove_component(ctx.game, ctx.tp2_file, n, ctx.interactive))
    throw Failure("uninstallation error");
  log_and_print("\n\nSUCCESSFULLY REMOVED [%s]\n\n", name);
}

void note_installed_log() {
  for (const LogEntry& entry : installed_log())
    log_or_print("%s %d %d %s\n", entry.tp2_file, entry.language, entry.component,
                 status_word(entry.status));
}

std::string take_answer(bool installed, const std::string& name) {
  const InstallerState& state = installer_state();
  if (!state.always_yes && !(installed && state.always_uninstall)) {
    if (installed)
      log_and_print("\nInstall Package [%s]\n[R]e-Install, [N]o Change or [U]ninstall? ", name);
    else
      log_and_print("\nInstall Package [%s]\n[Y]es or [N]o? ", name);
  }
  if (state.always_yes) return "Y";
  if (state.always_uninstall) return installed ? "U" : "N";
  return to_upper(read_answer());
}

// Acts on one answer; true when the component is finished.
bool act_on_answer(RunContext& ctx, const TpFile& tp, int n, const std::string& answer,
                   const std::string& name, bool installed) {
  if (answer == "N") {
    log_and_print("\nSkipping [%s]\n", name);
    return true;
  }
  if (answer != "U" && answer != "Y" && answer != "R") return false;
  try {
    if (answer == "U")
      uninstall_answer(ctx, n, name);
    else
      install_component(ctx, tp, n, name, installed);
    commit_component(ctx);
    return true;
  } catch (const std::exception& e) {
    InstallerState& state = installer_state();
    ++state.failed_components;
    log_and_print("ERROR: %s\n", describe_exception(e));
    if (log_file_name().empty())
      log_and_print("PLEASE email the console output to %s\n", tp.author);
    else
      log_and_print("PLEASE email the file %s to %s\n", log_file_name(), tp.author);
    commit_component(ctx);
    // Without a person to answer, the same answer would fail again: go on with the next.
    bool automatic = state.always_yes || state.always_uninstall;
    if (automatic) log_and_print("Automatically Skipping [%s] because of error.\n", name);
    load_language(ctx);
    return automatic;
  }
}

void offer_component(RunContext& ctx, const TpFile& tp, int n) {
  for (;;) {
    std::string name = display_text(ctx.game, tp.components[n].name);
    bool installed = is_installed(ctx.tp2_file, n);
    note_installed_log();
    std::string answer = take_answer(installed, name);
    if (act_on_answer(ctx, tp, n, answer, name, installed)) return;
  }
}

// A component whose uninstall list exists although the log does not name it was being
// installed when an earlier run stopped: its files are put back before anything else. One
// that is not installed but still has a record of changed strings was removed by a run
// that did not save the string tables, or that stopped before it did: its strings go back.
void roll_back_interrupted(RunContext& ctx, const TpFile& tp) {
  bool changed = false;
  for (std::size_t n = 0; n < tp.components.size(); ++n) {
    int component = static_cast<int>(n);
    if (is_installed(ctx.tp2_file, component)) continue;
    if (is_regular_file(uninstall_list_path(tp.backup, component))) {
      log_and_print(
          "\nComponent %d of [%s] was being installed or removed when an earlier run stopped: "
          "putting back its files\n",
          component, ctx.tp2_file);
      uninstall_component(ctx.game, tp, ctx.tp2_file, component, false);
      changed = true;
    } else if (has_string_record(tp.backup, component)) {
      log_and_print(
          "\nThe strings that component %d of [%s] changed are not back in the string tables: "
          "putting them back\n",
          component, ctx.tp2_file);
      put_back_changed_strings(ctx.game, tp, ctx.tp2_file, component);
      changed = true;
    }
  }
  if (changed) commit_component(ctx);
}

std::optional<TpLanguage> language_of(const TpFile& tp, int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= tp.languages.size()) throw NotFound();
  return tp.languages[number];
}

// Installs again one component that was taken out earlier in the run.
void reinstall(RunContext& ctx, const LogEntry& entry) {
  TpFile tp = parse_tp2_file(entry.tp2_file);
  push_translations();
  RunContext other = ctx;
  other.tp2_file = entry.tp2_file;
  other.tp = &tp;
  try {
    other.current_language = language_of(tp, entry.language);
    other.current_language_number = entry.language;
    log_and_print("Re-Installing Using Language [%s]\n", other.current_language->name);
    for (const std::string& file : other.current_language->tra_files) load_tra_file(file);
  } catch (const std::exception&) {
    other.current_language.reset();
    other.current_language_number = 0;
  }
  if (entry.component < 0 || static_cast<std::size_t>(entry.component) >= tp.components.size())
    throw Failure(fmt::sprintf("%s has no component %d", entry.tp2_file, entry.component));
  std::string name = display_text(ctx.game, tp.components[entry.component].name);
  install_component(other, tp, entry.component, name, false);
  pop_translations();
}

// Every component taken out for the time being is installed again, oldest first, and goes
// to the end of the log; one that fails stays uninstalled.
void reinstall_pass(RunContext& ctx) {
  const std::vector<LogEntry> entries = installed_log();
  std::vector<LogEntry> kept;
  std::vector<LogEntry> reinstalled;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const LogEntry& entry = entries[i];
    if (entry.status == LogStatus::Installed) kept.push_back(entry);
    if (entry.status != LogStatus::Temporarily_Uninstalled) continue;
    log_and_print("\nRe-Installing [%s] component %d\n", entry.tp2_file, entry.component);
    try {
      reinstall(ctx, entry);
      reinstalled.push_back({entry.tp2_file, entry.language, entry.component,
                             LogStatus::Installed});
    } catch (const std::exception& e) {
      ++installer_state().failed_components;
      log_and_print("ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                    entry.tp2_file, entry.component, describe_exception(e));
      kept.push_back({entry.tp2_file, entry.language, entry.component,
                      LogStatus::Permanently_Uninstalled});
    }
    std::vector<LogEntry> progress = kept;
    progress.insert(progress.end(), entries.begin() + static_cast<long>(i) + 1, entries.end());
    progress.insert(progress.end(), reinstalled.begin(), reinstalled.end());
    commit_progress(ctx, progress);
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  installed_log() = std::move(kept);
}

// Offers every component; false when the console input ended before all were answered.
bool offer_components(RunContext& ctx, const TpFile& tp) {
  ProgressTask progress("components", tp.components.size());
  try {
    for (std::size_t n = 0; n < tp.components.size(); ++n) {
      offer_component(ctx, tp, static_cast<int>(n));
      progress.advance();
    }
    return true;
  } catch (const InputEnded&) {
    return false;
  }
}

[[noreturn]] void fail_input_ended() {
  log_and_print("\nERROR: the console input ended before every question was answered\n");
  throw Failure("no answer: the console input ended");
}

}  // namespace

InstallerState& installer_state() {
  static InstallerState state;
  return state;
}

void reset_installer_state() { installer_state() = InstallerState{}; }

void run_tp2(Game& game, const std::string& tp2_file, const TpFile& tp,
             std::function<void()> commit_string_tables) {
  loader_settings().allowed_missing = tp.allow_missing;
  RunContext ctx{game, tp2_file, &tp, true, std::nullopt, 0, std::move(commit_string_tables)};
  roll_back_interrupted(ctx, tp);
  try {
    choose_language(ctx, tp);
  } catch (const InputEnded&) {
    loader_settings().allowed_missing.clear();
    fail_input_ended();
  }
  load_language(ctx);
  bool answered = offer_components(ctx, tp);
  ctx.interactive = false;
  reinstall_pass(ctx);
  save_installed_log();
  finish_uninstalls();
  loader_settings().allowed_missing.clear();
  if (!answered) fail_input_ended();
}

}  // namespace tazel
