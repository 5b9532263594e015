// One component's installation or removal as one transaction: the backup journal of the
// files it writes, the record of the strings it changes, and the cleanups that wait for the
// installed-mods log, committed or rolled back together.
//
// The scheme. While a component runs, each file it writes goes through the transaction's
// writer: the old file is whole in B/n and its path a synced line of B/n/UNINSTALL.n before
// the file changes (install/backup). Each string it replaces is first a record in
// B/n/STRINGS.n (install/changed_strings). Uninstalls done meanwhile (the old installation,
// later components taken out, a rollback) put files and strings back at once and leave
// their lists, copies and string records as cleanups for later.
//
// commit(), after the component's actions or its rollback, in this order:
//   1. the journal ends and the string record is made durable: from here everything the
//      component changed can be undone from what is on disk;
//   2. the string tables are saved, when the run saves them, with the strings queued so far:
//      no file of the component refers to a string that is not on disk. The records of
//      strings put back are deleted now that the tables on disk hold the old entries; a run
//      that does not save the tables says it keeps them;
//   3. Tazel.log is written: it names the component only now that its files and strings are
//      on disk, and no longer names those removed;
//   4. the cleanups: the lists and copies of the uninstalls, which the log no longer needs.
// A kill before 3 leaves a log that does not name the component while its list exists: the
// next run of the script puts its files back from the list. A kill in 4 leaves lists and
// copies that a second uninstall uses again, which is harmless.
//
// roll_back() ends the journal and the record and puts back what the component changed,
// from its own list; the caller then commits, so that the log goes on not naming it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "game/game.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/installed_log.h"
#include "lang/tp2_syntax.h"

namespace tazel {

struct RunContext;

class ComponentTransaction {
 public:
  // `save_string_tables` appends the queued strings and saves the tables; empty when the run
  // does not save them. `user_backup` (may be null) is told of every write too (--backup).
  explicit ComponentTransaction(std::function<void()> save_string_tables = {},
                                WriteObserver* user_backup = nullptr);
  ComponentTransaction(const ComponentTransaction&) = delete;
  ComponentTransaction& operator=(const ComponentTransaction&) = delete;

  // Starts component n of a script whose backup folder is B: its journal B/n with an empty
  // uninstall list, and its record of changed strings (continued when one is there).
  void begin(const std::string& backup, int component);

  // The writer of the component's files: each is backed up and recorded first. Between
  // components only the user's backup sees them.
  FileWriter writer();

  // Records a file that the component is about to change in another way than writing it
  // (deleting or moving it), backing it up first as the writer does.
  void before_change(const std::string& path) { journals_.before_write(path); }

  // Keeps the old entries of a string the component is about to replace.
  void record_string_change(const Game& game, std::int32_t strref);

  // An uninstall done: its list and the copies it put back go once the log no longer names
  // the component.
  void uninstall_done(std::string list, std::vector<std::string> copies);
  // The entries of the string record `path` are back in memory: it goes once the tables on
  // disk hold them.
  void strings_restored(const std::string& path);

  // The one order of a commit (see above); `log` is what Tazel.log is to say.
  void commit(const std::vector<LogEntry>& log);

  // Ends the journal and the record of component n of `tp` and puts back the files and
  // strings it changed so far, running its uninstall commands.
  void roll_back(RunContext& context, const TpFile& tp, int component);

 private:
  void end_component();
  void save_tables();
  void clean_up();

  // What the writer tells of each write: the component's journal, then the user's backup.
  class Journals final : public WriteObserver {
   public:
    explicit Journals(ComponentTransaction& transaction) : transaction_(transaction) {}
    void before_write(const std::string& path) override;

   private:
    ComponentTransaction& transaction_;
  };

  std::function<void()> save_string_tables_;
  WriteObserver* user_backup_;
  Journals journals_{*this};
  std::unique_ptr<BackupJournal> journal_;
  std::unique_ptr<StringChangeRecord> record_;
  struct FinishedUninstall {
    std::string list;
    std::vector<std::string> copies;
  };
  std::vector<FinishedUninstall> uninstalls_;
  // Records whose entries are back in memory but not yet in the tables on disk.
  std::set<std::string> restored_;
  // Those already said to be kept by a run that does not save the tables.
  std::set<std::string> noted_unsaved_;
};

}  // namespace tazel
