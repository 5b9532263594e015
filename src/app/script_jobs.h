// The command-line jobs on AI scripts: each .BAF argument compiled into a .BCS file, each
// .BCS argument (a game resource, loose files first) decompiled into a .BAF file, names
// resolved through the IDS files of the loaded game.
#pragma once

#include "app/options.h"
#include "base/files.h"
#include "base/save_group.h"
#include "dialog/translations.h"
#include "game/game.h"
#include "script/ids_library.h"

namespace tazel {

// Every .BCS argument as out_dir/NAME.BAF, written through `writer`. A failure prints its
// ERROR line and passes on.
void decompile_scripts(Game& game, IdsLibrary& ids, const Options& options,
                       const FileWriter& writer);

// Every .BAF argument as out_dir/NAME.BCS (the upper-cased base name), staged into `saves`
// so that the scripts are put in place with the string tables holding their new texts.
// Texts in number positions become strrefs as the dialogue compiler's texts do, @N through
// `translations`. A failure prints its ERROR line and passes on; nothing of it is written.
void compile_scripts(Game& game, IdsLibrary& ids, const Translations& translations,
                     const Options& options, const FileWriter& writer, SaveGroup& saves);

}  // namespace tazel
