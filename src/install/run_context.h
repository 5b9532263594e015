// The state of one run of a .TP2 file (the game, the script being run, the chosen
// language), handed to every action and patch of the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "dialog/translations.h"
#include "game/game.h"
#include "lang/tp2_syntax.h"

namespace tazel {

struct RunContext {
  Game& game;
  // The translation stack of the run: the command line's tables at the bottom, the language's
  // and each COMPILE's on top.
  Translations& translations;
  // The TP2 file name exactly as the run received it.
  std::string tp2_file;
  // The script whose component is being installed (another mod's during a reinstall).
  const TpFile* tp = nullptr;
  // True while the user is being asked; false while later components are put back.
  bool interactive = true;
  std::optional<TpLanguage> current_language;
  int current_language_number = 0;
  // Saves the string tables when the run writes them (appending the strings queued so far),
  // so that each finished component's files and the strings they use reach the disk
  // together; empty when the run does not save the tables.
  std::function<void()> commit_string_tables;
};

}  // namespace tazel
