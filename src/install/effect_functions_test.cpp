/*
 * Builds small item, spell and creature files in memory, runs apply_effect_function on them and
 * compares the outcome with what the parameters ask for. Tests of list edits mostly go through
 * run_cases, which patches a fresh copy for each case and checks the returned count and the lists
 * as text. Where single fields, stored indexes or offsets matter, the patched bytes are compared
 * with a file built directly in the expected state. The failure cases also require the exact
 * message and an untouched buffer.
 */
#include "install/effect_functions.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "game/ability_layout.h"
#include "support/effect_files.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

using testing::CreatureEffects;
using testing::make_ability_file;
using testing::TestAbility;
using testing::TestEffect;

// Integers stand for INT_VAR parameters and texts for STR_VAR ones. Texts are stored last, so a
// name present in both lists ends up with its text.
EffectArguments arguments(std::initializer_list<std::pair<const char*, std::int64_t>> integers,
                          std::initializer_list<std::pair<const char*, const char*>> texts = {}) {
  EffectArguments result;
  for (const auto& [name, value] : integers) result[name] = Value(value);
  for (const auto& [name, text] : texts) result[name] = Value(std::string(text));
  return result;
}

// The lists of a file as "G:opcode/parameter1,... | A1:... | A2:...".
std::string lists_of(const std::string& bytes) {
  // The layout is read again from the patched bytes, so an index or count left wrong by an edit
  // shows up as a wrong list or a failure here.
  const EffectLayout layout = read_effect_layout(bytes);
  const std::span<const RecordField> fields = effect_fields(layout.form);
  std::string out;
  for (const EffectList& list : layout.lists) {
    if (!out.empty()) out += " | ";
    // The global list has no ability number and prints as "G". Abilities are numbered from 1 here,
    // while the `header` parameter of ALTER_EFFECT, DELETE_EFFECT and CLONE_EFFECT counts from 0:
    // their header 1 is "A2".
    out += list.ability ? "A" + std::to_string(*list.ability + 1) + ":" : std::string("G:");
    for (std::size_t i = 0; i < list.count; ++i) {
      // A list is a run in a table of effects shared by the whole file, so the position within the
      // list is added to the list's first index.
      const std::string_view record = effect_record(bytes, layout, list.first + i);
      if (i > 0) out += ",";
      // Fields 0 and 3 are opcode and parameter1, so this depends on the order of effect_fields.
      // The cast to 32 signed bits makes a stored 0xFFFFFFFE print as -2.
      out += std::to_string(read_record_integer(record, fields[0])) + "/" +
             std::to_string(static_cast<std::int32_t>(read_record_integer(record, fields[3])));
    }
  }
  return out;
}

// Equipped 12/1; a melee ability with 12/2 and 12/3; a ranged one with 139/4 and 12/5.
std::string spear() {
  // The braces of an effect give opcode, parameter1, parameter2, resource, target, timing and
  // duration, in that order; those of an ability give its type, effects, icon and range. The
  // parameter1 values 1 to 5 are all different, so the text of lists_of tells which effect was
  // changed, moved or removed.
  return make_ability_file("ITM V1  ", {{12, 1}},
                           {{1, {{12, 2}, {12, 3}}}, {2, {{139, 4}, {12, 5, 0, "SPWI112"}}}});
}

// `count` is the expected return value, and `lists` the expected text of lists_of after the call.
struct Case {
  EffectArguments arguments;
  std::size_t count;
  std::string lists;
};

// Each case patches its own copy of `original`, so cases do not build on each other and may stand
// in any order. The file name only serves messages: spells are run under SPEAR.ITM too, as their
// kind is read from their bytes.
void run_cases(EffectFunction function, const std::string& original,
               const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string bytes = original;
    EXPECT_EQ(c.count, apply_effect_function(function, c.arguments, bytes, "SPEAR.ITM")) << c.lists;
    EXPECT_EQ(c.lists, lists_of(bytes));
  }
}

TEST(EffectFunctions, AlterEffectChangesTheMatchesOfTheChosenLists) {
  // With multi_match 2 the equipped 12/1 and then the melee 12/2 use up the limit, so 12/3 and
  // 12/5 stay. Without any match_ value, as in the case with header 1, each effect of the chosen
  // list matches, 139/4 included. An opcode of 0 is a given value and is written, unlike -1. No
  // match returns 0 and is no failure.
  run_cases(EffectFunction::AlterEffect, spear(),
            {
                {arguments({{"match_opcode", 12}, {"parameter1", 9}}), 4,
                 "G:12/9 | A1:12/9,12/9 | A2:139/4,12/9"},
                {arguments({{"match_opcode", 12}, {"parameter1", 9}, {"check_globals", 0}}), 3,
                 "G:12/1 | A1:12/9,12/9 | A2:139/4,12/9"},
                {arguments({{"match_opcode", 12}, {"parameter1", 9}, {"check_headers", 0}}), 1,
                 "G:12/9 | A1:12/2,12/3 | A2:139/4,12/5"},
                // header counts from 0; header_type is the attack type.
                {arguments({{"parameter1", 9}, {"header", 1}, {"check_globals", 0}}), 2,
                 "G:12/1 | A1:12/2,12/3 | A2:139/9,12/9"},
                {arguments({{"opcode", 13}, {"header_type", 1}, {"check_globals", 0}}), 2,
                 "G:12/1 | A1:13/2,13/3 | A2:139/4,12/5"},
                {arguments({{"match_opcode", 12}, {"parameter1", 9}, {"multi_match", 2}}), 2,
                 "G:12/9 | A1:12/9,12/3 | A2:139/4,12/5"},
                {arguments({{"match_parameter1", 3}, {"match_opcode", 12}, {"opcode", 0}}), 1,
                 "G:12/1 | A1:12/2,0/3 | A2:139/4,12/5"},
                {arguments({{"parameter1", -2}}, {{"match_resource", "spwi112"}}), 1,
                 "G:12/1 | A1:12/2,12/3 | A2:139/4,12/-2"},
                // -1 is "not given", so nothing is asked of the match.
                {arguments({{"match_opcode", -1}, {"opcode", 7}, {"check_headers", 0}}), 1,
                 "G:7/1 | A1:12/2,12/3 | A2:139/4,12/5"},
                {arguments({{"match_opcode", 99}, {"opcode", 7}}), 0,
                 "G:12/1 | A1:12/2,12/3 | A2:139/4,12/5"},
            });
}

TEST(EffectFunctions, AlterEffectWritesEveryField) {
  // The file's one effect is its last 48 bytes, which is how the check below finds it.
  std::string bytes = make_ability_file("ITM V1  ", {}, {{1, {{12}}}});
  // The given values all differ, so two fields written to each other's place would show. The
  // opcode is not given and must stay 12.
  apply_effect_function(EffectFunction::AlterEffect,
                        arguments({{"target", 2},
                                   {"power", 3},
                                   {"parameter1", 4},
                                   {"parameter2", 5},
                                   {"timing", 6},
                                   {"resist_dispel", 7},
                                   {"duration", 8},
                                   {"probability1", 9},
                                   {"probability2", 10},
                                   {"dicenumber", 11},
                                   {"dicesize", 12},
                                   {"savingthrow", 13},
                                   {"savebonus", -14},
                                   {"special", 15}},
                                  {{"resource", "SPWI112"}}),
                        bytes, "X.ITM");
  // The sizes add up to the 48-byte block: 2 for the opcode, 1 each for target and power, 4 for
  // each parameter, 1 each for timing and resist_dispel, 4 for duration, 1 for each probability, 8
  // for the resource, then five fields of 4. The '\0' is appended by itself because the seven
  // letters of SPWI112 must be padded to 8 bytes.
  std::string block = testing::le16(12) + "\2\3" + testing::le32(4) + testing::le32(5) + "\6\7" +
                      testing::le32(8) + "\x09\x0A" + "SPWI112" + '\0' + testing::le32(11) +
                      testing::le32(12) + testing::le32(13) + testing::le32(-14) +
                      testing::le32(15);
  EXPECT_EQ(block, bytes.substr(bytes.size() - 48));
}

TEST(EffectFunctions, DeleteEffectRemovesTheMatchesAndFixesTheFile) {
  // A list may become empty: the ability stays in the file and prints as "A1:" with nothing after
  // it. With multi_match 3 the effects 12/1, 12/2 and 12/3 go and 12/5 survives.
  run_cases(
      EffectFunction::DeleteEffect, spear(),
      {
          {arguments({{"match_opcode", 12}}), 4, "G: | A1: | A2:139/4"},
          {arguments({{"match_opcode", 12}, {"header", 0}, {"check_globals", 0}}), 2,
           "G:12/1 | A1: | A2:139/4,12/5"},
          {arguments({{"match_opcode", 12}, {"multi_match", 3}}), 3, "G: | A1: | A2:139/4,12/5"},
      });
  std::string bytes = spear();
  apply_effect_function(EffectFunction::DeleteEffect, arguments({{"match_parameter1", 2}}), bytes,
                        "SPEAR.ITM");
  // Comparing whole files also covers what the text of lists_of leaves out, such as the stored
  // first indexes, counts and offsets, and the fields other than opcode and parameter1.
  EXPECT_EQ(make_ability_file("ITM V1  ", {{12, 1}},
                              {{1, {{12, 3}}}, {2, {{139, 4}, {12, 5, 0, "SPWI112"}}}}),
            bytes);
}

TEST(EffectFunctions, CloneEffectPutsTheAlteredCopies) {
  const std::string original =
      make_ability_file("SPL V1  ", {}, {{1, {{12, 5}, {139, 4}, {12, 6}}}});
  auto clone = [](const char* insert) {
    return arguments({{"match_opcode", 12}, {"parameter1", 7}}, {{"insert", insert}});
  };
  // Copies carry parameter1 7, which sets them apart from the originals 12/5 and 12/6. The count
  // is 2 in each position, since copies are not matched in turn. "FIRST" shows that the case of
  // `insert` is ignored, and leaving it out gives the same result as "below". The last case gives
  // no field to write, so the copy equals its original.
  run_cases(EffectFunction::CloneEffect, original,
            {
                {clone("below"), 2, "G: | A1:12/5,12/7,139/4,12/6,12/7"},
                {clone("above"), 2, "G: | A1:12/7,12/5,139/4,12/7,12/6"},
                {clone("FIRST"), 2, "G: | A1:12/7,12/7,12/5,139/4,12/6"},
                {clone("last"), 2, "G: | A1:12/5,139/4,12/6,12/7,12/7"},
                {arguments({{"match_opcode", 12}, {"parameter1", 7}}), 2,
                 "G: | A1:12/5,12/7,139/4,12/6,12/7"},
                {arguments({{"match_opcode", 139}, {"multi_match", 1}}), 1,
                 "G: | A1:12/5,139/4,139/4,12/6"},
            });
}

TEST(EffectFunctions, AddEffectGoesToTheChosenAbilitiesAtTheInsertPoint) {
  auto add = [](std::initializer_list<std::pair<const char*, std::int64_t>> more) {
    // The opcode and parameter1 are set after the case's own parameters and would replace them, so
    // each added effect reads 101/8.
    EffectArguments a = arguments(more);
    a["opcode"] = Value(std::int64_t{101});
    a["parameter1"] = Value(std::int64_t{8});
    return a;
  };
  // Zero means different things here: insert_point 0 is a given position, the start of the list,
  // while header 0 chooses no single ability. insert_point 99 lies past the two effects of the
  // melee ability and falls back to the end. No ability has type 3, so that case returns 0 and
  // leaves the lists alone.
  run_cases(
      EffectFunction::AddItemEffect, spear(),
      {
          {add({}), 2, "G:12/1 | A1:12/2,12/3,101/8 | A2:139/4,12/5,101/8"},
          // header counts from 1, and 0 means every ability.
          {add({{"header", 2}}), 1, "G:12/1 | A1:12/2,12/3 | A2:139/4,12/5,101/8"},
          {add({{"header", 0}}), 2, "G:12/1 | A1:12/2,12/3,101/8 | A2:139/4,12/5,101/8"},
          {add({{"header_type", 1}}), 1, "G:12/1 | A1:12/2,12/3,101/8 | A2:139/4,12/5"},
          {add({{"insert_point", 0}}), 2, "G:12/1 | A1:101/8,12/2,12/3 | A2:101/8,139/4,12/5"},
          {add({{"insert_point", 1}, {"header", 1}}), 1,
           "G:12/1 | A1:12/2,101/8,12/3 | A2:139/4,12/5"},
          {add({{"insert_point", 99}, {"header", 1}}), 1,
           "G:12/1 | A1:12/2,12/3,101/8 | A2:139/4,12/5"},
          {add({{"header_type", 3}}), 0, "G:12/1 | A1:12/2,12/3 | A2:139/4,12/5"},
      });
  // Only the equipped list grows; the abilities' lists must read the same although their effects
  // move within the shared table.
  run_cases(EffectFunction::AddItemEqeffect, spear(),
            {{add({}), 1, "G:12/1,101/8 | A1:12/2,12/3 | A2:139/4,12/5"},
             {add({{"insert_point", 0}}), 1, "G:101/8,12/1 | A1:12/2,12/3 | A2:139/4,12/5"}});
}

TEST(EffectFunctions, NewEffectsHoldTheGivenFieldsAndTheDefaults) {
  // The first ability starts with no effects and the second with one, so the new effect is put
  // both into an empty list and after an existing effect. The casting effect 141 must stay as it
  // is.
  std::string spell = make_ability_file("SPL V1  ", {{141}}, {{1, {}}, {1, {{12, 3}}}});
  apply_effect_function(
      EffectFunction::AddSpellEffect,
      arguments({{"opcode", 12}, {"target", 2}, {"parameter1", 6}, {"duration", 30}},
                {{"resource", "SPWI112"}}),
      spell, "SPWI304.SPL");
  // In the expected effect, 2, 0 and 30 are target, timing and duration: the timing was not given
  // and is 0.
  EXPECT_EQ(make_ability_file("SPL V1  ", {{141}},
                              {{1, {{12, 6, 0, "SPWI112", 2, 0, 30}}},
                               {1, {{12, 3}, {12, 6, 0, "SPWI112", 2, 0, 30}}}}),
            spell);
  // An equipped effect acts on the wearer while the item is equipped.
  std::string item = make_ability_file("ITM V1  ", {}, {{1, {{12, 3}}}});
  apply_effect_function(EffectFunction::AddItemEqeffect, arguments({{"opcode", 1}}), item, "X.ITM");
  // The trailing 1 and 2 are the target and timing an equipped effect gets when neither is given.
  EXPECT_EQ(make_ability_file("ITM V1  ", {{1, 0, 0, "", 1, 2}}, {{1, {{12, 3}}}}), item);
}

TEST(EffectFunctions, CreatureEffectsInBothForms) {
  // The same steps run on both forms of creature effects, and the expected file is built in the
  // same form, so an edit must keep the form it finds.
  for (const CreatureEffects form : {CreatureEffects::Blocks, CreatureEffects::Records}) {
    // The four calls below patch this one buffer in turn, so their order matters: the last one
    // deletes the effect the first one added.
    std::string bytes = testing::make_creature({{12, 1}, {139, 2}}, form);
    apply_effect_function(EffectFunction::AddCreEffect,
                          arguments({{"opcode", 233}, {"parameter1", 2}, {"parameter2", 89}}),
                          bytes, "GUARD.CRE");
    // The trailing 1 and 1 are the default target and timing of a new creature effect; an equipped
    // effect gets timing 2 instead.
    EXPECT_EQ(testing::make_creature({{12, 1}, {139, 2}, {233, 2, 89, "", 1, 1}}, form), bytes);
    apply_effect_function(EffectFunction::AlterEffect,
                          arguments({{"match_opcode", 139}, {"duration", 60}}), bytes, "GUARD.CRE");
    apply_effect_function(EffectFunction::CloneEffect,
                          arguments({{"match_opcode", 12}, {"parameter1", 4}}), bytes, "GUARD.CRE");
    apply_effect_function(EffectFunction::DeleteEffect, arguments({{"match_opcode", 233}}), bytes,
                          "GUARD.CRE");
    // 12/4 is the altered copy, placed after 12/1 by the default `insert`. The 60 is the duration
    // written into 139/2, whose target 1 and timing 0 were left as they were. The 233 effect is
    // gone again.
    EXPECT_EQ(testing::make_creature({{12, 1}, {12, 4}, {139, 2, 0, "", 1, 0, 60}}, form), bytes);
  }
}

TEST(EffectFunctions, AlterHeaderSetsTheChosenAbilities) {
  // Builds the item with the two ranges and the melee icon as parameters, so each expected result
  // is written as the values that should differ from item(1, "ISPEAR", 2).
  auto item = [](std::uint16_t range1, const char* icon1, std::uint16_t range2) {
    return make_ability_file("ITM V1  ", {},
                             {{1, {{12}}, icon1, range1}, {2, {}, "ISPEAR", range2}});
  };
  const std::string original = item(1, "ISPEAR", 2);
  // `header` counts from 1 here, so 2 is the ranged ability. In the last case the melee ability is
  // chosen by number but its icon is ISPEAR, not IAXE: both conditions must hold, so nothing is
  // written and the original is expected.
  const std::pair<EffectArguments, std::string> cases[] = {
      {arguments({{"range", 30}}), item(30, "ISPEAR", 30)},
      {arguments({{"range", 30}, {"header", 2}}), item(1, "ISPEAR", 30)},
      {arguments({{"range", 30}, {"header_type", 1}}, {{"icon", "IAXE"}}), item(30, "IAXE", 2)},
      {arguments({{"range", 30}, {"header", 1}}, {{"match_icon", "iaxe"}}), item(1, "ISPEAR", 2)},
  };
  for (const auto& [args, expected] : cases) {
    std::string bytes = original;
    apply_effect_function(EffectFunction::AlterItemHeader, args, bytes, "SPEAR.ITM");
    EXPECT_EQ(expected, bytes);
  }
  std::string spell = make_ability_file("SPL V1  ", {}, {{1, {}}, {2, {}}});
  apply_effect_function(EffectFunction::AlterSpellHeader,
                        arguments({{"header_type", 2}, {"min_level", 9}, {"projectile", 0x123}}),
                        spell, "X.SPL");
  // The spell's header takes 0x72 bytes and an ability 0x28, so the second ability starts at 0x9A.
  const std::size_t second = 0x72 + 0x28;
  // min_level lies at 0x10 of a spell ability and projectile at 0x26, its last two bytes. The
  // value 0x123 does not fit in one byte, so a projectile written too narrow would show.
  EXPECT_EQ(testing::le16(9), spell.substr(second + 0x10, 2));
  EXPECT_EQ(testing::le16(0x123), spell.substr(second + 0x26, 2));
  // The header and the first ability, which has type 1, must equal those of an unpatched spell.
  EXPECT_EQ(make_ability_file("SPL V1  ", {}, {{1, {}}, {2, {}}}).substr(0, second),
            spell.substr(0, second));
}

TEST(EffectFunctions, DeleteSpellEffectLeavesTheCastingEffects) {
  const std::string original =
      make_ability_file("SPL V1  ", {{12}}, {{1, {{12, 1}, {139, 2}}}, {2, {{12, 3}}}});
  // The casting effect has opcode 12 as well, yet it stays in each case, even when no opcode is
  // given and the three effects of the abilities are all removed.
  run_cases(EffectFunction::DeleteSpellEffect, original,
            {{arguments({{"opcode_to_delete", 12}}), 2, "G:12/0 | A1:139/2 | A2:"},
             {arguments({{"opcode_to_delete", 12}, {"header_type", 2}}), 1,
              "G:12/0 | A1:12/1,139/2 | A2:"},
             {arguments({}), 3, "G:12/0 | A1: | A2:"}});
}

TEST(EffectFunctions, FailuresNameTheFunctionAndTheFileAndChangeNothing) {
  std::string bad_spear = spear();
  // The four bytes at 0x64 hold the offset of the ability table. 0x7000 is far beyond the file's
  // 466 bytes, which are a header of 114, two abilities of 56 and five effects of 48.
  bad_spear.replace(0x64, 4, testing::le32(0x7000));
  const std::string spell = make_ability_file("SPL V1  ", {}, {{1, {}}});
  // Each case breaks one thing: the length, a table offset, the kind of file, a missing opcode, or
  // the value of one parameter. The expected message is compared as a whole, so a change of
  // wording in the functions has to be repeated here.
  const struct {
    EffectFunction function;
    EffectArguments arguments;
    std::string bytes;
    std::string message;
  } cases[] = {
      {EffectFunction::AlterEffect, arguments({}), "ITM V1  ",
       "ALTER_EFFECT cannot patch FILE: the file of 8 bytes is too short for its header of 114"},
      {EffectFunction::DeleteEffect, arguments({}), bad_spear,
       "DELETE_EFFECT cannot patch FILE: its 2 abilities at offset 0x7000 lie outside the file "
       "of 466 bytes"},
      {EffectFunction::AddItemEffect, arguments({{"opcode", 1}}), spell,
       "ADD_ITEM_EFFECT cannot patch FILE: it is no item file"},
      {EffectFunction::AddCreEffect, arguments({{"opcode", 1}}), spear(),
       "ADD_CRE_EFFECT cannot patch FILE: it is no creature file"},
      {EffectFunction::AddSpellEffect, arguments({{"target", 1}}), spell,
       "ADD_SPELL_EFFECT cannot patch FILE: no opcode was given"},
      {EffectFunction::CloneEffect, arguments({}, {{"insert", "middle"}}), spear(),
       "CLONE_EFFECT cannot patch FILE: insert is middle, not above, below, first or last"},
      {EffectFunction::AlterEffect, arguments({}, {{"match_opcode", "twelve"}}), spear(),
       "ALTER_EFFECT cannot patch FILE: the parameter match_opcode is twelve, not an integer"},
      {EffectFunction::AlterEffect, arguments({}, {{"resource", "LONGNAME9"}}), spear(),
       "ALTER_EFFECT cannot patch FILE: the resource LONGNAME9 is longer than 8 bytes"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    try {
      apply_effect_function(c.function, c.arguments, bytes, "FILE");
      // Reached only when the call did not throw; the message tells which case that was.
      ADD_FAILURE() << c.message;
    } catch (const Failure& e) {
      EXPECT_EQ(c.message, e.message());
    }
    // Stands after the catch, so the buffer is compared whether or not the call failed. A function
    // therefore has to finish its checks before it changes the caller's bytes, or work on a copy.
    EXPECT_EQ(c.bytes, bytes);
  }
}

TEST(EffectFunctions, NamesAreTheUpperCaseOnes) {
  EXPECT_EQ(EffectFunction::AddItemEqeffect, effect_function_named("ADD_ITEM_EQEFFECT"));
  EXPECT_EQ(EffectFunction::DeleteSpellEffect, effect_function_named("DELETE_SPELL_EFFECT"));
  // The lookup is exact: a lower-case spelling finds nothing, and neither does the name of a
  // function outside this set. Both give an empty optional, not a failure.
  EXPECT_FALSE(effect_function_named("alter_effect"));
  EXPECT_FALSE(effect_function_named("HANDLE_CHARSETS"));
}

}  // namespace
}  // namespace tazel
