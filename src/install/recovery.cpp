#include "install/recovery.h"

#include <algorithm>
#include <optional>

#include "base/bytes.h"
#include "base/error.h"
#include "base/messages.h"
#include "base/platform.h"
#include "dialog/translations.h"
#include "install/backup.h"
#include "install/installed_log.h"
#include "install/run_context.h"
#include "install/transaction.h"
#include "install/uninstall.h"
#include "lang/parse.h"

namespace tazel {
namespace {

TpFile script_of(const LogEntry& entry) {
  try {
    if (!logged_script_readable(entry.tp2_file))
      throw Failure("[" + printable(entry.tp2_file) + "] lies outside the game folder");
    return parse_tp2_file(entry.tp2_file);
  } catch (const std::exception& e) {
    log_and_print(
        "ERROR: component %d of [%s] was being installed or removed when an earlier run "
        "stopped, and its script cannot be read to put it back: %s\nPut the script back where "
        "it was, or remove the line that names it from Tazel.log, and try again.\n",
        entry.component, entry.tp2_file, describe_exception(e));
    throw UnfinishedWork("the game cannot be put back as it was before that run", e);
  }
}

// A component without a list was killed before it wrote anything, or its files are back
// and its list gone already; its string record may be left, its entries on disk already.
void put_back(RunContext& context, const LogEntry& entry) {
  const TpFile tp = script_of(entry);
  context.tp2_file = entry.tp2_file;
  context.tp = &tp;
  if (is_regular_file(uninstall_list_path(tp.backup, entry.component))) {
    log_and_print(
        "\nComponent %d of [%s] was being installed or removed when an earlier run stopped: "
        "putting back its files\n",
        entry.component, entry.tp2_file);
    uninstall_component(context, tp, entry.tp2_file, entry.component, Interaction::Unattended);
  } else {
    put_back_changed_strings(context, tp, entry.tp2_file, entry.component);
  }
  context.tp = nullptr;
}

// Those installed or removed part way are out now; those taken out stay marked, to be
// installed again.
void forget_finished(std::vector<LogEntry>& log) {
  std::erase_if(log, [](const LogEntry& entry) { return entry.status == LogStatus::Installing; });
  for (LogEntry& entry : log) {
    if (entry.status == LogStatus::Uninstalling) entry.status = LogStatus::Permanently_Uninstalled;
  }
}

}  // namespace

void recover_unfinished_components(Game& game, std::function<void()> save_string_tables,
                                   WriteObserver* user_backup) {
  if (!installed_log_names_unfinished_work()) return;
  InstallerState installer;
  installer.installed_log = load_installed_log();
  Translations translations;
  ComponentTransaction transaction(std::move(save_string_tables), user_backup);
  RunContext context{.game = game,
                     .translations = translations,
                     .installer = installer,
                     .transaction = transaction,
                     .tp2_file = "",
                     .tp = nullptr,
                     .interaction = Interaction::Unattended};
  std::vector<LogEntry>& log = installer.installed_log;
  // A log that cannot be read was kept aside by its loading: nothing to put back from it.
  if (std::none_of(log.begin(), log.end(), is_unfinished)) return;
  for (std::size_t i = log.size(); i-- > 0;) {
    if (is_unfinished(log[i])) put_back(context, log[i]);
  }
  forget_finished(log);
  try {
    transaction.commit(log);
  } catch (const UnfinishedWork&) {
    throw;
  } catch (const std::exception& e) {
    throw UnfinishedWork("the game was put back, but its state could not be saved", e);
  }
}

}  // namespace tazel
