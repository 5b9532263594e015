// Running one .TP2 file: the language question, the question for every component, the
// installation of a component with its rollback, and the putting back of components that
// were taken out on the way.
//
// The scheme of an installation, for component C (the transaction's commit and the removal
// of an earlier installation are argued in install/transaction.h and install/uninstall.h):
//   1. an earlier installation of C is removed and committed; when it cannot be removed, C
//      fails here and nothing of it is written;
//   2. Tazel.log is written with C marked "Installing", after the entries it had;
//   3. C's backup folder and empty list are made, then its actions run, each file backed
//      up and listed before it changes;
//   4. the commit names C as installed; a failing action, or a commit that fails before the
//      log is written, puts C back from its list, and the next commit drops the mark.
// Killed after 2, the run leaves the mark: the next run puts C back before anything else
// (install/recovery). A component taken out for the time being is installed again the same
// way, its "Temporarily Uninstalled" mark standing for the one of step 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "install/run_context.h"
#include "lang/tp2_syntax.h"

namespace tazel {

// Runs the parsed script `tp`, received as `tp2_file`, with `translations` as the run's
// translation stack and `installer` as what the installer keeps: asks for the language and
// for each component, installs, reinstalls or removes components, each as one transaction,
// puts back the components taken out meanwhile, and saves the installed-mods log.
// `save_string_tables` (may be empty) appends the queued strings and saves the string
// tables; each component's commit calls it. Errors of a component are reported and handled
// here; other errors pass on.
void run_tp2(Game& game, Translations& translations, InstallerState& installer,
             const std::string& tp2_file, const TpFile& tp,
             std::function<void()> save_string_tables);

}  // namespace tazel
