#include "install/transaction.h"

#include "base/files.h"
#include "base/messages.h"
#include "base/save_group.h"
#include "install/run_context.h"
#include "install/uninstall.h"

namespace tazel {
namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

ComponentTransaction::ComponentTransaction(std::function<void()> save_string_tables,
                                           WriteObserver* user_backup)
    : save_string_tables_(std::move(save_string_tables)), user_backup_(user_backup) {}

void ComponentTransaction::Journals::before_write(const std::string& path) {
  if (transaction_.journal_) transaction_.journal_->before_write(path);
  if (transaction_.user_backup_) transaction_.user_backup_->before_write(path);
}

void ComponentTransaction::begin(const std::string& backup, int component) {
  end_component();
  journal_ = BackupJournal::for_component(backup, component);
  record_ = std::make_unique<StringChangeRecord>(backup, component);
}

FileWriter ComponentTransaction::writer() { return FileWriter(journals_); }

// A record put back earlier and continued now holds this component's changes again: it
// stays.
void ComponentTransaction::record_string_change(const Game& game, std::int32_t strref) {
  if (!record_) return;
  record_->record(game, strref);
  restored_.erase(record_->path());
}

void ComponentTransaction::uninstall_done(std::string list, std::vector<std::string> copies) {
  uninstalls_.push_back({std::move(list), std::move(copies)});
}

void ComponentTransaction::strings_restored(const std::string& path) { restored_.insert(path); }

// The journal's list is synced line by line; the record is synced here. Strings a
// component adds stay when it is removed, so the tables are written by no journal.
void ComponentTransaction::end_component() {
  journal_.reset();
  if (record_) record_->make_durable();
  record_.reset();
}

void ComponentTransaction::save_tables() {
  if (!save_string_tables_) {
    for (const std::string& path : restored_) {
      if (!noted_unsaved_.insert(path).second) continue;
      log_and_print(
          "The string tables are not saved by this run: [%s] keeps the old texts for a run "
          "that saves them\n",
          path);
    }
    return;
  }
  save_string_tables_();
  for (const std::string& path : restored_) {
    remove_file(path);
    // The tables on disk hold the old entries now: a record that comes back is harmless.
    sync_folder(folder_of(path), FolderSync::BestEffort);
  }
  restored_.clear();
  noted_unsaved_.clear();
}

void ComponentTransaction::clean_up() {
  for (const FinishedUninstall& done : uninstalls_) {
    remove_file(done.list);
    for (const std::string& copy : done.copies) remove_file(copy);
  }
  uninstalls_.clear();
}

void ComponentTransaction::commit(const std::vector<LogEntry>& log) {
  end_component();
  save_tables();
  save_installed_log_progress(log);
  clean_up();
}

void ComponentTransaction::roll_back(RunContext& context, const TpFile& tp, int component) {
  end_component();
  uninstall_component(context, tp, context.tp2_file, component, Interaction::Unattended);
}

}  // namespace tazel
