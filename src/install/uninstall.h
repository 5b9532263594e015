// Taking installed components out again: putting back the files a component replaced,
// deleting those it created, and removing a component with the later ones taken out for
// the time being.
#pragma once

#include <string>

#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Puts back every file in the uninstall list of component `component` of `tp` (installed
// from the script `tp2_file`), runs its uninstall commands (the interactive ones only with
// the user), then puts back the strings it changed (install/changed_strings), also when the
// files could not all be undone. Reports an error instead of passing it on; returns whether
// everything was undone. The list, the copies and the string record stay until the
// context's transaction commits, so that a run killed at any moment can do the same again
// from the same files.
bool uninstall_component(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                         int component, Interaction interaction);

// Puts back the strings that component `component` of `tp` (installed from the script
// `tp2_file`) changed, reporting an error as uninstall_component does; returns whether it
// could.
bool put_back_changed_strings(RunContext& context, const TpFile& tp, const std::string& tp2_file,
                              int component);

// Removes component `component` of `tp2_file` from the game and from the installed-mods log,
// first taking out every component installed after it (they are put back at the end of the
// run). Returns false when something could not be uninstalled.
bool remove_component(RunContext& context, const std::string& tp2_file, int component);

}  // namespace tazel
