// The D compiler's batches: the actions of the parsed D files wait in a batch's pending list
// until the batch applies them to the dialogues they name and saves every dialogue built.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/save_group.h"
#include "dialog/dialogue_table.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "lang/d_syntax.h"
#include "lang/text_hooks.h"

namespace tazel {

// One batch: its pending files and the table of the dialogues it builds, over a game (whose
// queue takes the new strings) with the translations its texts are resolved through. Batches
// share nothing, so the command line and every COMPILE of an installer each run their own.
class DBatch {
 public:
  DBatch(Game& game, const Translations& translations)
      : game_(game), translations_(translations), table_(game) {}
  DBatch(const DBatch&) = delete;
  DBatch& operator=(const DBatch&) = delete;

  // Reads and parses a D file under "parsing .D files", its texts going through `hooks`,
  // and puts its actions in front of the pending list. On failure prints "ERROR: problem
  // parsing D file" and passes on.
  void queue_file(const std::string& file_name, const TextHooks& hooks = {});
  // Puts the actions of one parsed file in front of the pending list.
  void queue_actions(std::vector<DAction> actions);
  // The pending actions, most recently queued file first.
  std::vector<DAction> pending_actions() const;

  // Processes the pending list (if any) under "process .D files" and stages every dialogue
  // of the table as out_dir/NAME.DLG into `saves` through `writer`: the files are replaced
  // when the caller commits the group (with the string tables, which go first). A name that
  // is not a plain file name fails the save. Failures print their ERROR line and pass on. On
  // every path the batch is left empty, ready to be filled again.
  void process_and_save(const std::string& out_dir, const FileWriter& writer, SaveGroup& saves);

  // Applies one list of actions: creates the BEGIN dialogues, loads every other dialogue
  // named, expands COPY_TRANS, applies the actions in order, then turns texts into strrefs
  // and labels into state numbers. Failures pass on, leaving the table as it got.
  void process_actions(std::vector<DAction> actions);

  // The dialogues built so far.
  DialogueTable& table() { return table_; }

 private:
  Game& game_;
  const Translations& translations_;
  DialogueTable table_;
  // The actions of each queued file, the most recently queued first.
  std::deque<std::vector<DAction>> pending_files_;
};

}  // namespace tazel
