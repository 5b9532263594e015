#include "install/run.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/platform.h"
#include "base/progress.h"
#include "dialog/translations.h"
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
  for (const std::string& file : language.tra_files) ctx.translations.load_tra_file(file);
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

// Every change of the game goes through the transaction, which commits in one order: see
// install/transaction.h. `log` is what Tazel.log is to say afterwards.
void commit(RunContext& ctx, const std::vector<LogEntry>& log) { ctx.transaction.commit(log); }

void commit(RunContext& ctx) { commit(ctx, ctx.installer.installed_log); }

void remove_old_installation(RunContext& ctx, int n, const std::string& name) {
  try {
    log_and_print("\nRemoving old installation of [%s] first ...\n", name);
    if (!remove_component(ctx, ctx.tp2_file, n)) throw Failure("uninstallation error");
    log_and_print("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name);
  } catch (const std::exception& e) {
    ++ctx.installer.failed_components;
    log_and_print("WARNING: unable to uninstall: %s\n", describe_exception(e));
  }
}

void run_component_actions(RunContext& ctx, const TpFile& tp, int n, const std::string& name) {
  try {
    for (const TpAction& action : tp.components[n].actions) run_action(ctx, action);
  } catch (...) {
    log_and_print("\nERROR Installing [%s], rolling back to previous state\n", name);
    ctx.transaction.roll_back(ctx, tp, n);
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
    commit(ctx);
  }
  ctx.transaction.begin(tp.backup, n);
  log_and_print("\nInstalling [%s]\n", name);
  run_component_actions(ctx, tp, n, name);
  log_and_print("\n\n");
  auto& messages = ctx.installer.success_messages;
  messages.insert(messages.begin(), fmt::sprintf("\nSUCCESSFULLY INSTALLED [%s]\n", name));
  ctx.installer.installed_log.push_back(
      {ctx.tp2_file, ctx.current_language_number, n, LogStatus::Installed});
}

void uninstall_answer(RunContext& ctx, int n, const std::string& name) {
  log_and_print("\nRemoving [%s]\n", name);
  if (!remove_component(ctx, ctx.tp2_file, n)) throw Failure("uninstallation error");
  log_and_print("\n\nSUCCESSFULLY REMOVED [%s]\n\n", name);
}

void note_installed_log(const std::vector<LogEntry>& log) {
  for (const LogEntry& entry : log)
    log_or_print("%s %d %d %s\n", entry.tp2_file, entry.language, entry.component,
                 status_word(entry.status));
}

std::string take_answer(const InstallerState& state, bool installed, const std::string& name) {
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
    commit(ctx);
    return true;
  } catch (const std::exception& e) {
    InstallerState& state = ctx.installer;
    ++state.failed_components;
    log_and_print("ERROR: %s\n", describe_exception(e));
    if (log_file_name().empty())
      log_and_print("PLEASE email the console output to %s\n", tp.author);
    else
      log_and_print("PLEASE email the file %s to %s\n", log_file_name(), tp.author);
    commit(ctx);
    // Without a person to answer, the same answer would fail again: go on with the next.
    bool automatic = state.always_yes || state.always_uninstall;
    if (automatic) log_and_print("Automatically Skipping [%s] because of error.\n", name);
    load_language(ctx);
    return automatic;
  }
}

void offer_component(RunContext& ctx, const TpFile& tp, int n) {
  for (;;) {
    std::string name = display_text(ctx.game, ctx.translations, tp.components[n].name);
    bool installed = is_installed(ctx.installer.installed_log, ctx.tp2_file, n);
    note_installed_log(ctx.installer.installed_log);
    std::string answer = take_answer(ctx.installer, installed, name);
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
    if (is_installed(ctx.installer.installed_log, ctx.tp2_file, component)) continue;
    if (is_regular_file(uninstall_list_path(tp.backup, component))) {
      log_and_print(
          "\nComponent %d of [%s] was being installed or removed when an earlier run stopped: "
          "putting back its files\n",
          component, ctx.tp2_file);
      uninstall_component(ctx, tp, ctx.tp2_file, component, Interaction::Unattended);
      changed = true;
    } else if (has_string_record(tp.backup, component)) {
      log_and_print(
          "\nThe strings that component %d of [%s] changed are not back in the string tables: "
          "putting them back\n",
          component, ctx.tp2_file);
      put_back_changed_strings(ctx, tp, ctx.tp2_file, component);
      changed = true;
    }
  }
  if (changed) commit(ctx);
}

std::optional<TpLanguage> language_of(const TpFile& tp, int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= tp.languages.size()) throw NotFound();
  return tp.languages[number];
}

// Installs again one component that was taken out earlier in the run.
void reinstall(RunContext& ctx, const LogEntry& entry) {
  TpFile tp = parse_tp2_file(entry.tp2_file);
  TranslationScope translations(ctx.translations);
  RunContext other = ctx;
  other.tp2_file = entry.tp2_file;
  other.tp = &tp;
  try {
    other.current_language = language_of(tp, entry.language);
    other.current_language_number = entry.language;
    log_and_print("Re-Installing Using Language [%s]\n", other.current_language->name);
    for (const std::string& file : other.current_language->tra_files)
      ctx.translations.load_tra_file(file);
  } catch (const std::exception&) {
    other.current_language.reset();
    other.current_language_number = 0;
  }
  if (entry.component < 0 || static_cast<std::size_t>(entry.component) >= tp.components.size())
    throw Failure(fmt::sprintf("%s has no component %d", entry.tp2_file, entry.component));
  std::string name = display_text(ctx.game, ctx.translations, tp.components[entry.component].name);
  install_component(other, tp, entry.component, name, false);
}

// Every component taken out for the time being is installed again, oldest first, and goes
// to the end of the log; one that fails stays uninstalled.
void reinstall_pass(RunContext& ctx) {
  const std::vector<LogEntry> entries = ctx.installer.installed_log;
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
      ++ctx.installer.failed_components;
      log_and_print("ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                    entry.tp2_file, entry.component, describe_exception(e));
      kept.push_back({entry.tp2_file, entry.language, entry.component,
                      LogStatus::Permanently_Uninstalled});
    }
    std::vector<LogEntry> progress = kept;
    progress.insert(progress.end(), entries.begin() + static_cast<long>(i) + 1, entries.end());
    progress.insert(progress.end(), reinstalled.begin(), reinstalled.end());
    commit(ctx, progress);
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  ctx.installer.installed_log = std::move(kept);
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

void run_tp2(Game& game, Translations& translations, InstallerState& installer,
             const std::string& tp2_file, const TpFile& tp,
             std::function<void()> save_string_tables) {
  AllowedMissing allowed(game, tp.allow_missing);
  ComponentTransaction transaction(std::move(save_string_tables), installer.user_backup);
  RunContext ctx{.game = game,
                 .translations = translations,
                 .installer = installer,
                 .transaction = transaction,
                 .tp2_file = tp2_file,
                 .tp = &tp};
  roll_back_interrupted(ctx, tp);
  try {
    choose_language(ctx, tp);
  } catch (const InputEnded&) {
    fail_input_ended();
  }
  load_language(ctx);
  bool answered = offer_components(ctx, tp);
  ctx.interaction = Interaction::Unattended;
  reinstall_pass(ctx);
  save_installed_log(installer.installed_log);
  if (!answered) fail_input_ended();
}

}  // namespace tazel
