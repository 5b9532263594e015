// Taking installed components out again: putting back the files a component replaced,
// deleting those it created, and removing a component with the later ones taken out for
// the time being.
//
// The scheme of a removal (remove_component), for the component C and the components L1
// (newest) ... Lk installed after it:
//   1. Each Li, newest first: its script is read and its uninstall list too, so that what
//      cannot be undone is found before anything changes (Li then stays installed and the
//      walk stops). Tazel.log is written with Li "Temporarily Uninstalled"; only then are
//      its files put back, each one whole (install/backup, base/save_group's put_back_copy),
//      its copies kept.
//   2. The same for C, written "Uninstalling".
//   3. The caller commits (install/transaction): the log without C and with the Li taken
//      out, then the lists go. The Li are installed again at the end of the run.
// What is on disk at each moment: before Tazel.log marks a component, all its files are in
// place and its list and copies are whole; after, any of its files may be back, the others
// in place, and the list and copies are still whole. A run killed at any point leaves a log
// whose marked components are put back, newest first, by the next run before it changes
// anything (install/recovery): putting back again what is back already changes nothing, and
// putting back the newest first leaves each file as the oldest component found it. A file
// that cannot be put back after others were stops the run the same way (PutBackIncomplete).
#pragma once

#include <string>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// What an uninstall undid.
enum class Undone {
  Everything,  // the files, the uninstall commands and the strings
  FilesOnly,   // the files; the commands or the strings reported an error
  Nothing,     // nothing changed: the list could not be read or its first file put back
};

// A component whose files are partly back and partly not: the run stops, and the log still
// marks the component, so that the next run puts back the rest before it changes anything.
class PutBackIncomplete : public UnfinishedWork {
 public:
  using UnfinishedWork::UnfinishedWork;
};

// Puts back every file in the uninstall list of component `component` of `tp` (installed
// from the script `tp2_file`), runs its uninstall commands (the interactive ones only with
// the user), then puts back the strings it changed (install/changed_strings). A component
// without a list has nothing to put back. Errors are reported ("Error Uninstalling");
// anything short of the files all back throws PutBackIncomplete. The list, the copies and
// the string record stay until the context's transaction commits, so that a run killed at
// any moment can do the same again from the same files. Used for rollbacks and recovery.
// A list that the transaction did not write itself is data a mod's archive may bring: when
// one of its lines is absolute, holds a ".." or leads out of the game folder through a
// symbolic link, nothing is undone and PutBackIncomplete says so. A file created through a
// link is deleted where the link points; the link stays.
Undone uninstall_component(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                           int component, Interaction interaction);

// Puts back the strings that component `component` of `tp` (installed from the script
// `tp2_file`) changed, reporting an error as uninstall_component does; returns whether it
// could.
bool put_back_changed_strings(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                              int component);

// Removes component `component` of `tp2_file` from the game and from the installed-mods log,
// first taking out every component installed after it (they are put back at the end of the
// run), in the order of the scheme above. Returns false when something could not be
// uninstalled; a component whose files could not be touched stays installed, and so do the
// older ones: so does one whose script the log names outside the game folder, or whose list
// names a file outside it. Fails with the error of a log that cannot be written (nothing is changed
// then), and with PutBackIncomplete.
bool remove_component(RunContext& context, const std::string& tp2_file, int component);

}  // namespace tazel
