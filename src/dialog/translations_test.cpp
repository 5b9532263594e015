/*
 * Checks how texts become strrefs, using small games built in memory by game_of and literals built
 * by text. New strings are numbered from the size of the main table, so the expected strrefs
 * follow from the number of texts given to game_of. Error messages go to standard output, which
 * the tests capture around the failing call and compare in full.
 */
#include "dialog/translations.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/messages.h"
#include "lang/parse.h"

namespace tazel {
namespace {

// Male and female halves are filled alike; a test that needs them to differ builds its LocalString
// by hand.
LocalString text(const std::string& male, const std::string& sound = "") {
  return LocalString{male, sound, male, sound};
}

// A game whose main table holds `texts` (no sounds), with the new strings starting after it.
Game game_of(const std::vector<std::string>& texts) {
  Game game;
  for (const auto& t : texts) game.dialog.push_back(TlkEntry{0, "", 0, 0, TlkText(t)});
  // Rebuilt after the last entry is added, since the lookup of existing strings is given this
  // index along with the table.
  game.dialog_index.rebuild(game.dialog);
  return game;
}

TEST(FindOrQueue, ReusesTheHighestEqualEntryAndQueuesEachNewTextOnce) {
  Game game = game_of({"Hello", "Bye", "Hello"});
  Translations translations;
  // "Hello" stands at 0 and 2, and the higher one is expected. The table has 3 entries, so new
  // strings start at 3. The same text with a sound is a different string and gets 4, while the
  // plain "New" asked for again gives 3.
  EXPECT_EQ(2, find_or_queue(game, text("Hello")));
  EXPECT_EQ(3, find_or_queue(game, text("New")));
  EXPECT_EQ(4, find_or_queue(game, text("New", "SND")));
  EXPECT_EQ(3, find_or_queue(game, text("New")));
  EXPECT_EQ(5, find_or_queue(game, text("hello")));  // case matters
  const auto queued = game.new_strings.queue;
  ASSERT_EQ(3u, queued.size());
  EXPECT_EQ(text("New"), queued[0]);
  EXPECT_EQ(text("New", "SND"), queued[1]);
  EXPECT_EQ(text("hello"), queued[2]);
}

// The table is empty, so queued strings start at 0. "He" with the female text "She" and "He" for
// both must not share a strref.
TEST(FindOrQueue, FemaleTextTakesPartInTheQueueKey) {
  Game game = game_of({});
  Translations translations;
  LocalString both{"He", "", "She", ""};
  EXPECT_EQ(0, find_or_queue(game, both));
  EXPECT_EQ(1, find_or_queue(game, text("He")));
  EXPECT_EQ(0, find_or_queue(game, both));
}

TEST(ResolveText, FollowsTheLatestBindingThroughReferences) {
  Game game = game_of({"Zero", "One"});
  Translations translations;
  // The second binding of @1 hides the index 0, so @1 leads to @2, whose literal "One" equals
  // entry 1. "Two" is in no entry and is queued as 2.
  translations.add({{1, TlkIndex{0}}, {1, TransString{2}}, {2, text("One")}, {3, text("Two")}});
  // An index is passed through with no range check: 7 lies outside this table of two entries.
  EXPECT_EQ(TlkIndex{7}, resolve_text(game, translations, TlkIndex{7}));
  EXPECT_EQ(TlkIndex{1}, resolve_text(game, translations, TransString{1}));
  EXPECT_EQ(TlkIndex{2}, resolve_text(game, translations, TransString{3}));
  EXPECT_EQ("Two", display_text(game, translations, TransString{3}));
  EXPECT_EQ("~Zero~", display_text(game, translations, TlkIndex{0}));
}

// Numbers far apart, negative ones (a number too large for 32 bits wraps around) and ones
// bound again after the table has grown past them.
TEST(ResolveText, AnyNumberSeesItsLatestBinding) {
  Game game = game_of({});
  Translations translations;
  // With so few bindings the dense bound is 1024: 7 and 0 are indexed by position, while
  // 100000000, -5 and 2000 go to the map.
  const int numbers[] = {7, 100000000, -5, 2000, 0};
  for (int number : numbers) translations.add({{number, TlkIndex{number}}});
  std::vector<std::pair<int, TlkString>> many;
  // The bound overtakes these numbers on the way: 10000 to 13325 still go to the map, and from
  // 13326 on, with 3332 bindings and a bound of 13328, they are indexed by position.
  for (int i = 0; i < 5000; ++i) many.emplace_back(10000 + i, TlkIndex{i});
  translations.add(std::move(many));
  // By now the bound is above 20000, so 2000 and 12000 move to the dense index while their old
  // entries stay in the map. 100000000 is overwritten in the map.
  translations.add({{100000000, TlkIndex{1}}, {2000, TlkIndex{2}}, {12000, TlkIndex{3}}});
  const std::pair<int, int> latest[] = {{7, 7}, {100000000, 1}, {-5, -5},     {2000, 2},
                                        {0, 0}, {12000, 3},     {14999, 4999}};
  for (auto [number, strref] : latest)
    EXPECT_EQ(TlkIndex{strref}, resolve_text(game, translations, TransString{number})) << number;
}

TEST(ResolveText, AnUnboundNumberIsReportedAndNotFound) {
  Game game = game_of({});
  Translations translations;
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(resolve_text(game, translations, TransString{7}), NotFound);
  EXPECT_EQ("ERROR: No translation provided for @7\n",
            ::testing::internal::GetCapturedStdout());
}

TEST(ResolveText, ACycleOfReferencesFailsInsteadOfLooping) {
  Game game = game_of({});
  Translations translations;
  // @1, @2 and @3 form a ring and @4 refers to itself. Both starting numbers lie on their cycle,
  // so each is also the one reported.
  translations.add({{1, TransString{2}}, {2, TransString{3}}, {3, TransString{1}},
                    {4, TransString{4}}});
  ::testing::internal::CaptureStdout();
  for (int number : {1, 4}) {
    try {
      resolve_text(game, translations, TransString{number});
      ADD_FAILURE() << number;
    } catch (const Error& e) {
      EXPECT_EQ(fmt::sprintf("Failure(\"cyclic translation @%d\")", number), e.describe());
    }
  }
  EXPECT_EQ(
      "ERROR: translation @1 refers back to itself\n"
      "ERROR: translation @4 refers back to itself\n",
      ::testing::internal::GetCapturedStdout());
}

TEST(TestTranslations, ReportsEachBindingOfALongChainOfReferences) {
  Game game = game_of({"end"});
  Translations translations;
  // Following each chain from its start would take about 1.25 billion steps in all (50000 + 49999
  // + ... + 1). The shared walk follows the chain once and then needs one lookup for each binding.
  const int length = 50000;
  std::vector<std::pair<int, TlkString>> chain;
  for (int i = 0; i < length; ++i) chain.emplace_back(i, TransString{i + 1});
  chain.emplace_back(length, TlkIndex{0});
  translations.add(chain);
  ::testing::internal::CaptureStdout();
  test_translations(OutputChannel::standard_output(), game, translations);
  std::string expected;
  // Runs up to and including length, as the last binding is the index that ends the chain.
  for (int i = 0; i <= length; ++i) expected += fmt::sprintf("@%d is #0\n", i);
  EXPECT_EQ(expected, ::testing::internal::GetCapturedStdout());
}

TEST(TestTranslations, ACycleIsReportedAsWhenResolvingOneText) {
  Game game = game_of({"a"});
  Translations translations;
  // @1 is written before the cycle is reached. The walk for @2 starts from its bound text, @3,
  // goes on to @2 and meets @3 again, so the message names @3 rather than @2.
  translations.add({{1, TlkIndex{0}}, {2, TransString{3}}, {3, TransString{2}}});
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(test_translations(OutputChannel::standard_output(), game, translations), Failure);
  EXPECT_EQ("@1 is #0\nERROR: translation @3 refers back to itself\n",
            ::testing::internal::GetCapturedStdout());
}

// A scope's table hides the outer one while it lives and is gone after it, also when it ends
// with an error; the bottom table stays.
TEST(Translations, AScopedTableHidesTheOuterOneUntilTheScopeEnds) {
  Game game = game_of({"a", "b"});
  Translations translations;
  translations.add({{1, TlkIndex{0}}});
  try {
    TranslationScope scope(translations);
    translations.add({{2, TlkIndex{1}}});
    EXPECT_EQ(2u, translations.depth());
    ::testing::internal::CaptureStdout();
    // The scope's table does not fall back to the one below, so @1 is unbound here though the
    // outer table binds it.
    EXPECT_THROW(resolve_text(game, translations, TransString{1}), NotFound);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(TlkIndex{1}, resolve_text(game, translations, TransString{2}));
    // Unwinding destroys the scope before the handler runs, so the depth is back to 1 after it.
    throw Failure("compile failed");
  } catch (const Failure&) {
  }
  EXPECT_EQ(1u, translations.depth());
  EXPECT_EQ(TlkIndex{0}, resolve_text(game, translations, TransString{1}));
  EXPECT_EQ(nullptr, translations.find(2));
}

TEST(ImmediateTranslation, TheParserResolvesReferencesOnlyWithTheTranslatingHooks) {
  Game game = game_of({"a"});
  Translations translations;
  translations.add({{1, TlkIndex{0}}});
  // Without the hooks the parser keeps the reference as it is and needs no table.
  EXPECT_EQ(TlkString{TransString{1}}, parse_tra("x.tra", "@2 = @1").at(0).text);
  const TextHooks translating = translating_hooks(game, translations);
  EXPECT_EQ(TlkString{TlkIndex{0}}, parse_tra("x.tra", "@2 = @1", translating).at(0).text);
  ::testing::internal::CaptureStdout();
  // With the hooks an unbound number fails during the parse itself; without them the same text
  // parses and keeps @9.
  EXPECT_THROW(parse_tra("x.tra", "@2 = @9", translating), NotFound);
  EXPECT_EQ("ERROR: No translation provided for @9\n", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(TlkString{TransString{9}}, parse_tra("x.tra", "@2 = @9").at(0).text);
}

}  // namespace
}  // namespace tazel
