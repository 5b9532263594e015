// The D compiler's batches: the actions of the parsed D files wait in a pending list until
// process_queued_d applies them to the dialogues they name and saves every dialogue built.
#pragma once

#include <string>
#include <vector>

#include "base/save_group.h"
#include "game/game.h"
#include "lang/d_syntax.h"

namespace tazel {

// Runs one batch: creates the BEGIN dialogues, loads every other dialogue named, expands
// COPY_TRANS, applies the actions in order, then turns texts into strrefs and labels into
// state numbers. Failures pass on; the table is left for the caller to reset.
void process_d_actions(Game& game, std::vector<DAction> actions);

// Reads and parses a D file under "parsing .D files" and puts its actions in front of the
// pending list. On failure resets, prints "ERROR: problem parsing D file" and passes on.
void queue_d_file(const std::string& file_name);

// Processes the pending list (if any) under "process .D files" and stages every dialogue of
// the table as out_dir/NAME.DLG into `saves`: the files are replaced when the caller
// commits the group (with the string tables, which go first). A name that is not a plain
// file name fails the save. Resets on every path; failures print their ERROR line and pass
// on.
void process_queued_d(Game& game, const std::string& out_dir, SaveGroup& saves);

// Puts the actions of one parsed file in front of the pending list.
void queue_d_actions(std::vector<DAction> actions);

// The pending actions, most recently parsed file first.
std::vector<DAction> pending_actions();

// Empties the pending list and the dialogue table.
void reset();

}  // namespace tazel
