// The tables of a small file of two tables: insertions and removals move the table behind,
// an empty table without a sound place goes to the end, a full short count refuses more.
#include "game/resource_blocks.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

using testing::le16;
using testing::le32;

// A 16-byte header: table A's offset (4) and 16-bit count (2), padding, table B's offset
// (4) and count (4); entries of A are 2 bytes, of B 3 bytes.
std::vector<BlockTable> tables() {
  return {{"A", 0, 4, CountWidth::Short, 2}, {"B", 8, 12, CountWidth::Long, 3}};
}
std::string file(std::uint32_t a_at, std::uint16_t a_count, std::uint32_t b_at,
                 std::uint32_t b_count, const std::string& body) {
  return le32(a_at) + le16(a_count) + le16(0) + le32(b_at) + le32(b_count) + body;
}

TEST(ResourceBlocks, InsertionsAndRemovalsMoveTheTablesBehind) {
  std::string bytes = file(16, 1, 18, 2, "aaBBBCCC");
  BlockFile blocks(bytes, 16, tables(), "f");
  blocks.insert(0, 1, "xx");
  EXPECT_EQ(file(16, 2, 20, 2, "aaxxBBBCCC"), bytes);
  blocks.insert(1, 1, "yyy");
  EXPECT_EQ(file(16, 2, 20, 3, "aaxxBBByyyCCC"), bytes);
  blocks.erase(0, 0, 2);
  EXPECT_EQ(file(16, 0, 16, 3, "BBByyyCCC"), bytes);
  blocks.erase(1, 1, 1);
  EXPECT_EQ(file(16, 0, 16, 2, "BBBCCC"), bytes);
  // A is empty at B's start: it grows there and B moves on.
  blocks.insert(0, 0, "zz");
  EXPECT_EQ(file(16, 1, 18, 2, "zzBBBCCC"), bytes);
  blocks.move_to_end(0);
  EXPECT_EQ(file(24, 1, 18, 2, "zzBBBCCCzz"), bytes);
}

TEST(ResourceBlocks, AnEmptyTableOutOfPlaceGrowsAtTheEnd) {
  for (std::uint32_t a_at : {0u, 17u, 99u}) {
    std::string bytes = file(a_at, 0, 16, 2, "BBBCCC");
    BlockFile blocks(bytes, 16, tables(), "f");
    blocks.insert(0, 0, "xx");
    EXPECT_EQ(file(22, 1, 16, 2, "BBBCCCxx"), bytes) << a_at;
  }
}

TEST(ResourceBlocks, BadTablesAndFullCountsFail) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "f is too short: 3 bytes, and its header needs 16"},
      {file(16, 1, 17, 1, "aaBB"),
       "f: its A and B tables overlap"},
      {file(8, 1, 16, 0, "aa"),
       "f: its A table (1 entries of 2 bytes at offset 0x8) does not fit between its header and "
       "its end (18 bytes)"},
  };
  for (const auto& [input, message] : cases) {
    std::string bytes = input;
    try {
      BlockFile blocks(bytes, 16, tables(), "f");
      ADD_FAILURE() << message;
    } catch (const Failure& failure) {
      EXPECT_EQ(message, failure.message());
    }
  }
  std::string bytes = file(16, 0xFFFF, 16, 0, std::string(2 * 0xFFFF, 'a'));
  BlockFile blocks(bytes, 16, tables(), "f");
  EXPECT_THROW(blocks.insert(0, 0, "xx"), Failure);
  EXPECT_EQ(16u + 2 * 0xFFFF, bytes.size());
}

}  // namespace
}  // namespace tazel
