// Writes a small sample game (chitin.key, three archives, dialog.tlk, a shopkeeper's
// dialogue, the rule tables a kit is added to, the IDS files and AI scripts of the game,
// its area and its shopkeeper, and an override folder) into the directory named on the
// command line, for trying the program out.
#include <cstdio>
#include <string>

#include "support/game_builder.h"
#include "support/kit_tables.h"
#include "support/runner.h"
#include "support/script_files.h"

using namespace tazel::testing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::uint16_t itm = 1005, spl = 1006, dlg = 1011, eff = 1016;
  TestGame game;
  game.archives = {{"data\\Items.bif"}, {"data\\Spells.bif"}, {"data\\Rules.bif"}};
  game.strings = {{"<NO TEXT>", ""},
                  {"Long Sword", ""},
                  {"A plain, well-balanced long sword.", ""},
                  {"You feel the sword hum in your hand.", "SWHUM01"},
                  {"Magic Missile", ""},
                  {"Cure Light Wounds", ""},
                  {"Welcome, traveller. What can I get you?", "SHOP01"},
                  {"Show me your wares.", ""},
                  {"Nothing, thanks.", ""},
                  {"Come back any time.", ""}};
  TestDlg shopkeeper;
  shopkeeper.states = {{6, 0, 2, 0}, {9, 2, 1, -1}};
  shopkeeper.transitions = {{0x4 | 0x1 | 0x8, 7, 0, 0, 0, "", 0},
                            {0x1, 8, 0, 0, 0, "SHOPKP", 1},
                            {0x8, 0, 0, 0, 0, "", 0}};
  shopkeeper.state_triggers = {"NumTimesTalkedTo(0)\r\n"};
  shopkeeper.actions = {"StartStore(\"shop01\",LastTalkedToBy())\r\n"};
  game.resources = {
      {"SW1H01", itm, make_item({{1, 1}, {139, 3}, {12, 0}}), 0},
      {"SW1H02", itm, make_item({{54, 1}}), 0},
      {"SPWI112", spl, make_item({{12, 0}, {174, 0}}, "SPL V1  "), 1},
      {"SPPR103", spl, make_item({{17, 8}}, "SPL V1  "), 1},
      {"HUMEFF", eff, make_eff(139, 3), 1},
      {"SHOPKP", dlg, make_dlg(shopkeeper), 0},
      {"XPCAP", k_2da_type,
       "2DA V1.0\r\n-1\r\n        VALUE\r\nFIGHTER 2950000\r\nMAGE    2950000\r\n", 2},
  };
  for (const TestResource& table : kit_tables(2)) game.resources.push_back(table);
  for (const TestResource& file : script_resources(2)) game.resources.push_back(file);
  game.write_to(dir);
  write_file(dir + "/override/sw1h02.itm", make_item({{54, 2}, {139, 1}}));
  std::printf("sample game written to %s\n", dir.c_str());
  return 0;
}
