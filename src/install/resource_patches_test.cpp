// The resource patches on small creature, store and area files built here: each patch, full
// slots, spells already present, the tables that follow the one that grows or shrinks, and
// files of the wrong kind, version or shape.
#include "install/resource_patches.h"

#include "base/binary.h"
#include "game/resource_blocks.h"
#include "install/install_test_fixtures.h"
#include "support/random.h"
#include "support/resource_builder.h"

namespace tazel {
namespace {

using testing::CreatureTables;
using testing::TestCreature;
using Strings = std::vector<std::string>;

constexpr std::uint16_t k_empty = testing::k_test_empty_slot;
// Slot numbers of the table.
constexpr std::size_t k_shield = 2, k_weapon1 = 9, k_weapon2 = 10, k_inv1 = 21;

// A mage with a sword in the first weapon slot, a shield, two known spells and one memorized
// spell of the first wizard level.
TestCreature mage() {
  TestCreature cre;
  // The numbers are the level and the type, as read_creature shows them again ("SPWI112 0 1"):
  // type 1 is wizard and 0 is priest, so each of the two spells stands for a different type at
  // level 0.
  cre.known_spells = {testing::cre_known_spell("SPWI112", 0, 1),
                      testing::cre_known_spell("SPPR101", 0, 0)};
  // An entry holds level, type, how many spells may be memorized, the first memorized spell of its
  // run and the run's length. The runs here are 0+0, 0+1 and 1+0, so a spell put into the second
  // run must also move the third one's start, although that run is empty.
  cre.memorization = {testing::cre_memorization(0, 0, 1, 0, 0),
                      testing::cre_memorization(0, 1, 1, 0, 1),
                      testing::cre_memorization(1, 1, 1, 1, 0)};
  cre.memorized_spells = {testing::cre_memorized_spell("SPWI112")};
  // Opcode 233 with 2 stars for proficiency 89, which the STATS.IDS of SetUp names
  // PROFICIENCYBASTARDSWORD.
  cre.effects = {testing::cre_effect(233, 2, 89)};
  cre.items = {testing::cre_item("SW1H01", 0, 1), testing::cre_item("SHLD01")};
  // A slot holds an index into the items table, not a name: 0 is SW1H01 and 1 is SHLD01. Whatever
  // removes an item therefore has to renumber the slots that point behind it.
  cre.slots[k_weapon1] = 0;
  cre.slots[k_shield] = 1;
  return cre;
}

// Runs patch source on a buffer built in memory and reads the tables back as strings, with slots
// shown by item name. A stale index or a wrong offset then shows up as a wrong name in the
// comparison.
class ResourcePatchTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // The strings are numbered by position, so "A note" is string 1 and the next new string
    // becomes 2; the map note test counts on both.
    testing::TestGame game = testing::game_with({{"Zero", ""}, {"A note", ""}});
    game.resources.push_back(
        {"STATS", 0x3F0, "IDS V1.0\r\n89 PROFICIENCYBASTARDSWORD\r\n90 PROFICIENCYLONGSWORD\r\n"});
    load(game);
  }
  // The buffer after the patches, or "error: " and their message.
  std::string patched(const std::string& source, const std::string& buffer) {
    return fixtures::run_patch_text(context, source, buffer);
  }
  // Builds a new creature for each call, so patches of one call leave nothing behind for the next.
  // An error is recorded together with the patch source, which tells cases in a loop apart.
  CreatureTables creature(const std::string& source, const TestCreature& cre = mage()) {
    const std::string bytes = patched(source, testing::make_creature(cre));
    if (bytes.starts_with("error: ")) ADD_FAILURE() << source << ": " << bytes;
    return testing::read_creature(bytes);
  }
  std::string creature_error(const std::string& source, const std::string& bytes) {
    return patched(source, bytes);
  }
};

TEST_F(ResourcePatchTest, CreatureItemsGoIntoTheFirstFreeSlot) {
  struct Case {
    std::string source;
    std::size_t slot;
    std::string item;  // as read_creature shows it
  };
  // WEAPON1 is taken, so the first item lands in WEAPON2; IDENTIFIED is 1 and STOLEN 4, hence
  // flags 5. The second case checks that operands are evaluated: with n = 7, the name becomes
  // 7potion and n - 2 gives 5. In the third, UNSTEALABLE 2 and UNDROPPABLE 8 make 10, with blanks
  // around the &.
  const Case cases[] = {
      {"ADD_CRE_ITEM ~sw1h02~ #3 #0 #0 ~IDENTIFIED&stolen~ ~WEAPON1 WEAPON2~", k_weapon2,
       "sw1h02 3 5"},
      {"n = 7 ADD_CRE_ITEM ~%n%potion~ n - 2 0 0 ~none~ ~INV~", k_inv1, "7potion 5 0"},
      {"ADD_CRE_ITEM ~ring~ #0 #0 #0 ~UNSTEALABLE & UNDROPPABLE~ ~LRING~", 4, "ring 0 10"},
  };
  for (const Case& c : cases) {
    const CreatureTables t = creature(c.source);
    // This check has to stop the test, because the lines below read items[2]. The new item is
    // expected behind the two old ones.
    ASSERT_EQ(3u, t.items.size()) << c.source;
    EXPECT_EQ(c.item, t.items[2]) << c.source;
    // The slot shows a bare name, so the item's line is cut at its first blank: "sw1h02 3 5" gives
    // "sw1h02".
    EXPECT_EQ(t.items[2].substr(0, t.items[2].find(' ')), t.slots[c.slot]) << c.source;
    // The tables before and after the items are as they were.
    EXPECT_EQ("SW1H01", t.slots[k_weapon1]) << c.source;
    // The effects lie before the items in the file and the slots behind them, so together they
    // show a shift in either direction.
    EXPECT_EQ((Strings{"233 2 89"}), t.effects) << c.source;
  }
}

TEST_F(ResourcePatchTest, FullSlotsMoveTheirItemToTheInventoryOrDropIt) {
  CreatureTables t = creature("ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP");
  EXPECT_EQ("sw1h02", t.slots[k_weapon1]);
  EXPECT_EQ("SW1H01", t.slots[k_inv1]);
  // The selected weapon counts from WEAPON1 as 0, which makes WEAPON2 the 1 expected below.
  EXPECT_EQ(0, t.selected_weapon);
  // WEAPON2 is free, so the bow displaces nothing there; it is TWOHANDED that sends the shield to
  // INV1. That slot is free again because this call starts from a new mage.
  t = creature("ADD_CRE_ITEM ~bow~ #0 #0 #0 ~NONE~ ~WEAPON2~ TWOHANDED EQUIP");
  EXPECT_EQ("bow", t.slots[k_weapon2]);
  EXPECT_EQ("-", t.slots[k_shield]);
  EXPECT_EQ("SHLD01", t.slots[k_inv1]);
  EXPECT_EQ(1, t.selected_weapon);

  // With every inventory slot full, the weapon's old item is dropped with a warning.
  TestCreature full = mage();
  // The mage's own items are 0 and 1, so the gems take indices 2 to 17, GEM0 in INV1 and GEM15 in
  // INV16.
  for (std::size_t i = 0; i < 16; ++i) {
    full.items.push_back(testing::cre_item("GEM" + std::to_string(i)));
    full.slots[k_inv1 + i] = static_cast<std::uint16_t>(2 + i);
  }
  const fixtures::Printed printed = capture([&] {
    t = creature("ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~", full);
  });
  EXPECT_EQ("", printed.error);
  EXPECT_NE(std::string::npos,
            printed.console.find("WARNING: ADD_CRE_ITEM: the buffer: no free inventory slot for "
                                 "SW1H01, which sw1h02 displaces; it is dropped"))
      << printed.console;
  // There were 2 + 16 = 18 items; one is dropped and one added, so the count stays the same. The
  // slots checked next must still name their own items after that exchange.
  EXPECT_EQ(18u, t.items.size());
  EXPECT_EQ("sw1h02", t.slots[k_weapon1]);
  EXPECT_EQ("SHLD01", t.slots[k_shield]);
  EXPECT_EQ("GEM15", t.slots[k_inv1 + 15]);
}

TEST_F(ResourcePatchTest, ReplacingAndRemovingItemsKeepsTheSlotsRight) {
  // The list's first slot is taken even though WEAPON2 is free. The old sword's entry is gone, so
  // the table still has two items.
  CreatureTables t = creature("REPLACE_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1 WEAPON2~");
  EXPECT_EQ((Strings{"sw2h01 0 0", "SHLD01 0 0"}), t.items);
  EXPECT_EQ("sw2h01", t.slots[k_weapon1]);
  // An empty slot has nothing to remove, so here the table grows from two items to three.
  t = creature("REPLACE_CRE_ITEM ~helm~ #0 #0 #0 ~NONE~ ~HELMET~");
  EXPECT_EQ("helm", t.slots[0]);
  EXPECT_EQ(3u, t.items.size());

  // Names match in any letter case, and a name the creature does not carry is no error. Removing
  // item 0 moves SHLD01 from index 1 to 0, and the shield slot has to follow.
  t = creature("REMOVE_CRE_ITEM ~sw1h01~ ~nothing~");
  EXPECT_EQ((Strings{"SHLD01 0 0"}), t.items);
  EXPECT_EQ("-", t.slots[k_weapon1]);
  EXPECT_EQ("SHLD01", t.slots[k_shield]);
  t = creature("REMOVE_CRE_ITEMS");
  EXPECT_TRUE(t.items.empty());
  // The table has 38 slots, numbered 0 to 37, and INV16 is 21 + 15 = 36; the last one is expected
  // empty too.
  EXPECT_EQ(Strings(38, "-"), t.slots);
}

TEST_F(ResourcePatchTest, SpellsAreAddedOnceAndRemoved) {
  CreatureTables t = creature(
      "ADD_KNOWN_SPELL ~spwi201~ #1 ~WIZARD~ ADD_KNOWN_SPELL ~spwi112~ #0 ~wizard~ "
      "ADD_KNOWN_SPELL ~spin101~ 0 ~Innate~");
  // spwi112 is already known at level 0 as a wizard spell, whatever its letter case, so three
  // additions to two spells give four entries, not five.
  EXPECT_EQ((Strings{"SPWI112 0 1", "SPPR101 0 0", "spwi201 1 1", "spin101 0 2"}),
            t.known_spells);
  // The items lie behind the known spells, so they are found here only if their offset grew along
  // with that table.
  EXPECT_EQ((Strings{"SW1H01 0 1", "SHLD01 0 0"}), t.items);

  // Into the first wizard level, whose run the later levels' runs follow; a level without
  // an entry gets one; a spell memorized twice is memorized once.
  t = creature(
      "ADD_MEMORIZED_SPELL ~spwi113~ #0 ~wizard~ ADD_MEMORIZED_SPELL ~spwi201~ #1 ~wizard~ "
      "ADD_MEMORIZED_SPELL ~sppr101~ #0 ~priest~ ADD_MEMORIZED_SPELL ~spwi112~ #0 ~wizard~ "
      "ADD_MEMORIZED_SPELL ~spin101~ #0 ~innate~");
  // The first wizard level allowed one spell and now holds two, so its number rises to 2. Levels
  // that had room for one keep their 1, and the new innate entry gets 1 for its single spell.
  EXPECT_EQ((Strings{"0 0 1: sppr101", "0 1 2: SPWI112 spwi113", "1 1 1: spwi201",
                     "0 2 1: spin101"}),
            t.memorization);
  EXPECT_EQ((Strings{"233 2 89"}), t.effects);

  t = creature("REMOVE_KNOWN_SPELL ~spwi112~ REMOVE_MEMORIZED_SPELL ~SPWI112~");
  EXPECT_EQ((Strings{"SPPR101 0 0"}), t.known_spells);
  // Removing a spell shortens its run but does not lower the number that may be memorized: the
  // level still says 1 with nothing in it.
  EXPECT_EQ((Strings{"0 0 1:", "0 1 1:", "1 1 1:"}), t.memorization);
  // spwi201 is put behind SPWI112, at index 1. When SPWI112 goes, the start of the second level's
  // run must drop to 0, or the run would point past the table.
  t = creature("ADD_MEMORIZED_SPELL ~spwi201~ #1 ~wizard~ REMOVE_MEMORIZED_SPELL ~spwi112~");
  EXPECT_EQ((Strings{"0 0 1:", "0 1 1:", "1 1 1: spwi201"}), t.memorization);
}

TEST_F(ResourcePatchTest, ProficienciesAreEffects) {
  EXPECT_EQ((Strings{"233 3 89"}), creature("SET_BG2_PROFICIENCY 89 3").effects);
  EXPECT_EQ((Strings{"233 2 89", "233 1 90"}),
            creature("SET_BG2_PROFICIENCY PROFICIENCYLONGSWORD #1").effects);
  EXPECT_EQ(Strings{}, creature("SET_BG2_PROFICIENCY PROFICIENCYBASTARDSWORD 0").effects);
  TestCreature twice = mage();
  twice.effects.push_back(testing::cre_effect(233, 1, 89));
  twice.effects.push_back(testing::cre_effect(12, 0, 89));
  // The first effect for 89 takes the 4 stars and the second is removed. The last has 89 in the
  // same field but opcode 12, so it must stay: opcode and proficiency have to match together.
  EXPECT_EQ((Strings{"233 4 89", "12 0 89"}), creature("SET_BG2_PROFICIENCY 89 4", twice).effects);
}

TEST_F(ResourcePatchTest, VersionTwoEffectsAreLonger) {
  TestCreature cre = mage();
  // The opcode sits at 8 and the two parameters at 0x14 and 0x18, so 0x14 - 12 zero bytes fill the
  // gap. Opcode 12 makes this no proficiency although it carries 89, which forces the patch to add
  // an effect.
  std::string effect = "EFF V2.0" + testing::le32(12) + std::string(0x14 - 12, '\0') +
                       testing::le32(0) + testing::le32(89);
  effect.resize(264, '\0');
  cre.effects = {effect};
  std::string bytes = testing::make_creature(cre);
  // This header byte tells which form the effects have. With 1 they are entries of 264 bytes
  // instead of 48, and the patch must step and insert by that size.
  bytes[0x33] = 1;
  const std::string result = patched("SET_BG2_PROFICIENCY 89 2", bytes);
  ASSERT_EQ(bytes.size() + 264, result.size()) << result;
  // The effect count in the header, which goes from 1 to 2.
  EXPECT_EQ(2u, static_cast<unsigned char>(result[0x2c8]));
  // The effects begin behind the header of 0x2d4 bytes, two known spells (24), three memorization
  // entries (48) and one memorized spell (12): 724 + 84 = 808, or 0x328.
  const std::size_t added = 0x328 + 264;  // behind the first effect
  EXPECT_EQ("EFF V2.0" + testing::le32(233) + testing::le32(1), result.substr(added, 16));
  EXPECT_EQ(testing::le32(2) + testing::le32(89), result.substr(added + 0x14, 8));
  // The items behind the effects moved with them.
  EXPECT_EQ((Strings{"SW1H01 0 1", "SHLD01 0 0"}), testing::read_creature(result).items);
}

TEST_F(ResourcePatchTest, IcewindDaleCreaturesHaveALongerHeader) {
  TestCreature iwd = mage();
  iwd.version = "V9.0";
  const CreatureTables t = creature(
      "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON2~ ADD_KNOWN_SPELL ~spwi201~ #1 ~wizard~", iwd);
  EXPECT_EQ("sw1h02", t.slots[k_weapon2]);
  EXPECT_EQ(3u, t.known_spells.size());
  // Uses patched rather than creature, which would count the expected error as a test failure.
  EXPECT_EQ("error: SET_BG2_PROFICIENCY: the buffer is a creature of version V9.0, which keeps "
            "its proficiencies in its header, not as effects",
            patched("SET_BG2_PROFICIENCY 89 1", testing::make_creature(iwd)));
}

TEST_F(ResourcePatchTest, EmptyTablesInTheHeaderGoToTheEndOfTheFile) {
  TestCreature bare;
  std::string bytes = testing::make_creature(bare);
  // With a count of 0 the offset means nothing and is not refused. Inserting at it as it stands
  // would put the spell over the file's signature.
  bytes.replace(0x2a0, 4, std::string(4, '\0'));  // known spells at offset 0
  bytes.replace(0x2bc, 4, testing::le32(0x10000));  // items past the end
  const std::string result =
      patched("ADD_KNOWN_SPELL ~spwi101~ #0 ~wizard~ ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~BOOTS~",
              bytes);
  const CreatureTables t = testing::read_creature(result);
  EXPECT_EQ((Strings{"spwi101 0 1"}), t.known_spells);
  EXPECT_EQ("x", t.slots[8]);
  // Everything before the table fields is unchanged, so nothing was written at offset 0.
  EXPECT_EQ(bytes.substr(0, 0x2a0), result.substr(0, 0x2a0));
}

TEST_F(ResourcePatchTest, StoreItems) {
  testing::TestStore store;
  store.for_sale = {testing::sto_item("SW1H01"), testing::sto_item("POTN08", 1, 0, 5)};
  store.drinks = {testing::fixed("RUMOUR", 8) + std::string(12, '\0')};
  store.cures = {testing::fixed("SPPR103", 8) + testing::le32(50)};
  store.bought = {1, 20};
  // The other tables must read back the same in every case, whether the sale table grew, was left
  // alone or had an entry overwritten.
  const std::string tail = "drinks: RUMOUR|cures: SPPR103|bought: 1 20";
  struct Case {
    std::string source;
    std::string items;
  };
  // AFTER skips "none", which the store does not sell, and uses sw1h01; with "none" alone the item
  // goes FIRST. Of the last two cases, the plain one changes nothing, while + rewrites the entry
  // where it stands, so LAST has no effect on it.
  const Case cases[] = {
      {"ADD_STORE_ITEM ~ring~ #0 #0 #0 ~IDENTIFIED~ #2", "ring 0 1 2 0|SW1H01|POTN08"},
      {"ADD_STORE_ITEM ~ring~ LAST #1 #0 #0 ~NONE~ #2 ~unlimited~",
       "SW1H01|POTN08|ring 1 0 2 1"},
      {"ADD_STORE_ITEM ~ring~ AFTER ~none sw1h01~ #0 #0 #0 ~NONE~ 3", "SW1H01|ring 0 0 3 0|POTN08"},
      {"ADD_STORE_ITEM ~ring~ BEFORE ~potn08~ #0 #0 #0 ~NONE~ 3", "SW1H01|ring 0 0 3 0|POTN08"},
      {"ADD_STORE_ITEM ~ring~ AFTER ~none~ #0 #0 #0 ~NONE~ 3", "ring 0 0 3 0|SW1H01|POTN08"},
      {"ADD_STORE_ITEM ~potn08~ LAST #9 #0 #0 ~NONE~ #9", "SW1H01|POTN08"},
      {"ADD_STORE_ITEM + ~potn08~ LAST #9 #0 #0 ~NONE~ #9", "SW1H01|potn08 9 0 9 0"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& line : testing::read_store(patched(c.source, make_store(store)))) {
      // Entries as they were show their name only.
      const bool old = line.starts_with("SW1H01 0 0 1 0") || line.starts_with("POTN08 1 0 5 0");
      // Both old names are six characters long. An overwritten entry no longer starts with its old
      // text, so it is shown in full.
      shown += (shown.empty() ? "" : "|") + (old ? line.substr(0, 6) : line);
    }
    EXPECT_EQ(c.items + "|" + tail, shown) << c.source;
  }
}

TEST_F(ResourcePatchTest, MapNotesGrowAtTheEndOfTheArea) {
  const std::string area = testing::make_area({{10, 20, 0, 4}}, 2);
  const std::string result = patched(
      "x = 300 ADD_MAP_NOTE x #400 ~Blue~ ~A note~ ADD_MAP_NOTE 10 20 ~red~ #0 "
      "ADD_MAP_NOTE 5 6 ~7~ ~A new note~",
      area);
  // Blue is colour 5 and "A note" is the existing string 1. The red note repeats place 10, 20 and
  // string 0, so it is left out and the old colour 4 stays. The last one brings a new string,
  // number 2, and gives its colour as the number 7.
  EXPECT_EQ((Strings{"10 20 0 4", "300 400 1 5", "5 6 2 7", "actors: actor0 actor1"}),
            testing::read_area(result));
  // The actors stay where they were: only the notes moved, to the end.
  EXPECT_EQ(area.substr(0, 0xc4), result.substr(0, 0xc4));
  EXPECT_EQ(area.substr(0xcc), result.substr(0xcc, area.size() - 0xcc));
  // Three notes were asked for, but only "A new note" was not yet in the string table.
  EXPECT_EQ(1u, game.new_strings.queue.size());
}

TEST_F(ResourcePatchTest, WrongFilesAndOperandsFailNamingThePatch) {
  const std::string cre = testing::make_creature(mage());
  std::string outside = cre;
  outside.replace(0x2c0, 4, testing::le32(900));  // items count
  std::string overlapping = cre;
  // Copies the memorization offset into the known spells field. The other buffer differs from the
  // good creature only in its item count, so that offset is still right.
  overlapping.replace(0x2a0, 4, outside.substr(0x2a8, 4));  // known spells on memorization
  std::string bad_memory = cre;
  // Skips the header, the two known spells (24 bytes) and the first entry (16) to reach the start
  // field at 8. The run of one spell then covers 5 to 6 of a table that holds 1.
  bad_memory.replace(0x2d4 + 24 + 16 + 8, 4, testing::le32(5));  // second entry's first
  std::string iwd2 = cre;
  iwd2.replace(4, 4, "V2.2");
  const std::pair<std::string, std::string> cases[] = {
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", "STORV1.0"},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", cre.substr(0, 0x100)},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", outside},
      {"ADD_KNOWN_SPELL ~x~ #0 ~wizard~", overlapping},
      {"ADD_MEMORIZED_SPELL ~x~ #0 ~wizard~", bad_memory},
      {"REMOVE_CRE_ITEMS", iwd2},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~SHINY~ ~INV~", cre},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~POCKET~", cre},
      {"ADD_CRE_ITEM ~toolongname~ #0 #0 #0 ~NONE~ ~INV~", cre},
      {"ADD_KNOWN_SPELL ~x~ #9 ~wizard~", cre},
      {"ADD_KNOWN_SPELL ~x~ #0 ~bard~", cre},
      {"SET_BG2_PROFICIENCY PROFICIENCYNOTHING 1", cre},
      {"ADD_STORE_ITEM ~x~ #0 #0 #0 ~NONE~ #1 ~forever~", testing::make_store({})},
      {"ADD_STORE_ITEM ~x~ #0 #0 #0 ~NONE~ #1", "STORV1.1" + std::string(0x9c, '\0')},
      {"ADD_MAP_NOTE 1 2 ~pink~ ~A note~", testing::make_area({}, 0)},
      {"ADD_MAP_NOTE 1 2 ~red~ ~A note~", "AREAV9.1" + std::string(0x200, '\0')},
  };
  // Matched with the cases by position, so a case and its message must be added or moved together.
  const std::string expected[] = {
      "ADD_CRE_ITEM: the buffer is not a creature file (it begins \"STORV1.0\")",
      "ADD_CRE_ITEM: the buffer is too short: 256 bytes, and its header needs 724",
      "ADD_CRE_ITEM: the buffer: its items table (900 entries of 20 bytes at offset 0x358) does "
      "not fit between its header and its end (976 bytes)",
      "ADD_KNOWN_SPELL: the buffer: its known spells and spell memorization tables overlap",
      "ADD_MEMORIZED_SPELL: the buffer: its spell memorization entry 1 names memorized spells 5 "
      "to 6 of 1",
      "REMOVE_CRE_ITEMS: the buffer is a creature of version V2.2, whose layout these patches do "
      "not know (only V1.0 and V9.0)",
      "ADD_CRE_ITEM: the buffer: unknown item flag \"SHINY\" (IDENTIFIED, UNSTEALABLE, STOLEN, "
      "UNDROPPABLE or NONE)",
      "ADD_CRE_ITEM: the buffer: unknown item slot \"POCKET\"",
      "ADD_CRE_ITEM: the buffer: the resource name \"toolongname\" is not 1 to 8 characters long",
      "ADD_KNOWN_SPELL: the buffer: spell level 9 is not 0 to 8 (levels count from 0)",
      "ADD_KNOWN_SPELL: the buffer: unknown spell type \"bard\" (priest, wizard or innate)",
      "SET_BG2_PROFICIENCY: the buffer: \"PROFICIENCYNOTHING\" is no number and no symbol of "
      "STATS.IDS",
      "ADD_STORE_ITEM: the buffer: \"forever\" is not UNLIMITED",
      "ADD_STORE_ITEM: the buffer is a store of version V1.1, whose layout these patches do not "
      "know (only V1.0)",
      "ADD_MAP_NOTE: the buffer: unknown map note colour \"pink\" (gray, violet, green, orange, "
      "red, blue, darkblue, lightgray or a number)",
      "ADD_MAP_NOTE: the buffer is an area of version V9.1, whose layout these patches do not "
      "know (only V1.0)",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ("error: " + expected[i], patched(cases[i].first, cases[i].second))
        << cases[i].first;
}

// Whether every memorized run of a creature whose tables are sound lies inside its table.
bool memorization_sound(std::string bytes) {
  // Opening the creature checks its tables and throws a Failure when they do not fit, which the
  // caller catches and reports.
  BlockFile file = open_creature(bytes, "creature");
  for (std::size_t i = 0; i < file.count(k_cre_memorization_info); ++i) {
    const std::size_t at = file.entry(k_cre_memorization_info, i);
    // Summed in 64 bits: a start of 0xFFFFFFFF with a length of 2 would wrap to 1 in 32 bits and
    // pass as sound.
    if (std::uint64_t{read_uint32(bytes, at + 8)} + read_uint32(bytes, at + 12) >
        file.count(k_cre_memorized_spells))
      return false;
  }
  return true;
}

// Creatures with random header fields and slots, patched by chains of random patches: each
// chain either fails with a message or leaves a creature whose tables all lie in the file,
// apart from each other, and whose memorized runs are as sound as they were.
TEST_F(ResourcePatchTest, RandomCreaturesStaySound) {
  const std::vector<std::string> patches = {
      "ADD_CRE_ITEM ~new~ #1 #0 #0 ~NONE~ ~WEAPON1 INV~ EQUIP TWOHANDED",
      "REPLACE_CRE_ITEM ~new~ #1 #0 #0 ~NONE~ ~SHIELD~",
      "REMOVE_CRE_ITEM ~sw1h01~ ~new~",
      "REMOVE_CRE_ITEMS",
      "ADD_KNOWN_SPELL ~spwi201~ #1 ~wizard~",
      "ADD_MEMORIZED_SPELL ~spwi201~ #1 ~wizard~",
      "ADD_MEMORIZED_SPELL ~sppr101~ #0 ~priest~",
      "REMOVE_MEMORIZED_SPELL ~spwi112~ ~spwi201~",
      "REMOVE_KNOWN_SPELL ~spwi112~",
      "SET_BG2_PROFICIENCY 89 0",
      "SET_BG2_PROFICIENCY 90 2",
  };
  // A fixed seed gives the same creatures and chains on each run, so a failing round can be
  // repeated.
  testing::Random random(20270103);
  int patched_files = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = testing::make_creature(mage());
    for (int change = static_cast<int>(random.below(3)); change > 0; --change) {
      // A byte of the header's table fields, or of the tables themselves.
      const std::size_t at = random.chance(50)
                                 ? 0x2a0 + random.below(0x2c)
                                 : 0x2d4 + random.below(static_cast<std::uint32_t>(bytes.size() - 0x2d4));
      // Half of the changes write 0xFF, which favours huge offsets and counts over values that are
      // only slightly off.
      bytes[at] = static_cast<char>(random.chance(50) ? random.below(256) : 0xFF);
    }
    std::string source;
    for (int n = 1 + static_cast<int>(random.below(4)); n > 0; --n)
      source += random.pick(patches) + "\n";
    const std::string result = patched(source, bytes);
    // Refusing a damaged creature is a valid outcome, so such rounds are not checked further.
    if (result.starts_with("error: ")) continue;
    ++patched_files;
    try {
      // The result has to be sound only if the input was: a random byte may have broken a run that
      // none of the chosen patches looks at. Reading the result also checks that its tables lie
      // inside the file and apart.
      EXPECT_TRUE(!memorization_sound(bytes) || memorization_sound(result)) << source;
    } catch (const Failure& failure) {
      ADD_FAILURE() << source << failure.message();
    }
  }
  // Keeps the test from passing emptily: if nearly every chain were refused, hardly any result
  // would have been checked.
  EXPECT_GT(patched_files, 100);
}

}  // namespace
}  // namespace tazel
