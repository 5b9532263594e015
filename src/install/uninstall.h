// Taking installed components out again: putting back the files a component replaced,
// deleting those it created, and removing a component with the later ones taken out for
// the time being.
#pragma once

#include <string>

#include "game/game.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Puts back every file in the uninstall list of component n of `tp` (installed from the
// script f), runs its uninstall commands (the interactive ones only when `interactive`),
// then puts back the strings it changed (install/changed_strings), also when the files
// could not all be undone. Reports an error instead of passing it on; returns whether
// everything was undone. The list and the copies stay until finish_uninstalls, so that a
// run killed at any moment can do the same again from the same files.
bool uninstall_component(Game& game, const TpFile& tp, const std::string& f, int n,
                         bool interactive);

// Removes the uninstall lists and backup copies of the uninstalls done so far; called once
// the installed-mods log on disk no longer names their components.
void finish_uninstalls();

// Puts back the strings that component n of `tp` (installed from the script f) changed,
// reporting an error as uninstall_component does; returns whether it could.
bool put_back_changed_strings(Game& game, const TpFile& tp, const std::string& f, int n);

// Removes component n of f from the game and from the installed-mods log, first taking out
// every component installed after it (they are put back at the end of the run). Returns
// false when something could not be uninstalled.
bool remove_component(Game& game, const std::string& f, int n, bool interactive);

}  // namespace tazel
