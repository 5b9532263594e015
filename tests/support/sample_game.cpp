#include "support/sample_game.h"

#include "support/effect_files.h"
#include "support/kit_tables.h"
#include "support/resource_builder.h"
#include "support/runner.h"
#include "support/script_files.h"

namespace tazel::testing {
namespace {

constexpr std::uint16_t k_itm = 1005, k_spl = 1006, k_cre = 1009, k_are = 1010, k_dlg = 1011,
                        k_sto = 1014, k_eff = 1016, k_menu = 0x408, k_lua = 0x409;

std::vector<TestString> english_strings() {
  return {{"<NO TEXT>", ""},
          {"Long Sword", ""},
          {"A plain, well-balanced long sword.", ""},
          {"You feel the sword hum in your hand.", "SWHUM01"},
          {"Magic Missile", ""},
          {"Cure Light Wounds", ""},
          {"Welcome, traveller. What can I get you?", "SHOP01"},
          {"Show me your wares.", ""},
          {"Nothing, thanks.", ""},
          {"Come back any time.", ""}};
}

// German, in UTF-8 as the Enhanced Editions keep their texts, with a female form of the
// shopkeeper's greeting.
std::vector<TestString> german_strings(const std::string& traveller) {
  return {{"<KEIN TEXT>", ""},
          {"Langschwert", ""},
          {"Ein schlichtes, gut ausgewogenes Langschwert.", ""},
          {"Ihr sp\xC3\xBCrt, wie das Schwert in Eurer Hand summt.", "SWHUM01"},
          {"Magisches Geschoss", ""},
          {"Leichte Wunden heilen", ""},
          {"Willkommen, " + traveller + ". Was darf es sein?", "SHOP01"},
          {"Zeigt mir Eure Waren.", ""},
          {"Nichts, danke.", ""},
          {"Beehrt uns bald wieder.", ""}};
}

std::string area(const std::string& name) {
  std::string bytes = "AREAV1.0" + fixed(name, 8);
  bytes.resize(0x11C, '\0');
  return bytes;
}

TestDlg shopkeeper() {
  TestDlg dlg;
  dlg.states = {{6, 0, 2, 0}, {9, 2, 1, -1}};
  dlg.transitions = {{0x4 | 0x1 | 0x8, 7, 0, 0, 0, "", 0},
                     {0x1, 8, 0, 0, 0, "SHOPKP", 1},
                     {0x8, 0, 0, 0, 0, "", 0}};
  dlg.state_triggers = {"NumTimesTalkedTo(0)\r\n"};
  dlg.actions = {"StartStore(\"shop01\",LastTalkedToBy())\r\n"};
  return dlg;
}

// The shopkeeper, a mage of the first level with a long sword, a ring and a proficiency.
std::string shopkeeper_creature() {
  TestCreature cre;
  cre.known_spells = {cre_known_spell("SPWI112", 0, 1)};
  cre.memorization = {cre_memorization(0, 0, 1, 0, 0), cre_memorization(0, 1, 1, 0, 1),
                      cre_memorization(1, 1, 0, 1, 0)};
  cre.memorized_spells = {cre_memorized_spell("SPWI112")};
  cre.effects = {cre_effect(233, 1, 90)};
  cre.items = {cre_item("SW1H01", 0, 1), cre_item("RING01")};
  cre.slots[9] = 0;  // the first weapon slot
  cre.slots[4] = 1;  // the left ring
  return make_creature(cre);
}

// The shopkeeper's store: a long sword for sale, a drink and a cure.
std::string shop() {
  TestStore store;
  store.for_sale = {sto_item("SW1H01", 0, 1, 2)};
  store.drinks = {fixed("", 8) + le32(7) + le32(5) + le32(20)};
  store.cures = {fixed("SPPR103", 8) + le32(50)};
  store.bought = {20};
  return make_store(store);
}

// An axe, a spell and two guards whose files have abilities and effects in their lists, for
// the effect functions.
std::vector<TestResource> effect_resources() {
  const TestEffect armour{0, 1, 0, "", 1, 2};
  const TestAbility melee{1, {{12, 2}, {139, 3}}, "IAX1H01"};
  const TestAbility thrown{2, {{12, 2}}, "IAX1H01", 40};
  const std::vector<TestAbility> fireball{{2, {{12, 6}}, "SPWI304C"}, {2, {{12, 10}}, "SPWI304C"}};
  return {
      {"AX1H01", k_itm, make_ability_file("ITM V1  ", {armour}, {melee, thrown}), 0},
      {"SPWI304", k_spl, make_ability_file("SPL V1  ", {{141}}, fireball), 1},
      {"GUARD01", k_cre, make_creature({{233, 2, 89}, {1, 1}}, CreatureEffects::Blocks), 3},
      {"GUARD02", k_cre, make_creature({{233, 2, 89}}, CreatureEffects::Records), 3},
  };
}

}  // namespace

TestGame sample_game(SampleEdition edition) {
  TestGame game;
  game.archives = {
      {"data\\Items.bif"}, {"data\\Spells.bif"}, {"data\\Rules.bif"}, {"data\\Areas.bif"}};
  game.resources = {
      {"SW1H01", k_itm, make_item({{1, 1}, {139, 3}, {12, 0}}), 0},
      {"SW1H02", k_itm, make_item({{54, 1}}), 0},
      {"SPWI112", k_spl, make_item({{12, 0}, {174, 0}}, "SPL V1  "), 1},
      {"SPPR103", k_spl, make_item({{17, 8}}, "SPL V1  "), 1},
      {"HUMEFF", k_eff, make_eff(139, 3), 1},
      {"SHOPKP", k_dlg, make_dlg(shopkeeper()), 0},
      {"XPCAP", k_2da_type,
       "2DA V1.0\r\n-1\r\n        VALUE\r\nFIGHTER 2950000\r\nMAGE    2950000\r\n", 2},
      // Where Shadows of Amn and Throne of Bhaal begin: the markers of a BG2 game.
      {"AR0602", k_are, area("AR0602"), 3},
      {"AR6200", k_are, area("AR6200"), 3},
      {"SHOPKP", k_cre, shopkeeper_creature(), 3},
      {"SHOP01", k_sto, shop(), 3},
  };
  for (const TestResource& file : effect_resources()) game.resources.push_back(file);
  for (const TestResource& table : kit_tables(2)) game.resources.push_back(table);
  // The IDS files and the AI scripts of the game, its first area and its shopkeeper.
  for (const TestResource& file : script_resources(2)) game.resources.push_back(file);
  if (edition == SampleEdition::Classic) {
    game.strings = english_strings();
    return game;
  }
  game.archives.push_back({"data\\Interface.bif"});
  game.resources.push_back({"UI", k_menu, "menu {\r\n\tname 'START'\r\n}\r\n", 4});
  game.resources.push_back(
      {"BGEE", k_lua, "-- the game's settings\r\nstartArea = 'AR0602'\r\n", 4});
  game.languages = {{"de_DE", german_strings("Reisender"), german_strings("Reisende"), true},
                    {"en_US", english_strings(), {}, false}};
  return game;
}

void write_sample_game(const std::string& dir, SampleEdition edition) {
  sample_game(edition).write_to(dir);
  write_file(dir + "/override/sw1h02.itm", make_item({{54, 2}, {139, 1}}));
}

}  // namespace tazel::testing
