/*
 * Checks which requested names save back into a language folder, using a hand-filled Game and no
 * files, since only text is compared.
 */
#include "game/languages.h"

#include <gtest/gtest.h>

#include "game/game.h"

namespace tazel {
namespace {

TEST(Languages, OnlyTheClassicNamesOfATableReadFromALanguageFolderSaveBackThere) {
  Game game;
  game.game_dir = "g";
  game.dialog_path = "g/lang/de_DE/dialog.tlk";
  game.dialog_source = TableSource::LanguageFolder;
  game.dialogf_path = "g/lang/de_DE/dialogF.tlk";
  game.dialogf_source = TableSource::LanguageFolder;
  // The name must fit the kind of table: dialogf.tlk asked for the main table is left alone, and
  // so is dialog.tlk for the female one. A leading ./ or another folder also keeps the path as
  // requested.
  const std::tuple<TableKind, std::string, std::string> cases[] = {
      {TableKind::Main, "dialog.tlk", game.dialog_path},
      {TableKind::Main, "DIALOG.TLK", game.dialog_path},
      {TableKind::Main, "g/dialog.tlk", game.dialog_path},
      {TableKind::Main, "G\\Dialog.Tlk", game.dialog_path},
      {TableKind::Main, "./dialog.tlk", "./dialog.tlk"},
      {TableKind::Main, "other/dialog.tlk", "other/dialog.tlk"},
      {TableKind::Main, "dialogf.tlk", "dialogf.tlk"},
      {TableKind::Female, "dialogF.tlk", game.dialogf_path},
      {TableKind::Female, "dialog.tlk", "dialog.tlk"},
  };
  for (const auto& [kind, requested, saved] : cases)
    EXPECT_EQ(saved, table_save_path(game, kind, requested)) << requested;
  // The stored paths still point into the language folder, so these answers depend on the source
  // alone.
  game.dialog_source = TableSource::Given;
  game.dialogf_source = TableSource::GameFolder;
  EXPECT_EQ("dialog.tlk", table_save_path(game, TableKind::Main, "dialog.tlk"));
  EXPECT_EQ("dialogf.tlk", table_save_path(game, TableKind::Female, "dialogf.tlk"));
}

}  // namespace
}  // namespace tazel
