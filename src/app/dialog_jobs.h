// The command-line jobs on dialogues: turning the .DLG arguments into .D (and .TRA) files,
// and --dcmp-from/--dcmp-to.
#pragma once

#include <string>

#include "app/options.h"
#include "base/files.h"
#include "dialog/dialogue_graph.h"
#include "game/game.h"

namespace tazel {

// The D file for a dialogue: the next --dout name (inside `out_dir` unless it is an
// explicit path), else out_dir/NAME.D; `next_dout` counts the --dout names used.
std::string d_file_name(const Options& options, std::size_t& next_dout,
                        const std::string& dialogue);
// The D file name up to its last "." followed by ".TRA"; a name without "." fails with
// Not_found.
std::string translation_file_name(const std::string& d_file);

// Every DLG argument, from the front of the list, as a D file (and with --trans a TRA file)
// written through `writer`, and as a graph when `graphs` is given. A failure prints which
// argument it concerns and passes on.
void dlg_to_d(Game& game, const Options& options, const FileWriter& writer,
              const DialogueGraphs* graphs);

// Prints the REPLACE turning --dcmp-from into --dcmp-to on the text output, when both
// were given.
void compare_dialogue_files(Game& game, const Options& options);

}  // namespace tazel
