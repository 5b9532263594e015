// Whole saves: a file is written to a uniquely named temporary beside it, flushed to disk
// and renamed over the old file, so that a failure or a crash leaves the old file or the
// new one, never a part. A SaveGroup puts several such files in place together, flushing
// them as one batch. A writer that keeps the old files on disk itself may leave the flush
// of its new files for later (LaterFlushes).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/output.h"

namespace tazel {

// The order in which a group puts its files in place: the string tables before the files
// whose texts refer to their strings, so that no file on disk names a missing string.
enum class SaveRank { StringTable = 0, Other = 1 };

// Files put in place before their bytes were flushed to disk, and their folders: left to be
// flushed together, later, by a writer that keeps its own record on disk of what each file
// was before (the installer's uninstall list and backups), before anything names the new
// files as done. Each file's writeback started when it was written, so the flushes mostly
// find their bytes on disk already. At most 128 descriptors wait; more are flushed at once.
class LaterFlushes {
 public:
  LaterFlushes() = default;
  // Closes what waits without flushing it.
  ~LaterFlushes();
  LaterFlushes(const LaterFlushes&) = delete;
  LaterFlushes& operator=(const LaterFlushes&) = delete;

  // Flushes every file waiting and then every folder; waits for none any more afterwards.
  // Fails with the first failure (a SystemError naming its file or folder) after trying
  // them all.
  void flush();
  bool empty() const { return files_.empty() && folders_.empty(); }

  // A file whose bytes are to be flushed (its descriptor, which this closes, and its name
  // for errors) and the folder whose entry for it is.
  void add(int fd, std::string shown, std::string folder);

 private:
  void flush_files();

  std::vector<std::pair<int, std::string>> files_;
  std::set<std::string> folders_;
};

// Saves that belong together (the dialogues and string tables of one run, the files of one
// installer component). Each stage() writes a temporary beside its target; commit() renames
// them all into place, rank by rank and in the order staged within a rank, then fsyncs each
// folder. Until commit() no old file changes; a group destroyed uncommitted removes its
// temporaries. Not copyable; stage() and commit() fail with the error that stopped them.
//
// A staged target is the file a symbolic link points to (the link stays); the new file keeps
// the old one's permission bits (and owner, when run as root); a new file gets 0666 less the
// umask. When the folder cannot take a temporary but the file itself is writable, the bytes
// are kept in memory and written over the file in place at commit() (not crash-safe).
// Temporaries that a killed run left are removed the first time a run writes into their
// folder.
//
// Use: files are staged through a FileWriter's open_for_writing(name, mode, group, rank),
// which tells its observer (the installer's backup) first, and written and closed as usual; commit() follows once all are
// written. The command line stages a compile's dialogues (DBatch::process_and_save) and the
// --tlkout tables into one group committed at the end of the run; an installer component
// does the same with its COMPILE dialogues and the tables at the end of the component.
//
//   SaveGroup saves(locked_game_folder());
//   batch.process_and_save("override", writer, saves);
//   auto table = writer.open_for_writing("dialog.tlk", WriteMode::Binary, saves,
//                                        SaveRank::StringTable);
//   save_tlk("dialog.tlk", game.dialog, *table);  // writes and closes
//   saves.commit();                                // dialog.tlk first, then the dialogues
// What a folder whose entries cannot be made durable means to the caller.
enum class FolderSync {
  Required,    // a failure passes on as a SystemError
  BestEffort,  // failures are passed over: nothing depends on the entries being durable
};

// Waits until the entries of `folder` (files created, renamed or removed in it) are on the
// disk. A file system that cannot sync folders at all (EINVAL) is no failure.
void sync_folder(const std::string& folder, FolderSync policy);

class SaveGroup {
 public:
  // With a journal folder, commit() first records its renames in a journal file there, so
  // that a run killed between two renames is completed by the next run that calls
  // finish_interrupted_saves on that folder (lock_game_folder does). The journal names its
  // files relative to the folder, so that a copy of the folder finishes its own saves; a
  // save whose file lies outside the folder is not recorded. Without a journal folder (and
  // for such saves), a crash during commit() may leave the files partly renamed, in rank
  // order.
  explicit SaveGroup(std::optional<std::string> journal_folder = std::nullopt);
  ~SaveGroup();
  SaveGroup(const SaveGroup&) = delete;
  SaveGroup& operator=(const SaveGroup&) = delete;

  // Starts the save of `path` (resolved like every game path) and returns its channel. The
  // channel's close() writes the temporary and starts its writeback; commit() fsyncs every
  // temporary, one after the other, before its first rename, and only then replaces files.
  // Staging a target again replaces its earlier save, which keeps its place in the order.
  // Fails with a SystemError when no temporary can be made, or with EISDIR when `path` is a
  // directory.
  std::unique_ptr<OutputChannel> stage(const std::string& path, WriteMode mode,
                                       SaveRank rank = SaveRank::Other);
  // The same, except that the new file takes the permission bits (and owner, when run as
  // root) of the file `like` rather than those of the file it replaces.
  std::unique_ptr<OutputChannel> stage_like(const std::string& path, const std::string& like,
                                            WriteMode mode);

  // Puts every staged file in place. Fails, replacing nothing, when a staged channel was not
  // closed or a temporary cannot be flushed to disk; when a rename fails, the files already
  // renamed get their old contents back (a file written in place cannot) and the failure
  // passes on. A failed fsync of a folder is reported after every file is in place. The group
  // is empty afterwards in every case.
  void commit();

  // Forgets the saves whose channels were not closed, removing their temporaries, so that
  // commit() puts the others in place; the files they would have replaced stay as they are.
  void drop_unfinished();

  // Puts a group of one file without a journal in place as commit() does, but without
  // waiting for its bytes or its folder to reach the disk: both are left to `later`.
  void commit_leaving_flushes(LaterFlushes& later);

  bool empty() const { return saves_.empty(); }

  struct Save;
  struct Unflushed;

 private:
  std::unique_ptr<OutputChannel> stage_with(const std::string& path, WriteMode mode,
                                            SaveRank rank, const std::string* like);
  void discard_all();

  std::vector<std::shared_ptr<Save>> saves_;
  std::shared_ptr<Unflushed> unflushed_;
  // Each target's place in saves_.
  std::unordered_map<std::string, std::size_t> positions_;
  std::optional<std::string> journal_folder_;
};

// A channel that replaces `path` whole when it is closed, as a group of one file would.
// Destroyed without close(), it leaves the old file as it was.
std::unique_ptr<OutputChannel> open_replacement(const std::string& path, WriteMode mode);
// The same, leaving the flush of the new file and of its folder to `later`. A crash before
// later.flush() may leave the file empty or part written: only a writer that can put the
// old file back from a record already on disk may use it.
std::unique_ptr<OutputChannel> open_replacement(const std::string& path, WriteMode mode,
                                                LaterFlushes& later);

// Writes a whole copy of `original` as `copy`, with the original's permission bits (and
// owner, when run as root), so that putting the copy back gives the file back as it was.
// Fails with the error of the read or the write; an older `copy` is then as it was.
void save_copy(const std::string& original, const std::string& copy);

// Puts the file `copy` in place of `path` without taking new space on the disk: a second
// name for the copy is made beside `path` and renamed over it, so that `path` gets the
// copy's bytes and permission bits and `copy` stays as it is (the same put-back can be done
// again after a crash). Killed between the two steps, a run leaves the old `path` and a
// second name shaped as its temporary, which the next save or put-back in that folder
// removes; the rename replaces `path` whole. A `path` that is the copy's own file already
// is left as it is. Where the file system has no second names, or the copy lies on another
// one, the bytes are written through a temporary instead. Fails with the error that stopped
// it; `path` is then as it was.
void put_back_copy(const std::string& copy, const std::string& path);

// Removes the temporaries that ended runs left in the folder of `path`, as the first save
// into a folder does: for a run that only deletes files there (an uninstall).
void remove_temporaries_beside(const std::string& path);

// Removes the temporaries that ended runs left in `folder` (once per run and folder, as the
// first save into a folder does): for the folders a run may write but need not, so that a
// killed run's leftovers go from every folder that a later run could write.
void remove_temporaries_in(const std::string& folder);

// Completes the commits recorded in `folder` by runs that were killed during them: every
// rename still pending is done, so their files are all new. A journal whose writing was
// interrupted (its commit had not started) is removed, and its files stay old. Journals of
// running processes are left alone. A journal is only a file in the folder, which a copied
// or unpacked folder may bring from elsewhere: a rename is done only when both its files lie
// inside the folder (no absolute path, no "..", no link leading out) and the temporary is
// named as that run named its temporaries beside that target; any other is refused with a
// warning. Returns the number of commits completed.
int finish_interrupted_saves(const std::string& folder);

// Forgets the folders already cleared of stray temporaries (for tests).
void reset_save_state();

}  // namespace tazel
