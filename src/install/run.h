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

// What the installer keeps for the whole process.
struct InstallerState {
  bool always_yes = false;        // --yes
  bool always_uninstall = false;  // --uninstall
  // "SUCCESSFULLY INSTALLED" lines, newest first, printed when the run ends.
  std::vector<std::string> success_messages;
  // How many times a component failed to install or to uninstall in this process.
  int failed_components = 0;
};

InstallerState& installer_state();
void reset_installer_state();

// Runs the parsed script `tp`, received as `tp2_file`, with `translations` as the run's
// translation stack: asks for the language and for each
// component, installs, reinstalls or removes components, puts back the components taken
// out meanwhile, and saves the installed-mods log. `commit_string_tables` (may be empty)
// saves the string tables after each component. Errors of a component are reported and
// handled here; other errors pass on.
void run_tp2(Game& game, Translations& translations, const std::string& tp2_file,
             const TpFile& tp, std::function<void()> commit_string_tables);

}  // namespace tazel
