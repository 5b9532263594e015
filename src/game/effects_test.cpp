/*
 * Checks the opcode names and the two effect readers against files built in memory. Each reader
 * gets well-formed bytes, whose effects are compared as plain pairs in file order, and then
 * damaged bytes, which must end in a Failure. The failure tests also look at the message, since a
 * reader that ran off the end of its data would throw the same type for another reason.
 */
#include "game/effects.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include "base/error.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

// Expects `read` to fail with this module's own check, not the field readers' backstop.
template <typename Read>
void expect_own_failure(Read read, const std::string& what) {
  // ADD_FAILURE records the missing exception without throwing, so the handler below sees only
  // what `read` threw. An exception of another type is not caught here and fails the test by
  // itself.
  try {
    read();
    ADD_FAILURE() << "no failure: " << what;
  } catch (const Failure& e) {
    EXPECT_EQ(std::string::npos, e.message().find("past the end")) << what << ": " << e.message();
  }
}

// An ITM/SPL file with one feature block per (opcode, param1); the other bytes of each block
// are filled so that misplaced reads show.
std::string item_file(const std::string& signature,
                      const std::vector<std::pair<std::uint16_t, std::int32_t>>& features) {
  return testing::make_item(features, signature, '\xAA');
}

// EffectEntry has no equality operator, while pairs can be compared and printed by the test
// macros.
std::vector<std::pair<long, std::int32_t>> pairs(const std::vector<EffectEntry>& effects) {
  std::vector<std::pair<long, std::int32_t>> out;
  for (const EffectEntry& e : effects) out.emplace_back(e.opcode, e.param1);
  return out;
}

TEST(EffectName, NamesFromTableOrHex) {
  // 319 is the last opcode the table covers and 320 the first beyond it; both read as unknown, so
  // the change from table to computed text must not show.
  const std::pair<long, const char*> cases[] = {
      {0, "Bonus to AC"},         {61, "Unknown (3D)"},   {139, "Display string"},
      {278, "THAC0 bonus"},       {284, "THACO bonus"},   {319, "Unknown (13F)"},
      {320, "Unknown (140)"},     {400, "Unknown (190)"}, {0xFFFF, "Unknown (FFFF)"},
      {-1, "Unknown (FFFFFFFF)"},
  };
  for (const auto& [opcode, name] : cases) EXPECT_EQ(name, effect_name(opcode)) << opcode;
}

TEST(EffectName, UnknownEntriesInTableMatchTheirOpcode) {
  for (long opcode = 0; opcode < 320; ++opcode) {
    std::string name = effect_name(opcode);
    EXPECT_FALSE(name.empty()) << opcode;
    // rfind with position 0 tests for a prefix only. Entry 61, for example, must read "Unknown
    // (3D)", as 61 is 3D in hex.
    if (name.rfind("Unknown", 0) == 0) {
      EXPECT_EQ(fmt::sprintf("Unknown (%X)", opcode), name);
    }
  }
}

TEST(EffectEff, ReadsTheOneEffect) {
  EXPECT_EQ((std::vector<std::pair<long, std::int32_t>>{{139, 1234}}),
            pairs(read_eff_effects(testing::make_eff(139, 1234))));
  // The smallest file holding both fields, with a negative parameter.
  EXPECT_EQ((std::vector<std::pair<long, std::int32_t>>{{12, -5}}),
            pairs(read_eff_effects(testing::make_eff(12, -5).substr(0, 0x20))));
}

TEST(EffectEff, WrongSignatureFails) {
  // The same message is expected for a wrong version, for seven bytes that cannot hold the
  // signature and for no bytes, so the signature has to be judged before the length.
  for (std::string bytes : {std::string("EFF V1.0") + std::string(0x108, '\0'),
                            std::string("EFF V2."), std::string()}) {
    try {
      read_eff_effects(bytes);
      ADD_FAILURE() << "no failure for " << bytes.size() << " bytes";
    } catch (const Failure& e) {
      EXPECT_EQ("not a valid EFF v2.0 file (wrong sig)", e.message());
    }
  }
}

TEST(EffectEff, TruncatedFileFails) {
  // 0x1F is one byte less than the smallest file that can be read, 0x20 bytes.
  for (std::size_t size : {0x1F, 0x12}) {
    std::string bytes = testing::make_eff(139, 1234).substr(0, size);
    expect_own_failure([&] { read_eff_effects(bytes); }, std::to_string(size) + " bytes");
  }
}

TEST(EffectItem, ListsEveryFullBlockInOrder) {
  std::string bytes = item_file("ITM V1  ", {{12, 6}, {0x1234, -1}, {319, 0x7FFFFFFF}});
  bytes += std::string(47, '\x01');  // a partial block is not read
  EXPECT_EQ((std::vector<std::pair<long, std::int32_t>>{{12, 6}, {0x1234, -1}, {319, 0x7FFFFFFF}}),
            pairs(read_item_effects(bytes)));
}

TEST(EffectItem, OpcodeIsUnsigned16Bit) {
  // Read as a signed 16-bit number, this opcode would come out as -1.
  EXPECT_EQ(0xFFFF, read_item_effects(item_file("ITM V1  ", {{0xFFFF, 0}}))[0].opcode);
}

TEST(EffectItem, SplSignatureAndEmptyTable) {
  EXPECT_EQ((std::vector<std::pair<long, std::int32_t>>{{146, 3}}),
            pairs(read_item_effects(item_file("SPL V1  ", {{146, 3}}))));
  // A feature offset equal to the file size gives no blocks.
  EXPECT_TRUE(read_item_effects(item_file("ITM V1  ", {})).empty());
}

TEST(EffectItem, BadInputsFail) {
  std::string good = item_file("ITM V1  ", {{1, 2}});
  // Overwrites the four little-endian bytes of the feature offset in a copy, leaving the rest of
  // the file valid.
  auto with_offset = [&](std::int32_t offset) {
    std::string bytes = good;
    bytes.replace(0x6A, 4, testing::le32(offset));
    return bytes;
  };
  // The cut at 0x6D leaves three of the four offset bytes, 0x6A to 0x6C. An offset equal to the
  // file size is valid, so size + 1 is the smallest one too large.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"signature only", "ITM V1  "},
      {"header cut inside the offset field", good.substr(0, 0x6D)},
      {"wrong signature", "ITM V2  " + good.substr(8)},
      {"signature of another type", "EFF V2.0" + good.substr(8)},
      {"offset one past the end", with_offset(static_cast<std::int32_t>(good.size()) + 1)},
      {"offset far beyond the end", with_offset(0x7FFFFFFF)},
      {"negative offset", with_offset(-48)},
  };
  for (const auto& [what, bytes] : cases) {
    expect_own_failure([&] { read_item_effects(bytes); }, what);
  }
}

}  // namespace
}  // namespace tazel
