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
// it is deleted only once the tables have been saved after that (`string_tables_saved`).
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
#include <string>

#include "game/game.h"

namespace tazel {

// Changes from now on are recorded for component n of a script whose backup folder is B.
void begin_string_record(const std::string& backup, int component);

// Keeps the current entries of `strref` (the female one when that table has it) in the
// record, unless the record has them already. Nothing is recorded without a record begun,
// or for a strref outside the main table. Fails when the record cannot be read or written.
void record_string_change(const Game& game, std::int32_t strref);

// Makes the record durable and ends it; before the tables are saved after a component.
void end_string_record();

// Puts back in memory the entries recorded for component n of a script whose backup folder
// is B (none when it has no record); the record stays until the tables are saved. Returns
// how many strings were put back; fails on a record it cannot read or a strref outside the
// table.
std::size_t restore_changed_strings(Game& game, const std::string& backup, int component);

// Whether component n has a record of changed strings.
bool has_string_record(const std::string& backup, int component);

// The string tables are on disk: the records whose entries were put back are deleted.
void string_tables_saved();

// A component ended in a run that does not save the string tables: says, once per record,
// that the records whose entries were put back are kept.
void string_tables_not_saved();

// Forgets the current record and the records put back (for tests).
void reset_changed_strings();

}  // namespace tazel
