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

std::string corrupt(std::string bytes, std::size_t at, const std::string& field) {
  bytes.replace(at, field.size(), field);
  return bytes;
}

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

// Whatever the entries are made of (read in place, appended, replaced, with sounds too long
// for the file), a save writes them as a fresh table of those entries would be written.
TEST(Tlk, SavesWhatItHolds) {
  Tlk table = load_tlk("t.tlk", make_tlk({{"one", "S1", 1}, {"", ""}, {"three", ""}}));
  table.push_back(TlkEntry{7, "SND", 2, 3, "four"});
  table.push_back(TlkEntry{7, "LONGSOUND9", 0, 0, "five"});
  table.push_back(TlkEntry{7, "", 0, 0, ""});
  EXPECT_EQ("LONGSOUND9", table[4].sound);
  EXPECT_EQ("five", table[4].text);
  EXPECT_EQ("SND", table.sound(3));
  std::vector<TestString> expected = {{"one", "S1", 1},        {"", ""},
                                      {"three", ""},           {"four", "SND", 7, 2, 3},
                                      {"five", "LONGSOUN", 7}, {"", "", 7}};
  EXPECT_EQ(make_tlk(expected), tlk_bytes(table));
  table.set(0, TlkEntry{4, "", 0, 0, "a longer one"});
  table.set(4, TlkEntry{7, "", 0, 0, ""});
  expected[0] = {"a longer one", "", 4};
  expected[4] = {"", "", 7};
  EXPECT_EQ(make_tlk(expected), tlk_bytes(table));
  EXPECT_EQ("~a longer one~", describe_strref(table, 0));
}

// Texts out of entry order and bytes after a sound's NUL are written as a save writes them.
TEST(Tlk, SavesAFileLaidOutOtherwiseAsItWouldBeSaved) {
  std::string bytes = make_tlk({{"one", "AB"}, {"two", ""}});
  bytes = corrupt(bytes, 18 + 2 + 3, "XY");       // sound "AB\0XY\0\0\0"
  bytes = corrupt(bytes, 18 + 18, le32(3));       // entry 0 reads "two"
  bytes = corrupt(bytes, 18 + 26 + 18, le32(0));  // entry 1 reads "one"
  Tlk table = load_tlk("t.tlk", bytes);
  EXPECT_EQ("AB", table[0].sound);
  EXPECT_EQ(make_tlk({{"two", "AB"}, {"one", ""}}), tlk_bytes(table));
}

TEST(Tlk, DescribeStrref) {
  Tlk table = load_tlk("t.tlk", make_tlk({{"Hello", "GREET01"}, {"Bye", ""}}));
  EXPECT_EQ("~Hello~ [GREET01]", describe_strref(table, 0));
  EXPECT_EQ("~Bye~", describe_strref(table, 1));
  EXPECT_EQ("<Invalid Strref 2>", describe_strref(table, 2));
  EXPECT_EQ("<Invalid Strref -1>", describe_strref(table, -1));
  EXPECT_EQ("", describe_female(nullptr, 0));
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

// `table` with the text of entry `i` changed.
void set_text(Tlk& table, std::size_t i, const std::string& text) {
  TlkEntry entry = table[i];
  entry.text = text;
  table.set(i, entry);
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
  set_text(main, 500, "changed");
  EXPECT_EQ(10, find_string({"Hi", "S1", "Hi", "S1"}, main, nullptr, index));
  // With a female table, its text and sound must match too.
  Tlk female = main;
  set_text(female, 10, "Elle");
  EXPECT_EQ(std::nullopt, find_string({"Hi", "S1", "Hi", "S1"}, main, &female, index));
  EXPECT_EQ(10, find_string({"Hi", "S1", "Elle", "S1"}, main, &female, index));
}

// An index is built when first used past the lookups that scan the table, then learns what
// is appended without a rebuild.
TEST(Tlk, IndexIsBuiltWhenFirstUsedAndExtendedByAppendedEntries) {
  Tlk table = load_tlk("t.tlk", make_tlk({{"a", ""}, {"b", ""}}));
  TlkTextIndex index;
  while (index.scans_next_lookup()) {
  }
  set_text(table, 0, "b");
  index.update(0, "b");
  EXPECT_EQ(1, find_string({"b", ""}, table, nullptr, index));
  EXPECT_EQ(std::vector<std::int32_t>({0, 1}), strrefs_with_text("b", table, index));
  for (int i = 0; i < 3000; ++i) table.push_back(TlkEntry{7, "", 0, 0, std::to_string(i % 1000)});
  EXPECT_EQ(2999 + 2, find_string({"999", ""}, table, nullptr, index));
  EXPECT_EQ(std::nullopt, find_string({"a", ""}, table, nullptr, index));
  table.push_back(TlkEntry{7, "", 0, 0, "a"});
  EXPECT_EQ(3002, find_string({"a", ""}, table, nullptr, index));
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
    set_text(table, strref, texts[random() % texts.size()]);
    index.update(strref, table.text(strref));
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

// The first lookups of a table scan it, the later ones go through the index: both find
// what a plain walk of the table finds, on entries with equal texts, other sounds, texts
// replaced, texts outside the file (which read empty) and a female table.
TEST(Tlk, ScannedAndIndexedLookupsFindTheSame) {
  const std::vector<std::string> texts = {"a", "bb", "", "a "};
  std::vector<TestString> entries;
  for (int i = 0; i < 200; ++i) entries.push_back({texts[i % 4], i % 5 == 0 ? "S" : ""});
  std::string bytes = make_tlk(entries);
  // Entry 7's text offset points past the end of the file.
  bytes = corrupt(bytes, 18 + 7 * 26 + 18, le32(100000));
  ::testing::internal::CaptureStdout();
  Tlk main = load_tlk("t.tlk", bytes);
  ::testing::internal::GetCapturedStdout();
  Tlk female = main;
  set_text(main, 3, "bb");
  set_text(female, 9, "her");
  auto walk = [&](const LocalString& local) {
    std::optional<std::int32_t> found;
    for (std::size_t i = 0; i < main.size(); ++i) {
      if (main.text(i) == local.male_text() && main.sound(i) == local.male_sound() &&
          female.text(i) == local.female_text() && female.sound(i) == local.female_sound())
        found = static_cast<std::int32_t>(i);
    }
    return found;
  };
  TlkTextIndex scanning;
  TlkTextIndex built(main);
  built.update(3, "bb");
  for (int round = 0; round < 3; ++round) {
    for (const char* text : {"a", "bb", "", "a ", "her", "none"}) {
      for (const char* sound : {"", "S"}) {
        const LocalString local{text, sound};
        EXPECT_EQ(walk(local), find_string(local, main, &female, scanning)) << text << sound;
        EXPECT_EQ(walk(local), find_string(local, main, &female, built)) << text << sound;
      }
      EXPECT_EQ(strrefs_with_text(text, main, built), strrefs_with_text(text, main, scanning));
    }
  }
  EXPECT_FALSE(scanning.scans_next_lookup());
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
  const LocalString bytes{std::string_view("a\0b", 3), "", "", "F"};
  EXPECT_EQ(std::string_view("a\0b", 3), bytes.male_text());
  EXPECT_EQ("", bytes.male_sound());
  EXPECT_EQ("", bytes.female_text());
  EXPECT_EQ("F", bytes.female_sound());
}

// Texts made in a pool read as texts made alone, across several blocks and after the pool
// is gone.
TEST(LocalStringPool, TextsOutliveThePoolAndEqualTextsMadeAlone) {
  std::vector<LocalString> made;
  std::vector<LocalString> alone;
  {
    LocalStringPool pool;
    for (int i = 0; i < 3000; ++i) {
      const std::string text = std::string(40 + i % 7, 'a' + i % 26) + std::to_string(i);
      if (i % 3 == 0) {
        made.push_back(pool.make(text, "SND", "her " + text, ""));
        alone.emplace_back(text, "SND", "her " + text, "");
      } else {
        made.push_back(pool.make(text, i % 2 == 0 ? "S" : ""));
        alone.emplace_back(text, i % 2 == 0 ? "S" : "");
      }
    }
    made.push_back(pool.make("", ""));
    alone.emplace_back("", "");
    made.push_back(pool.make(std::string(100000, 'x'), ""));
    alone.emplace_back(std::string(100000, 'x'), "");
  }
  ASSERT_EQ(alone.size(), made.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(alone[i], made[i]) << i;
    EXPECT_EQ(alone[i].female_text(), made[i].female_text()) << i;
    EXPECT_EQ(LocalStringHash{}(alone[i]), LocalStringHash{}(made[i])) << i;
  }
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
