// Running one .TP2 file: the language question, the question for every component, the
// installation of a component with its rollback, and the putting back of components that
// were taken out on the way.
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
