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
#include "eval/expand.h"
#include "install/actions.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/components.h"
#include "install/installed_log.h"
#include "install/statements.h"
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

void commit(RunContext& ctx) {
  commit(ctx, ctx.installer.installed_log);
}

// The later form's state of a script's run: its inline files, its header's settings and
// the built-in variables.
void start_script(RunContext& ctx, const TpFile& tp) {
  ScriptState& script = *ctx.script;
  script.files = {ctx.tp2_file};
  script.later_form = tp.later_form;
  script.auto_eval_strings = tp.auto_eval_strings;
  for (const InlineFile& file : tp.inline_files) script.inline_files.define(file);
  set_run_variables(ctx);
}

// The script's readme is the first of its README files that is there; it is only logged,
// and nothing is asked.
void log_readme(RunContext& ctx, const TpFile& tp) {
  for (const std::string& written : tp.readme) {
    const std::string file = expand(written, ctx.script->environment);
    if (!mod_file_exists(*ctx.script, file)) continue;
    log_only("Readme of [%s]: [%s]\n", ctx.tp2_file, file);
    return;
  }
}

// A component of the script being run: its position in the file and its number (its
// DESIGNATED number, else its position), which the log, the backup folder and the questions
// use.
struct Offered {
  std::size_t index;
  int number;
};

Offered offered(const TpFile& tp, std::size_t index) {
  return Offered{index, component_number(tp, index)};
}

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

// The script's ALWAYS blocks, then the component's actions; a failure rolls back what they
// did.
void run_component_actions(RunContext& ctx, const TpFile& tp, Offered component,
                           const std::string& name) {
  try {
    ctx.script->environment.set("COMPONENT_NUMBER", Value(std::int64_t{component.number}));
    for (const TpAction& action : tp.always) run_action(ctx, action);
    for (const TpAction& action : tp.components[component.index].actions) run_action(ctx, action);
  } catch (...) {
    roll_back(ctx, tp, component.number, name);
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

// Runs a component of `tp` (ctx.tp), which Tazel.log marks already, and commits it with
// `log` as what Tazel.log is to say then. A commit that fails puts the component back: its
// files would name strings that are not on disk, or a log that does not name them.
void install_component(RunContext& ctx, const TpFile& tp, Offered component,
                       const std::string& name, const std::vector<LogEntry>& log) {
  refuse_shared_list(ctx, tp, component.number);
  ctx.transaction.begin(tp.backup, component.number);
  log_and_print("\nInstalling [%s]\n", name);
  ctx.script->warned = false;
  run_component_actions(ctx, tp, component, name);
  try {
    ctx.transaction.commit(log);
  } catch (const UnfinishedWork&) {
    throw;
  } catch (...) {
    roll_back(ctx, tp, component.number, name);
    throw;
  }
  log_and_print("\n\n");
  auto& messages = ctx.installer.success_messages;
  messages.insert(messages.begin(),
                  fmt::sprintf(ctx.script->warned ? "\nINSTALLED WITH WARNINGS [%s]\n"
                                                  : "\nSUCCESSFULLY INSTALLED [%s]\n",
                               name));
}

// Installs a component of `tp` as the newest entry of the log, first removing an earlier
// installation of it. Tazel.log marks it as being installed before its first write.
void install_new_entry(RunContext& ctx, const TpFile& tp, Offered component,
                       const std::string& name, Presence presence) {
  const int n = component.number;
  if (presence == Presence::Installed) {
    remove_old_installation(ctx, n, name);
    // The log must stop marking the removed components before their lists and copies go and
    // the new installation starts its own.
    commit(ctx);
  }
  std::vector<LogEntry>& log = ctx.installer.installed_log;
  const LogEntry entry{ctx.tp2_file, ctx.current_language_number, n, LogStatus::Installing,
                       tp.version};
  log.push_back(entry);
  try {
    save_installed_log_progress(log);
    std::vector<LogEntry> installed = log;
    installed.back().status = LogStatus::Installed;
    install_component(ctx, tp, component, name, installed);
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
bool act_on_answer(RunContext& ctx, const TpFile& tp, Offered component, const std::string& answer,
                   const std::string& name, Presence presence) {
  if (answer == "N") {
    log_and_print("\nSkipping [%s]\n", name);
    return true;
  }
  if (answer != "U" && answer != "Y" && answer != "R") return false;
  try {
    if (answer == "U") {
      uninstall_answer(ctx, component.number, name);
      commit(ctx);
    } else {
      install_new_entry(ctx, tp, component, name, presence);
    }
    return true;
  } catch (const UnfinishedWork&) {
    throw;
  } catch (const std::exception& e) {
    InstallerState& state = ctx.installer;
    ++state.failed_components;
    log_and_print("ERROR: %s\n", describe_exception(e));
    // SUPPORT gives the contact when AUTHOR does not.
    const std::string& contact = tp.author.empty() ? tp.support : tp.author;
    if (log_file_name().empty())
      log_and_print("PLEASE email the console output to %s\n", contact);
    else
      log_and_print("PLEASE email the file %s to %s\n", log_file_name(), contact);
    commit(ctx);
    if (dynamic_cast<const AbortRun*>(&e)) throw;
    // Without a person to answer, the same answer would fail again: go on with the next.
    bool automatic = state.always_yes || state.always_uninstall;
    if (automatic) log_and_print("Automatically Skipping [%s] because of error.\n", name);
    load_language(ctx);
    return automatic;
  }
}

std::string component_name(RunContext& ctx, const TpFile& tp, std::size_t index) {
  return display_text(ctx.game, ctx.translations, tp.components[index].name);
}

// A component whose requirement does not hold is skipped with the requirement's message,
// without a question. Requirements only keep a component from being installed: one that
// is installed is offered as usual, so that it can still be removed.
bool skipped_for_requirement(RunContext& ctx, const TpFile& tp, Offered component) {
  if (is_installed(ctx.installer.installed_log, ctx.tp2_file, component.number)) return false;
  const std::optional<std::string> unmet = unmet_requirement(ctx, tp.components[component.index]);
  if (!unmet) return false;
  log_and_print("\nSkipping [%s]\n%s\n", component_name(ctx, tp, component.index), *unmet);
  return true;
}

void offer_component(RunContext& ctx, const TpFile& tp, Offered component) {
  if (tp.components[component.index].deprecated) return;
  if (skipped_for_requirement(ctx, tp, component)) return;
  for (;;) {
    std::string name = component_name(ctx, tp, component.index);
    const Presence presence =
        is_installed(ctx.installer.installed_log, ctx.tp2_file, component.number)
            ? Presence::Installed
            : Presence::NotInstalled;
    note_installed_log(ctx.installer.installed_log);
    std::string answer;
    if (tp.components[component.index].install_by_default && presence == Presence::NotInstalled)
      answer = "Y";
    else
      answer = take_answer(ctx.installer, presence, name);
    if (act_on_answer(ctx, tp, component, answer, name, presence)) return;
  }
}

// The members of a choice group that may be offered.
struct Group {
  std::string name;
  bool forced = false;
  std::vector<Offered> members;
  std::vector<std::string> names;
};

// The answer for a group: "N", "R", "U", or a member's number from 1.
std::string take_group_answer(RunContext& ctx, const Group& group,
                              std::optional<std::size_t> installed) {
  const InstallerState& state = ctx.installer;
  if (state.always_yes) return installed ? "R" : "1";
  if (state.always_uninstall) return installed ? "U" : "N";
  if (installed)
    log_and_print("\n[R]e-Install [%s], [N]o Change, [U]ninstall, or choose one:\n", group.name);
  else if (group.forced)
    log_and_print("\nInstall Component [%s]\nChoose one:\n", group.name);
  else
    log_and_print("\nInstall Component [%s]\n[N]o, or choose one:\n", group.name);
  for (std::size_t i = 0; i < group.names.size(); ++i)
    log_and_print(" %d] %s\n", i + 1, group.names[i]);
  log_and_print("? ");
  return to_upper(read_answer());
}

// One question for the whole group: at most one member is installed.
void offer_group(RunContext& ctx, const TpFile& tp, const Group& group) {
  for (;;) {
    std::optional<std::size_t> installed;
    for (std::size_t i = 0; i < group.members.size() && !installed; ++i)
      if (is_installed(ctx.installer.installed_log, ctx.tp2_file, group.members[i].number))
        installed = i;
    note_installed_log(ctx.installer.installed_log);
    const std::string answer = take_group_answer(ctx, group, installed);
    if (answer == "N") {
      // A forced group that nothing holds yet has no answer "No".
      if (group.forced && !installed && !ctx.installer.always_uninstall) continue;
      log_and_print("\nSkipping [%s]\n", group.name);
      return;
    }
    if (installed && (answer == "R" || answer == "U")) {
      const std::size_t m = *installed;
      if (act_on_answer(ctx, tp, group.members[m], answer, group.names[m], Presence::Installed))
        return;
      continue;
    }
    const std::optional<std::int32_t> chosen = parse_wrapping_int32(answer);
    if (!chosen || *chosen < 1 || static_cast<std::size_t>(*chosen) > group.members.size())
      continue;
    const std::size_t k = static_cast<std::size_t>(*chosen) - 1;
    if (installed && *installed != k &&
        !act_on_answer(ctx, tp, group.members[*installed], "U", group.names[*installed],
                       Presence::Installed))
      continue;
    const Presence presence =
        installed && *installed == k ? Presence::Installed : Presence::NotInstalled;
    if (act_on_answer(ctx, tp, group.members[k], "Y", group.names[k], presence)) return;
  }
}

// The group that component `index` opens, or none when it is no group's first member.
std::optional<Group> group_at(RunContext& ctx, const TpFile& tp, std::size_t index,
                              const std::vector<std::optional<std::string>>& group_names,
                              std::vector<bool>& finished) {
  if (!group_names[index] || finished[index]) return std::nullopt;
  Group group;
  group.name = *group_names[index];
  for (std::size_t i = index; i < tp.components.size(); ++i) {
    if (group_names[i] != group_names[index]) continue;
    finished[i] = true;
    const TpComponent& component = tp.components[i];
    if (!is_offered(ctx, component)) continue;
    const Offered member = offered(tp, i);
    if (!is_installed(ctx.installer.installed_log, ctx.tp2_file, member.number) &&
        unmet_requirement(ctx, component))
      continue;
    group.forced = group.forced || component.subcomponent->forced;
    group.members.push_back(member);
    group.names.push_back(component_name(ctx, tp, i));
  }
  return group;
}

// A component that is not installed but still has a record of changed strings was removed
// by a run that did not save the string tables, or that stopped before it did: its strings
// go back. (Files a run left half installed or removed are put back before the run starts,
// install/recovery.)
void put_back_strings_left(RunContext& ctx, const TpFile& tp) {
  bool changed = false;
  for (std::size_t n = 0; n < tp.components.size(); ++n) {
    int component = component_number(tp, n);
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
  // The component's own script: its variables, functions and inline files start afresh.
  other.script = std::make_shared<ScriptState>();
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
  start_script(other, tp);
  const std::optional<std::size_t> index = component_index(tp, entry.component);
  if (!index)
    throw Failure(fmt::sprintf("%s has no component %d", entry.tp2_file, entry.component));
  std::string name = display_text(ctx.game, ctx.translations, tp.components[*index].name);
  install_component(other, tp, Offered{*index, entry.component}, name, installed);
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
    const LogEntry again{entry.tp2_file, entry.language, entry.component, LogStatus::Installed,
                         entry.version};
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
      kept.push_back(
          {entry.tp2_file, entry.language, entry.component, LogStatus::Permanently_Uninstalled});
    }
    commit(ctx, progress_log(kept, entries, i, reinstalled, nullptr));
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  ctx.installer.installed_log = std::move(kept);
}

// How the offering of the components ended.
enum class Offering { Answered, InputEnded, Aborted };

// Offers every component, the members of a choice group with one question at the group's
// first member.
Offering offer_components(RunContext& ctx, const TpFile& tp, std::optional<AbortRun>& abort) {
  ProgressTask progress("components", tp.components.size());
  std::vector<std::optional<std::string>> group_names(tp.components.size());
  for (std::size_t i = 0; i < tp.components.size(); ++i)
    if (tp.components[i].subcomponent) group_names[i] = group_name(ctx, tp.components[i]);
  std::vector<bool> finished(tp.components.size(), false);
  try {
    for (std::size_t n = 0; n < tp.components.size(); ++n) {
      if (std::optional<Group> group = group_at(ctx, tp, n, group_names, finished)) {
        if (!group->members.empty()) offer_group(ctx, tp, *group);
      } else if (!group_names[n]) {
        offer_component(ctx, tp, offered(tp, n));
      }
      progress.advance();
    }
    return Offering::Answered;
  } catch (const InputEnded&) {
    return Offering::InputEnded;
  } catch (const AbortRun& e) {
    abort = e;
    return Offering::Aborted;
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
  start_script(ctx, tp);
  log_readme(ctx, tp);
  std::optional<AbortRun> abort;
  const Offering offering = offer_components(ctx, tp, abort);
  ctx.interaction = Interaction::Unattended;
  reinstall_pass(ctx);
  try {
    save_installed_log(installer.installed_log);
  } catch (const std::exception& e) {
    log_and_print("ERROR: %s\n", describe_exception(e));
    throw UnfinishedWork("Tazel.log could not be saved at the end of the run", e);
  }
  if (offering == Offering::InputEnded) fail_input_ended();
  if (offering == Offering::Aborted) throw *abort;
}

}  // namespace tazel
