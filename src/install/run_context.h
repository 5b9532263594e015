// The state of the installer: what it keeps for the whole process (InstallerState), and the
// state of one run of a .TP2 file (the game, the translations, the script being run, the
// chosen language, the component transaction), handed to every action and patch of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/translations.h"
#include "game/game.h"
#include "install/installed_log.h"
#include "install/script_state.h"
#include "install/transaction.h"
#include "lang/tp2_syntax.h"
#include "script/ids_library.h"

namespace tazel {

// What the installer keeps from one script to the next: the answers of the command line,
// the installed-mods log and what the end of the process reports.
struct InstallerState {
  bool always_yes = false;        // --yes
  bool always_uninstall = false;  // --uninstall
  // Oldest entry first; loaded before the first script and kept up to date by every run.
  std::vector<LogEntry> installed_log;
  // "SUCCESSFULLY INSTALLED" lines, newest first, printed when the process ends.
  std::vector<std::string> success_messages;
  // How many times a component failed to install or to uninstall.
  int failed_components = 0;
  // --backup: what keeps a copy of every file the process overwrites, components' files
  // included; null without it.
  WriteObserver* user_backup = nullptr;
};

// Whether the person running the installer is there to be asked: the uninstall commands
// meant for them run only then.
enum class Interaction { WithUser, Unattended };

struct RunContext {
  Game& game;
  // The translation stack of the run: the command line's tables at the bottom, the language's
  // and each COMPILE's on top.
  Translations& translations;
  InstallerState& installer;
  // The component being installed or removed; its writer is how actions write game files.
  ComponentTransaction& transaction;
  // The TP2 file name as Tazel.log names it: as the run received it, or its path from the
  // game folder when it was received as an absolute path inside it.
  std::string tp2_file;
  // The script whose component is being installed (another mod's during a reinstall).
  const TpFile* tp = nullptr;
  // With the user while they are being asked; unattended while later components are put
  // back.
  Interaction interaction = Interaction::WithUser;
  std::optional<TpLanguage> current_language{};
  int current_language_number = 0;
  // The game's IDS files for the scripts the run compiles and decompiles: made when first
  // needed, and read again where a component changed them (install/scripts).
  std::shared_ptr<IdsLibrary> script_ids{};
  // The variables, functions and inline files of the script being run.
  std::shared_ptr<ScriptState> script = std::make_shared<ScriptState>();
};

}  // namespace tazel
