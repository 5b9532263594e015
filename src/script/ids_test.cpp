/*
 * Checks how IdsFile parses and indexes its text, and how often IdsLibrary calls its reader. The
 * parsing tests pass literal text to the constructor; the library test uses an in-memory library
 * whose reader counts its calls by name, so that caching shows up as numbers.
 */
#include "script/ids.h"

#include <gtest/gtest.h>

#include "script/ids_library.h"
#include "script/script_test_fixtures.h"

namespace tazel {
namespace {

TEST(Ids, LinesAreReadAsTheGamesReadThem) {
  IdsFile ids("STATE",
              "IDS V1.0\r\n"
              "  4\n"
              "# a comment\n"
              "\n"
              "0x80101FEF CD_STATE_NOTVALID\r\n"
              "  1   Myself  \n"
              "1 SAME_VALUE\n"
              "2 myself\n"
              "two TWO\n"
              "0x4045 CheckStatGT(O:Object*,I:Hit Points*)\n");
  // The header, the lone "4", the comment, the empty line and "two TWO" are left out, which leaves
  // five of ten. ASSERT stops the test before the indexing below could run past the end.
  ASSERT_EQ(5u, ids.lines().size());
  // 0x80101FEF is 2148540399, which less 2^32 gives -2146426897.
  EXPECT_EQ(-2146426897, ids.lines()[0].value);
  EXPECT_EQ("Myself", ids.lines()[1].text);
  EXPECT_EQ("CheckStatGT(O:Object*,I:Hit Points*)", ids.lines()[4].text);
  EXPECT_EQ(std::vector<int>{9}, ids.skipped());
  // Symbols without regard to case, the first line winning; values to every line, in order.
  EXPECT_EQ(1, ids.value_of("MYSELF"));
  EXPECT_EQ(std::nullopt, ids.value_of("Nobody"));
  // Copied into a vector because std::span has no operator==.
  const std::vector<std::uint32_t> ones(ids.lines_with(1).begin(), ids.lines_with(1).end());
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2}), ones);
  // 2^32 + 1 would become 1 if cut to 32 bits and wrongly match two lines.
  EXPECT_TRUE(ids.lines_with(4294967297LL).empty());
}

TEST(Ids, AFirstLineNotAHeaderIsALine) {
  IdsFile ids("EA", "2 PC\n255 ENEMY");
  EXPECT_EQ(2u, ids.lines().size());
  EXPECT_EQ(255, ids.value_of("enemy"));
}

TEST(IdsLibrary, EachFileIsReadOnceUntilForgotten) {
  // Declared before the library, whose reader writes to it through a pointer.
  std::map<std::string, int> reads;
  auto library =
      fixtures::library_of({{"EA", "2 PC\n"}, {"TRIGGER", "0x401C See(O:Object*)\n"}}, &reads);
  EXPECT_EQ(library->file("ea"), library->file("EA"));
  EXPECT_EQ(nullptr, library->file("GENERAL"));
  EXPECT_EQ(nullptr, library->file("GENERAL"));
  ASSERT_NE(nullptr, library->signatures(ScriptRecordKind::Trigger));
  EXPECT_EQ(nullptr, library->signatures(ScriptRecordKind::Action));
  EXPECT_EQ((std::map<std::string, int>{{"ACTION", 1}, {"EA", 1}, {"GENERAL", 1}, {"TRIGGER", 1}}),
            reads);
  library->forget("trigger");
  library->forget("EA");
  library->file("EA");
  EXPECT_EQ(16412, library->signatures(ScriptRecordKind::Trigger)->choose("SEE", 1)->value);
  EXPECT_EQ(2, reads["TRIGGER"]);
  EXPECT_EQ(2, reads["EA"]);
  // Clearing forgets every file, the missing ones and the signatures too.
  library->clear();
  library->file("EA");
  library->file("GENERAL");
  ASSERT_NE(nullptr, library->signatures(ScriptRecordKind::Trigger));
  // ACTION stays at 1 because nothing asks for it after the clearing.
  EXPECT_EQ((std::map<std::string, int>{{"ACTION", 1}, {"EA", 3}, {"GENERAL", 2}, {"TRIGGER", 3}}),
            reads);
}

}  // namespace
}  // namespace tazel
