/*
 * Exercises the reading of effect layouts and the replacement of one list. Files come from the
 * builders in tazel::testing; some are then patched at fixed byte positions to reach cases the
 * builders are not asked for. Most replacement tests compare the whole file with one built
 * directly from the wanted effects, so a wrong offset, index or count anywhere shows up.
 */
#include "game/ability_layout.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/effect_files.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

using testing::CreatureEffects;
using testing::TestAbility;
using testing::TestEffect;

// The shared sample: one global effect and three abilities with two, none and one. It takes 114
// bytes of header, 3 * 56 of abilities and 4 * 48 of effects, 474 in all, the size quoted in the
// expected messages.
std::string sword() {
  return testing::make_ability_file("ITM V1  ", {{1, 1}},
                                    {{1, {{12, 2}, {12, 3}}}, {2, {}}, {2, {{139, 4}}}});
}

// Gives the text "no failure" when the file is accepted, so a missing exception appears as a plain
// mismatch of messages.
std::string failure_of(const std::string& bytes) {
  try {
    read_effect_layout(bytes);
  } catch (const Failure& e) {
    return e.message();
  }
  return "no failure";
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
  // Each char is made unsigned first, as a negative one would spread its sign over the higher
  // bytes. The top byte is widened to 32 bits before the shift, so that it cannot run into the
  // sign of an int.
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

TEST(AbilityLayout, ReadsTheListsOfAnItem) {
  const EffectLayout layout = read_effect_layout(sword());
  EXPECT_EQ(EffectFileKind::Item, layout.kind);
  EXPECT_EQ(0x72u, layout.abilities_offset);
  EXPECT_EQ(0x72u + 3 * 0x38, layout.table_offset);
  ASSERT_EQ(4u, layout.lists.size());
  // Pairs of first index and count. The empty second ability has index 3, the same as the third
  // ability, whose record lies there.
  const std::pair<std::size_t, std::size_t> expected[] = {{0, 1}, {1, 2}, {3, 0}, {3, 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].first, layout.lists[i].first) << i;
    EXPECT_EQ(expected[i].second, layout.lists[i].count) << i;
  }
  EXPECT_FALSE(layout.lists[0].ability);
  // The ability number counts from zero, so the last of the three is 2.
  EXPECT_EQ(2u, layout.lists[3].ability);
}

TEST(AbilityLayout, BadFilesFailWithTheReason) {
  // Takes the file by value, so every case starts from the unpatched sample.
  auto patched = [](std::string bytes, std::size_t at, const std::string& field) {
    bytes.replace(at, field.size(), field);
    return bytes;
  };
  const std::string item = sword();
  const std::string creature = testing::make_creature({{12}}, CreatureEffects::Blocks);
  // Each file is paired with the message of the first check it fails. Ability 1 with its index set
  // to 5 keeps its count of 2, so its list ends at 7, and 0x11A + 7 * 48 = 618 lies past byte 474.
  const std::pair<std::string, std::string> cases[] = {
      {"ITM V1  ", "the file of 8 bytes is too short for its header of 114"},
      {creature.substr(0, 0x2D0), "the file of 720 bytes is too short for its header of 724"},
      {"ITM V2.0" + item.substr(8), "its version V2.0 is not handled"},
      {"CRE V1.2" + creature.substr(8), "its version V1.2 is not handled"},
      {"BAM V1  " + item.substr(8), "it is no item, spell or creature file"},
      {patched(item, 0x64, testing::le32(0x1000)),
       "its 3 abilities at offset 0x1000 lie outside the file of 474 bytes"},
      {patched(item, 0x64, testing::le32(0x10)),
       "its abilities at offset 0x10 lie over the header"},
      {patched(item, 0x6A, testing::le32(0x1000)),
       "its effect table at offset 0x1000 lies outside the file of 474 bytes"},
      {patched(item, 0x72 + 0x20, testing::le16(5)),
       "the ability 1 effects (indexes 5 to 7 at offset 0x11A) lie outside the file of 474 bytes"},
      {patched(item, 0x6A, testing::le32(0x40)),
       "the effect table at offset 0x40 lies over the header"},
      {patched(item, 0x6A, testing::le32(0x72)),
       "its abilities at offset 0x72 overlap its effects at offset 0x72"},
      {patched(creature, 0x33, std::string(1, '\2')), "its effect version 2 is unknown"},
      {patched(creature, 0x2C8, testing::le32(100)),
       "the global effects (indexes 0 to 100 at offset 0x2E0) lie outside the file of 904 bytes"},
  };
  for (const auto& [bytes, message] : cases) EXPECT_EQ(message, failure_of(bytes)) << message;
}

TEST(AbilityLayout, ReplacingAListMovesTheListsAfterIt) {
  std::string bytes = sword();
  const EffectLayout layout = read_effect_layout(bytes);
  const std::string added = testing::effect_block({99, 9});
  // Ability 1 gets a third effect; the empty ability 2 and ability 3 move one index on.
  const std::string records =
      testing::effect_block({12, 2}) + testing::effect_block({12, 3}) + added;
  // List 1 is ability 1, since list 0 is the global one.
  replace_list_records(bytes, layout, 1, records);
  // The lists at index 3 must now be at 3 + 3 - 2 = 4.
  EXPECT_EQ(testing::make_ability_file(
                "ITM V1  ", {{1, 1}}, {{1, {{12, 2}, {12, 3}, {99, 9}}}, {2, {}}, {2, {{139, 4}}}}),
            bytes);
  // Emptying it moves them back.
  replace_list_records(bytes, read_effect_layout(bytes), 1, "");
  // Here three records become none, so index 4 goes back to 4 - 3 = 1 for both later abilities.
  EXPECT_EQ(testing::make_ability_file("ITM V1  ", {{1, 1}}, {{1, {}}, {2, {}}, {2, {{139, 4}}}}),
            bytes);
}

TEST(AbilityLayout, AnEmptyListTakesItsRecordsBeforeTheListAtItsIndex) {
  // The global list is empty at index 0, where ability 1's effects begin.
  std::string bytes = testing::make_ability_file("SPL V1  ", {}, {{1, {{12, 2}}}});
  replace_list_records(bytes, read_effect_layout(bytes), 0, testing::effect_block({7}));
  // Ability 1 must now start at index 1; had it stayed at 0, it would claim the new global effect.
  EXPECT_EQ(testing::make_ability_file("SPL V1  ", {{7}}, {{1, {{12, 2}}}}), bytes);
}

TEST(AbilityLayout, AbilitiesAfterTheEffectsMoveWithThem) {
  // The effect table right after the header, the abilities after it.
  std::string bytes = testing::make_ability_file("ITM V1  ", {{1}}, {});
  // A zeroed ability appended by hand. Its list count stays 0, and the patches below set the
  // header's ability offset and count and the list's first index.
  bytes += std::string(0x38, '\0');
  bytes.replace(0x64, 4, testing::le32(0x72 + 48));
  bytes.replace(0x68, 2, testing::le16(1));
  // Index 1 is the end of the global list [0, 1), so this empty list has to follow when that list
  // grows.
  bytes.replace(0x72 + 48 + 0x20, 2, testing::le16(1));
  const EffectLayout layout = read_effect_layout(bytes);
  replace_list_records(bytes, layout, 0, testing::effect_block({1}) + testing::effect_block({2}));
  // One extra block moves the abilities from 0x72 + 48 to 0x72 + 96.
  EXPECT_EQ(0x72u + 96, u32(bytes, 0x64));
  const EffectLayout after = read_effect_layout(bytes);
  EXPECT_EQ(2u, after.lists[0].count);
  EXPECT_EQ(2u, after.lists[1].first);
}

TEST(AbilityLayout, CreatureTablesAfterTheEffectsMove) {
  // Runs for both forms, since the distance the later tables move depends on the record size: one
  // added effect is 48 or 264 bytes.
  for (const CreatureEffects form : {CreatureEffects::Blocks, CreatureEffects::Records}) {
    auto record = form == CreatureEffects::Blocks ? testing::effect_block : testing::effect_record;
    std::string bytes = testing::make_creature({{12, 1}}, form);
    const EffectLayout layout = read_effect_layout(bytes);
    EXPECT_EQ(form == CreatureEffects::Blocks ? EffectForm::Block : EffectForm::Record,
              layout.form);
    replace_list_records(bytes, layout, 0, record({12, 1}) + record({233, 2}));
    // The spell tables before the effects stay; the items and their slots move.
    EXPECT_EQ(testing::make_creature({{12, 1}, {233, 2}}, form), bytes);
    // Removing both effects has to bring the later tables back by 96 or 528 bytes.
    replace_list_records(bytes, read_effect_layout(bytes), 0, "");
    EXPECT_EQ(testing::make_creature({}, form), bytes);
  }
}

TEST(AbilityLayout, RefusedChangesLeaveTheFile) {
  // Two abilities sharing an effect.
  std::string shared = sword();
  // Lowers the third ability's index from 3 to 2, so that its one record is also the last of
  // ability 1's [1, 3).
  shared.replace(0x72 + 0x38 * 2 + 0x20, 2, testing::le16(2));
  std::string full = testing::make_ability_file("ITM V1  ", {}, {{1, {}}, {1, {}}});
  // The second ability is empty, so reading accepts the index 65535. One record added to ability 1
  // pushes it to 65536.
  full.replace(0x72 + 0x38 + 0x20, 2, testing::le16(0xFFFF));
  const std::pair<std::string, std::string> cases[] = {
      {shared, "its effect lists overlap, so one cannot change without the other"},
      {full, "the effect index 65536 would not fit its 16-bit field"},
  };
  for (const auto& [original, message] : cases) {
    std::string bytes = original;
    try {
      replace_list_records(bytes, read_effect_layout(bytes), 1, testing::effect_block({5}));
      // Reached only if the replacement did not throw.
      ADD_FAILURE() << message;
    } catch (const Failure& e) {
      EXPECT_EQ(message, e.message());
    }
    // The index failure arises while the lists are being stored, after the records were spliced,
    // so this comparison shows that the work was done on a copy.
    EXPECT_EQ(original, bytes);
  }
}

}  // namespace
}  // namespace tazel
