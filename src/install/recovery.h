// Putting the game back after a run that stopped part way: before a run changes anything,
// every component that Tazel.log marks as unfinished gets its files and strings back,
// newest first, whichever mod it belongs to.
//
// The scheme. Tazel.log marks a component before the first of its files changes, and its
// uninstall list and copies stay whole until the log no longer marks it:
//   - "Installing" (install/run): its files may be partly written;
//   - "Uninstalling" (install/uninstall): they may be partly back;
//   - "Temporarily Uninstalled" (install/uninstall): they may be partly back, or, while the
//     component is installed again at the end of a run, partly written again; it is to be
//     installed again.
// No list that the log marks is ever older than a write it does not cover: a list goes
// (install/transaction) before anything else is written, and a run that cannot remove one
// stops.
// recover_unfinished_components, in a run that writes the game, after the lock and before
// anything the run could change is read:
//   1. the marked components, newest first: each one's script is read, and when it has a
//      list, every listed file is put back (install/uninstall), then its strings. Putting
//      back a file that is back already changes nothing, and putting back the newest first
//      leaves each file as the oldest of them found it; so this may be done any number of
//      times.
//   2. the commit (install/transaction): the string tables, then Tazel.log without the
//      components that were being installed or removed (those taken out stay marked, for the
//      next installer run to install again), then the lists.
// Killed before the log is written, the next run does the same again; after, the lists left
// belong to components put back already. A script that cannot be read, or a file that
// cannot be put back, stops the run with the log as it was: nothing is changed until the
// game can be put back.
#pragma once

#include <functional>

#include "base/files.h"
#include "game/game.h"

namespace tazel {

// Puts back what Tazel.log marks as unfinished (nothing when it marks nothing).
// `save_string_tables` saves the tables the game was read from, with the strings put back.
// Fails with UnfinishedWork (install/transaction) when the game cannot be put back.
void recover_unfinished_components(Game& game, std::function<void()> save_string_tables,
                                   WriteObserver* user_backup);

}  // namespace tazel
