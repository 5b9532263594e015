// One component's installation or removal as one transaction: the backup journal of the
// files it writes, the record of the strings it changes, and the cleanups that wait for the
// installed-mods log, committed or rolled back together.
//
// The scheme. Before a component's first write, Tazel.log marks it as being installed (the
// run does so, install/run): a run killed from here on leaves a log whose next run puts the
// component back from its list (install/recovery). While it runs, each file it writes goes
// through the transaction's writer: the old file is whole in B/n and its path a synced line
// of B/n/UNINSTALL.n before the file changes (install/backup). The new file is then put in
// place at once, its own flush to disk (and its folder's) left for the commit, so that a
// component waits for the disk once for its files rather than once per file: until the
// commit a crash may leave such a file empty or part written, which the list puts back like
// any other file of the component. Each string it replaces is
// first a record in B/n/STRINGS.n (install/changed_strings). Uninstalls done meanwhile (the
// old installation, later components taken out, a rollback) put files and strings back at
// once, after Tazel.log marks them (install/uninstall), and leave their lists, copies and
// string records as cleanups for later.
//
// commit(), after the component's actions or its rollback, in this order:
//   1. the journal ends, the files the component wrote are flushed to disk, each one and
//      then their folders, and the string record is made durable: from here everything the
//      component changed is on disk and can be undone from what is on disk;
//   2. the string tables are saved, when the run saves them, with the strings queued so far:
//      no file of the component refers to a string that is not on disk, and the strings put
//      back are on disk too;
//   3. what the uninstalls leave goes, newest component first: its list, its string record
//      (when the tables were saved; a run that does not save them says it keeps it), its
//      copies. Their files and strings are on disk already;
//   4. Tazel.log is written: it names the component as installed only now that its files and
//      strings are on disk, and no longer marks those put back.
// A kill before 3 leaves the log marking what it marked, with every list: the next run puts
// them back again, which changes nothing. A kill in 3 leaves the lists of the older
// components only: putting those back again leaves each file as the oldest found it, as
// before (a newer list without the older ones would not). A list must be gone before
// anything else is written (a list put back again after later writes would undo them), so a
// commit fails, and the caller stops the run, when one cannot be removed. A commit that
// fails at 1, 2 or 4 leaves the log on disk as it was; it may be done again.
//
// roll_back() ends the journal and the record and puts back what the component changed,
// from its own list; the caller then commits, so that the log no longer marks it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/save_group.h"
#include "game/game.h"
#include "install/backup.h"
#include "install/changed_strings.h"
#include "install/installed_log.h"
#include "lang/tp2_syntax.h"

namespace tazel {

struct RunContext;

// Work that Tazel.log marks as unfinished and that the run cannot finish now (files partly
// put back, a log or list that cannot be written or removed): the run stops, so that
// nothing more is changed, and the next run finishes it first.
class UnfinishedWork : public Failure {
 public:
  using Failure::Failure;
};

class ComponentTransaction {
 public:
  // `save_string_tables` appends the queued strings and saves the tables; empty when the run
  // does not save them. `user_backup` (may be null) is told of every write too (--backup).
  explicit ComponentTransaction(std::function<void()> save_string_tables = {},
                                WriteObserver* user_backup = nullptr);
  ComponentTransaction(const ComponentTransaction&) = delete;
  ComponentTransaction& operator=(const ComponentTransaction&) = delete;

  // Starts component n of a script whose backup folder is B: its journal B/n with an empty
  // uninstall list, and its record of changed strings (continued when one is there). Fails,
  // before anything is written, when the folder or the list cannot be made.
  void begin(const std::string& backup, int component);

  // The writer of the component's files: each is backed up and recorded first. Between
  // components only the user's backup sees them.
  FileWriter writer();

  // Records a file that the component is about to change in another way than writing it
  // (deleting or moving it), backing it up first as the writer does.
  void before_change(const std::string& path) { journals_.before_write(path); }

  // Whether `list` is the uninstall list of a component this transaction began: a list of
  // the run's own writes, not one that a mod's files brought along.
  bool wrote_list(const std::string& list) const { return own_lists_.count(list) != 0; }

  // Keeps the old entries of a string the component is about to replace.
  void record_string_change(const Game& game, std::int32_t strref);

  // An uninstall of component n of a script whose backup folder is B done: its list, then
  // its copies go with the commit. Uninstalls are told in the order they were done, newest
  // component first.
  void uninstall_done(const std::string& backup, int component);
  // The entries of the string record `path` are back in memory: it goes once the tables on
  // disk hold them.
  void strings_restored(const std::string& path);

  // The one order of a commit (see above); `log` is what Tazel.log is to say. Fails with the
  // error of a table or log that cannot be saved, or with UnfinishedWork when a list cannot
  // be removed.
  void commit(const std::vector<LogEntry>& log);

  // Ends the journal and the record of component n of `tp` and puts back the files and
  // strings it changed so far, running its uninstall commands. Fails with PutBackIncomplete
  // (install/uninstall) when not all could be put back.
  void roll_back(RunContext& context, const TpFile& tp, int component);

 private:
  enum class TablesSaved { Yes, No };

  void end_component();
  TablesSaved save_tables();
  void clean_up(TablesSaved saved);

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
  // The files written while a component runs, to be flushed when it ends.
  LaterFlushes flushes_;
  std::unique_ptr<StringChangeRecord> record_;
  // What one uninstall leaves behind (a list with the copies beside it, or a string record
  // whose entries are back in memory but not yet in the tables on disk), in the order done.
  struct LeftOver {
    std::string list;
    std::string backup;
    int component = 0;
    std::string record;
  };
  std::vector<LeftOver> left_over_;
  // Records already said to be kept by a run that does not save the tables.
  std::set<std::string> noted_unsaved_;
  // The uninstall lists of the components begun.
  std::set<std::string> own_lists_;
};

}  // namespace tazel
