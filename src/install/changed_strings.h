// What uninstalling gives back of the string tables: the old entries of every string a
// component replaces (STRING_SET), kept in the component's backup folder and put back when
// the component is uninstalled, rolled back or taken out for the time being. Strings a
// component appends stay, as the files that refer to them may outlive it.
//
// The scheme. B/n/STRINGS.n holds, after a signature, one record per string: its strref
// and its main and female entries as they were before the component first changed it (a
// later change of the same string is not recorded again). A record is appended before the
// string changes in memory; the tables on disk change only when the run saves them after
// the component, and the record file is synced before that, so the old entries are on disk
// before the new ones. A record cut short by a crash holds a change that never reached the
// disk and is ignored.
//
// Uninstalling puts the old entries back in memory, after the files, and keeps the record:
// it is deleted only once the tables have been saved after that (the component
// transaction's commit).
// So a run killed at any moment leaves the record until the restored tables are on disk,
// and a second uninstall puts the same entries back again, which is harmless. A record
// that is still there when the component is installed again is continued, not replaced:
// its entries are the ones the tables on disk still need back.
//
// A run that does not save the string tables (no --tlkout, not run as a setup program)
// changes them only in memory. Its uninstalls still put the entries back in memory, for the
// later components of the run, but keep the record and say so; the next run of the mod
// that finds the record of a component that is not installed puts its entries back (and a
// run that saves the tables then deletes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/append_file.h"

#include "game/game.h"

namespace tazel {

// The record of the strings one component changes, being written: B/n/STRINGS.n of
// component n of a script whose backup folder is B.
class StringChangeRecord {
 public:
  StringChangeRecord(const std::string& backup, int component);
  ~StringChangeRecord();
  StringChangeRecord(const StringChangeRecord&) = delete;
  StringChangeRecord& operator=(const StringChangeRecord&) = delete;

  // Keeps the current entries of `strref` (the female one when that table has it) in the
  // record, unless the record has them already. Nothing is recorded for a strref outside
  // the main table. Fails when the record cannot be read or written.
  void record(const Game& game, std::int32_t strref);

  // Makes what was recorded durable: the file and its folder synced.
  void make_durable();

  const std::string& path() const { return path_; }

 private:
  void open();

  std::string path_;
  // Opened at the first change, so that a component that changes no string leaves a
  // record left from before as it is.
  std::unique_ptr<AppendFile> file_;
  // The signature of a new record, written with its first string.
  std::string pending_header_;
  std::unordered_set<std::int32_t> recorded_;
};

// Puts back in memory the entries recorded for component n of a script whose backup folder
// is B (none when it has no record). Returns how many strings were put back; fails on a
// record it cannot read or a strref outside the table.
std::size_t restore_changed_strings(Game& game, const std::string& backup, int component);

// Whether component n has a record of changed strings.
bool has_string_record(const std::string& backup, int component);

}  // namespace tazel
