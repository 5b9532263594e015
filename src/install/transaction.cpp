#include "install/transaction.h"

#include <cerrno>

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
  // An earlier uninstall of the same component is finished with: its list is the new one now.
  const std::string list = uninstall_list_path(backup, component);
  std::erase_if(left_over_, [&](const LeftOver& left) { return left.list == list; });
  journal_ = BackupJournal::for_component(backup, component);
  own_lists_.insert(uninstall_list_path(backup, component));
  record_ = std::make_unique<StringChangeRecord>(backup, component);
}

// While a component runs, its list records each file before it changes: the files can go in
// place before they are flushed, which the component's end does for them all.
FileWriter ComponentTransaction::writer() {
  if (journal_) return FileWriter(journals_, flushes_);
  return FileWriter(journals_);
}

// A record put back earlier and continued now holds this component's changes again: it
// stays.
void ComponentTransaction::record_string_change(const Game& game, std::int32_t strref) {
  if (!record_) return;
  record_->record(game, strref);
  const std::string& record = record_->path();
  std::erase_if(left_over_, [&](const LeftOver& left) { return left.record == record; });
}

void ComponentTransaction::uninstall_done(std::string list, std::vector<std::string> copies) {
  left_over_.push_back({std::move(list), std::move(copies), ""});
}

void ComponentTransaction::strings_restored(const std::string& path) {
  left_over_.push_back({"", {}, path});
}

// The journal's list is synced line by line; the files it records and the record are
// flushed here. Strings a component adds stay when it is removed, so the tables are written
// by no journal.
void ComponentTransaction::end_component() {
  journal_.reset();
  flushes_.flush();
  if (record_) record_->make_durable();
  record_.reset();
}

ComponentTransaction::TablesSaved ComponentTransaction::save_tables() {
  if (!save_string_tables_) return TablesSaved::No;
  save_string_tables_();
  return TablesSaved::Yes;
}

// Newest first, and each list before anything else of it: copies without a list are never
// used again.
void ComponentTransaction::clean_up(TablesSaved saved) {
  std::vector<LeftOver> kept;
  for (const LeftOver& left : left_over_) {
    if (!left.list.empty()) {
      if (int error = remove_file(left.list); error != 0 && error != ENOENT) {
        throw UnfinishedWork(
            "the uninstall list [" + left.list + "] of a component that is out cannot be removed",
            SystemError(error, left.list));
      }
      sync_folder(folder_of(left.list), FolderSync::BestEffort);
    }
    if (!left.record.empty() && saved == TablesSaved::Yes) {
      remove_file(left.record);
      // The tables on disk hold the old entries now: a record that comes back is harmless.
      sync_folder(folder_of(left.record), FolderSync::BestEffort);
    } else if (!left.record.empty()) {
      kept.push_back({"", {}, left.record});
      if (noted_unsaved_.insert(left.record).second)
        log_and_print(
            "The string tables are not saved by this run: [%s] keeps the old texts for a run "
            "that saves them\n",
            left.record);
    }
    for (const std::string& copy : left.copies) remove_file(copy);
  }
  left_over_ = std::move(kept);
  if (saved == TablesSaved::Yes) noted_unsaved_.clear();
}

void ComponentTransaction::commit(const std::vector<LogEntry>& log) {
  end_component();
  const TablesSaved saved = save_tables();
  clean_up(saved);
  save_installed_log_progress(log);
}

void ComponentTransaction::roll_back(RunContext& context, const TpFile& tp, int component) {
  end_component();
  uninstall_component(context, tp, context.tp2_file, component, Interaction::Unattended);
}

}  // namespace tazel
