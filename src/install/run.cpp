#include "install/run.h"

#include "base/bytes.h"
#include "base/confinement.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/output.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/progress.h"
#include "dialog/translations.h"
#include "install/actions.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/installed_log.h"
#include "install/uninstall.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// The console input ended while a question waited for its answer.
struct InputEnded {};

// Whether the component asked about is installed already.
enum class Presence { NotInstalled, Installed };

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
// install/transaction.h. `log` is what Tazel.log is to say afterwards. A commit that fails
// leaves the log on disk marking what is unfinished: the run stops there.
void commit(RunContext& ctx, const std::vector<LogEntry>& log) {
  try {
    ctx.transaction.commit(log);
  } catch (const UnfinishedWork&) {
    throw;
  } catch (const std::exception& e) {
    log_and_print("ERROR: %s\n", describe_exception(e));
    throw UnfinishedWork(
        "the string tables or Tazel.log could not be saved: the run stops here, and the next "
        "run finishes what Tazel.log marks as unfinished",
        e);
  }
}

void commit(RunContext& ctx) { commit(ctx, ctx.installer.installed_log); }

// When the old installation cannot be removed, the component fails with the reason and
// nothing of the new one is written.
void remove_old_installation(RunContext& ctx, int n, const std::string& name) {
  log_and_print("\nRemoving old installation of [%s] first ...\n", name);
  if (!remove_component(ctx, ctx.tp2_file, n)) throw Failure("uninstallation error");
  log_and_print("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name);
}

void roll_back(RunContext& ctx, const TpFile& tp, int n, const std::string& name) {
  log_and_print("\nERROR Installing [%s], rolling back to previous state\n", name);
  ctx.transaction.roll_back(ctx, tp, n);
}

void run_component_actions(RunContext& ctx, const TpFile& tp, int n, const std::string& name) {
  try {
    for (const TpAction& action : tp.components[n].actions) run_action(ctx, action);
  } catch (...) {
    roll_back(ctx, tp, n, name);
    throw;
  }
}

// The backup folder of a logged script, or nothing when its script cannot be read.
std::optional<std::string> logged_backup_folder(const std::string& tp2_file) {
  if (written_escape(tp2_file) != Escape::None) return std::nullopt;
  try {
    return parse_tp2_file(tp2_file).backup;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Two scripts whose backup folders are one folder (spelled alike, or in another letter case)
// would keep the lists and copies of their components n in one place: the second to install
// would replace the first's record of what it changed. Only looked for when a list that
// records files is there (one that records none loses nothing).
void refuse_shared_list(RunContext& ctx, const TpFile& tp, int n) {
  const std::string list = resolve_path(uninstall_list_path(tp.backup, n));
  if (file_size(list) <= 0) return;
  const std::optional<std::string> place = real_location(list);
  for (const LogEntry& entry : ctx.installer.installed_log) {
    if (entry.component != n || entry.status == LogStatus::Permanently_Uninstalled ||
        same_tp2_file(entry.tp2_file, ctx.tp2_file))
      continue;
    const std::optional<std::string> backup = logged_backup_folder(entry.tp2_file);
    if (!backup || real_location(resolve_path(uninstall_list_path(*backup, n))) != place) continue;
    log_and_print(
        "ERROR: component %d of [%s] would replace [%s], the uninstall list of component %d of "
        "[%s], which is installed: the two scripts keep their backups in one folder\n",
        n, ctx.tp2_file, list, n, entry.tp2_file);
    throw Failure("[" + list + "] belongs to [" + entry.tp2_file + "]");
  }
}

// Runs component n of `tp` (ctx.tp), which Tazel.log marks already, and commits it with
// `log` as what Tazel.log is to say then. A commit that fails puts the component back: its
// files would name strings that are not on disk, or a log that does not name them.
void install_component(RunContext& ctx, const TpFile& tp, int n, const std::string& name,
                       const std::vector<LogEntry>& log) {
  refuse_shared_list(ctx, tp, n);
  ctx.transaction.begin(tp.backup, n);
  log_and_print("\nInstalling [%s]\n", name);
  run_component_actions(ctx, tp, n, name);
  try {
    ctx.transaction.commit(log);
  } catch (const UnfinishedWork&) {
    throw;
  } catch (...) {
    roll_back(ctx, tp, n, name);
    throw;
  }
  log_and_print("\n\n");
  auto& messages = ctx.installer.success_messages;
  messages.insert(messages.begin(), fmt::sprintf("\nSUCCESSFULLY INSTALLED [%s]\n", name));
}

// Installs component n of `tp` as the newest entry of the log, first removing an earlier
// installation of it. Tazel.log marks it as being installed before its first write.
void install_new_entry(RunContext& ctx, const TpFile& tp, int n, const std::string& name,
                       Presence presence) {
  if (presence == Presence::Installed) {
    remove_old_installation(ctx, n, name);
    // The log must stop marking the removed components before their lists and copies go and
    // the new installation starts its own.
    commit(ctx);
  }
  std::vector<LogEntry>& log = ctx.installer.installed_log;
  const LogEntry entry{ctx.tp2_file, ctx.current_language_number, n, LogStatus::Installing};
  log.push_back(entry);
  try {
    save_installed_log_progress(log);
    std::vector<LogEntry> installed = log;
    installed.back().status = LogStatus::Installed;
    install_component(ctx, tp, n, name, installed);
    log.back().status = LogStatus::Installed;
  } catch (...) {
    log.pop_back();
    throw;
  }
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

std::string take_answer(const InstallerState& state, Presence presence, const std::string& name) {
  const bool installed = presence == Presence::Installed;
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
                   const std::string& name, Presence presence) {
  if (answer == "N") {
    log_and_print("\nSkipping [%s]\n", name);
    return true;
  }
  if (answer != "U" && answer != "Y" && answer != "R") return false;
  try {
    if (answer == "U") {
      uninstall_answer(ctx, n, name);
      commit(ctx);
    } else {
      install_new_entry(ctx, tp, n, name, presence);
    }
    return true;
  } catch (const UnfinishedWork&) {
    throw;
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
    const Presence presence = is_installed(ctx.installer.installed_log, ctx.tp2_file, n)
                                  ? Presence::Installed
                                  : Presence::NotInstalled;
    note_installed_log(ctx.installer.installed_log);
    std::string answer = take_answer(ctx.installer, presence, name);
    if (act_on_answer(ctx, tp, n, answer, name, presence)) return;
  }
}

// A component that is not installed but still has a record of changed strings was removed
// by a run that did not save the string tables, or that stopped before it did: its strings
// go back. (Files a run left half installed or removed are put back before the run starts,
// install/recovery.)
void put_back_strings_left(RunContext& ctx, const TpFile& tp) {
  bool changed = false;
  for (std::size_t n = 0; n < tp.components.size(); ++n) {
    int component = static_cast<int>(n);
    if (is_installed(ctx.installer.installed_log, ctx.tp2_file, component)) continue;
    if (has_string_record(tp.backup, component)) {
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

// Installs again one component that was taken out earlier, Tazel.log marking it as out
// until `installed` is what it says.
void reinstall(RunContext& ctx, const LogEntry& entry, const std::vector<LogEntry>& installed) {
  if (!logged_script_readable(entry.tp2_file))
    throw Failure("[" + printable(entry.tp2_file) + "] lies outside the game folder");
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
  install_component(other, tp, entry.component, name, installed);
}

// What Tazel.log says while the pass is at entry i: the entries kept, those not reached yet,
// the reinstalled ones, and `newest` (the one just reinstalled) when there is one.
std::vector<LogEntry> progress_log(const std::vector<LogEntry>& kept,
                                   const std::vector<LogEntry>& entries, std::size_t i,
                                   const std::vector<LogEntry>& reinstalled,
                                   const LogEntry* newest) {
  std::vector<LogEntry> progress = kept;
  progress.insert(progress.end(), entries.begin() + static_cast<long>(i) + 1, entries.end());
  progress.insert(progress.end(), reinstalled.begin(), reinstalled.end());
  if (newest != nullptr) progress.push_back(*newest);
  return progress;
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
    const LogEntry again{entry.tp2_file, entry.language, entry.component, LogStatus::Installed};
    try {
      reinstall(ctx, entry, progress_log(kept, entries, i, reinstalled, &again));
      reinstalled.push_back(again);
      continue;
    } catch (const UnfinishedWork&) {
      throw;
    } catch (const std::exception& e) {
      ++ctx.installer.failed_components;
      log_and_print("ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                    entry.tp2_file, entry.component, describe_exception(e));
      kept.push_back({entry.tp2_file, entry.language, entry.component,
                      LogStatus::Permanently_Uninstalled});
    }
    commit(ctx, progress_log(kept, entries, i, reinstalled, nullptr));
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

// A script that the log could not name, or whose name a later run would not read, could
// never be uninstalled: it does not run at all.
void refuse_unloggable_script(const std::string& tp2_file) {
  const std::optional<std::string> why = unloggable_reason(tp2_file);
  if (!why) return;
  log_and_print(
      "ERROR: the name [%s] %s: [%s] could not name the script for its uninstall, so it is not "
      "run\n",
      printable(tp2_file), *why, k_installed_log_file);
  throw Failure("[" + printable(tp2_file) + "] cannot be named in " + k_installed_log_file);
}

}  // namespace

void run_tp2(Game& game, Translations& translations, InstallerState& installer,
             const std::string& tp2_file, const TpFile& tp,
             std::function<void()> save_string_tables) {
  const std::string logged = logged_name(tp2_file);
  refuse_unloggable_script(logged);
  AllowedMissing allowed(game, tp.allow_missing);
  ComponentTransaction transaction(std::move(save_string_tables), installer.user_backup);
  RunContext ctx{.game = game,
                 .translations = translations,
                 .installer = installer,
                 .transaction = transaction,
                 .tp2_file = logged,
                 .tp = &tp};
  remove_stale_temporaries(tp.backup);
  put_back_strings_left(ctx, tp);
  try {
    choose_language(ctx, tp);
  } catch (const InputEnded&) {
    fail_input_ended();
  }
  load_language(ctx);
  bool answered = offer_components(ctx, tp);
  ctx.interaction = Interaction::Unattended;
  reinstall_pass(ctx);
  try {
    save_installed_log(installer.installed_log);
  } catch (const std::exception& e) {
    log_and_print("ERROR: %s\n", describe_exception(e));
    throw UnfinishedWork("Tazel.log could not be saved at the end of the run", e);
  }
  if (!answered) fail_input_ended();
}

}  // namespace tazel
