#include "game/tlk.h"

#include <gtest/gtest.h>

#include <random>

#include "base/error.h"
#include "base/messages.h"
#include "support/game_builder.h"

namespace tazel {
namespace {

using testing::le32;
using testing::make_tlk;
using testing::TestString;

TEST(Tlk, SavedTableLoadsBackWithLanguageZero) {
  std::string original = make_tlk({{"Hello", "GREET01", 1, -3, 4}, {"", ""}, {std::string("a\0\xFF", 3), ""}}, 9);
  Tlk table = load_tlk("t.tlk", original);
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ("GREET01", table[0].sound);
  EXPECT_EQ(-3, table[0].volume);
  EXPECT_EQ(std::string("a\0\xFF", 3), table[2].text);
  std::string saved = tlk_bytes(table);
  EXPECT_EQ(make_tlk({{"Hello", "GREET01", 1, -3, 4}, {"", ""}, {std::string("a\0\xFF", 3), ""}}, 0),
            saved);
}

TEST(Tlk, DescribeStrref) {
  Tlk table = load_tlk("t.tlk", make_tlk({{"Hello", "GREET01"}, {"Bye", ""}}));
  EXPECT_EQ("~Hello~ [GREET01]", describe_strref(table, 0));
  EXPECT_EQ("~Bye~", describe_strref(table, 1));
  EXPECT_EQ("<Invalid Strref 2>", describe_strref(table, 2));
  EXPECT_EQ("<Invalid Strref -1>", describe_strref(table, -1));
  EXPECT_EQ("", describe_female(nullptr, 0));
}

std::string corrupt(std::string bytes, std::size_t at, const std::string& field) {
  bytes.replace(at, field.size(), field);
  return bytes;
}

struct BadTlk {
  const char* what;
  std::string bytes;
  bool unmarshal_message;
};

TEST(Tlk, BadFilesFailWithoutReadingOutOfBounds) {
  std::string good = make_tlk({{"one", ""}, {"two", ""}});
  const BadTlk cases[] = {
      {"short signature", "TLK V1", false},
      {"wrong signature", "TLK V2  " + good.substr(8), false},
      {"header cut short", good.substr(0, 12), true},
      {"negative count", corrupt(good, 10, le32(0xFFFFFFFF)), true},
      {"count past the end", corrupt(good, 10, le32(3)), true},
      {"huge count", corrupt(good, 10, le32(0x7FFFFFFF)), true},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(load_tlk("bad.tlk", c.bytes), Failure) << c.what;
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.unmarshal_message ? "ERROR unmarshaling TLK file [bad.tlk]" : "", printed)
        << c.what;
  }
  try {
    load_tlk("bad.tlk", "TLK");
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("not a valid TLK file (wrong sig)", e.message());
  }
}

TEST(Tlk, TextOutsideTheFileLoadsEmptyWithOneLine) {
  std::string bytes = make_tlk({{"one", ""}, {"two", ""}});
  // Entry 1's text offset (at 18 + 26 + 18) points far past the end.
  bytes = corrupt(bytes, 18 + 26 + 18, le32(1000));
  ::testing::internal::CaptureStdout();
  Tlk table = load_tlk("t.tlk", bytes);
  std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(2u, table.size());
  EXPECT_EQ("one", table[0].text);
  EXPECT_EQ("", table[1].text);
  EXPECT_EQ("[t.tlk] error with string entry 1: 70 + 1000 3 76\n[t.tlk] 2 string entries\n",
            printed);
}

TEST(Tlk, FindStringPrefersTheHighestStillEqualEntry) {
  std::vector<TestString> entries(600, TestString{"x", ""});
  entries[10] = {"Hi", "S1"};
  entries[500] = {"Hi", "S1"};
  entries[550] = {"Hi", ""};
  Tlk main = load_tlk("t.tlk", make_tlk(entries));
  TlkTextIndex index(main);
  EXPECT_EQ(500, find_string({"Hi", "S1", "Hi", "S1"}, main, nullptr, index));
  EXPECT_EQ(550, find_string({"Hi", "", "Hi", ""}, main, nullptr, index));
  EXPECT_EQ(std::nullopt, find_string({"hi", "S1", "hi", "S1"}, main, nullptr, index));
  // An entry replaced since the index was built is not reused.
  main[500].text = "changed";
  EXPECT_EQ(10, find_string({"Hi", "S1", "Hi", "S1"}, main, nullptr, index));
  // With a female table, its text and sound must match too.
  Tlk female = main;
  female[10].text = "Elle";
  EXPECT_EQ(std::nullopt, find_string({"Hi", "S1", "Hi", "S1"}, main, &female, index));
  EXPECT_EQ(10, find_string({"Hi", "S1", "Elle", "S1"}, main, &female, index));
}

// The index against a scan of the table, while random entries change their texts (some
// back and forth, some to a text no entry had): every lookup sees the table as it is.
TEST(Tlk, IndexFollowsChangedEntries) {
  const std::vector<std::string> texts = {"a", "b", "", "new"};
  std::vector<TestString> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({texts[i % 3], ""});
  Tlk table = load_tlk("t.tlk", make_tlk(entries));
  TlkTextIndex index(table);
  std::mt19937 random(12);
  for (int round = 0; round < 2000; ++round) {
    auto strref = static_cast<std::int32_t>(random() % table.size());
    table[strref].text = texts[random() % texts.size()];
    index.update(strref, table[strref].text);
    if (round % 50 != 0) continue;
    for (const std::string& text : texts) {
      std::vector<std::int32_t> expected;
      for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].text == text) expected.push_back(static_cast<std::int32_t>(i));
      ASSERT_EQ(expected, strrefs_with_text(text, table, index)) << text << " " << round;
      std::optional<std::int32_t> highest;
      if (!expected.empty()) highest = expected.back();
      EXPECT_EQ(highest, find_string({text, "", "", ""}, table, nullptr, index));
    }
  }
  index.rebuild(table);
  EXPECT_EQ(std::vector<std::int32_t>{}, strrefs_with_text("gone", table, index));
}

// A text written once and the same text written twice are one value, however they were
// built; any field that differs makes another.
TEST(Tlk, LocalStringsCompareByTheirFourFields) {
  const LocalString once{"hi", "S"};
  EXPECT_EQ("hi", once.female_text());
  EXPECT_EQ("S", once.female_sound());
  EXPECT_EQ(once, (LocalString{"hi", "S", "hi", "S"}));
  EXPECT_EQ(LocalStringHash{}(once), LocalStringHash{}(LocalString{"hi", "S", "hi", "S"}));
  EXPECT_EQ(LocalString{}, (LocalString{"", "", "", ""}));
  EXPECT_EQ("", LocalString{}.female_text());
  for (const LocalString& other :
       {LocalString{"hi", ""}, LocalString{"hi", "S", "hi", ""}, LocalString{"hi", "S", "ho", "S"},
        LocalString{"", "", "x", ""}, LocalString{}})
    EXPECT_FALSE(once == other);
  EXPECT_FALSE(LocalString{} == (LocalString{"", "", "x", ""}));
}

TEST(Tlk, EntriesOfLocal) {
  EntryPair pair = entries_of_local({"he", "M", "she", "F"});
  EXPECT_EQ(7, pair.main.flags);
  EXPECT_EQ("he", pair.main.text);
  EXPECT_EQ("M", pair.main.sound);
  EXPECT_EQ("she", pair.female.text);
  EXPECT_EQ("F", pair.female.sound);
  EXPECT_EQ(0, pair.female.volume);
}

}  // namespace
}  // namespace tazel
