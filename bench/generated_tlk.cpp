/*
 * Makes repeatable pseudo-random string table entries for benchmarks. Words from a fixed list are
 * joined into sentence-like texts of a chosen byte length, and entries are drawn one after another
 * from a single generator. Each draw shifts those after it, so adding, removing or reordering
 * draws changes all later data.
 */
#include "generated_tlk.h"

#include <cstdio>

namespace tazel::bench {
namespace {

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "the",     "a",        "of",        "and",         "to",       "you",      "I",
      "it",      "is",       "that",      "we",          "my",       "your",     "have",
      "sword",   "shadow",   "gold",      "temple",      "ranger",   "paladin",  "mage",
      "dragon",  "tavern",   "bridge",    "river",       "merchant", "guard",    "scroll",
      "ancient", "cursed",   "hidden",    "northern",    "brave",    "foolish",  "strange",
      "quickly", "perhaps",  "never",     "always",      "tonight",  "beyond",   "beneath",
      "travel",  "return",   "deliver",   "protect",     "forgive",  "remember", "whisper",
      "Orvel",   "Tasmir",   "Kelderan",  "Brightwater", "Ostmark",  "Velen",    "Maribel",
      "thieves", "ogre",     "kobold",    "wyvern",      "lich",     "beholder", "hamlet",
      "coin",    "promise",  "debt",      "letter",      "key",      "ring",     "amulet",
      "—",       "Farewell", "Greetings", "Hail",        "Indeed",   "Enough",   "Wait",
  };
  return words;
}

}  // namespace

// The target length is drawn first and words are added until it is reached, so min_bytes must be
// at least 1 for the final back() to have a character.
std::string random_text(std::mt19937_64& rng, std::size_t min_bytes, std::size_t max_bytes) {
  const auto& words = vocabulary();
  std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
  std::uniform_int_distribution<std::size_t> length(min_bytes, max_bytes);
  std::uniform_int_distribution<int> punct(0, 9);
  const std::size_t target = length(rng);
  std::string text;
  // The last round starts at most one byte short and adds up to 11 bytes of word and 2 of
  // separator, which the spare 16 cover.
  text.reserve(target + 16);
  bool start = true;
  while (text.size() < target) {
    std::string word = words[pick(rng)];
    if (start && !word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] -= 'a' - 'A';
    text += word;
    start = false;
    int p = punct(rng);
    if (p == 0) {
      text += ". ";
      start = true;
    } else if (p == 1) {
      text += ", ";
    } else if (p == 2 && text.size() + 2 < target) {
      // The size test keeps a line break from ending the text, as at least one more word must
      // follow.
      text += "\n";  // dialogue texts do hold line breaks
    } else {
      text += " ";
    }
  }
  // Every word is followed by a separator, so this replaces its last character and not a letter.
  text.back() = '.';
  return text;
}

std::vector<testing::TestString> generated_strings(int count, std::size_t min_bytes,
                                                   std::size_t max_bytes) {
  // Seeding by count gives a table of one size the same entries each time, while different sizes
  // get unrelated ones.
  std::mt19937_64 rng(0x7A2E1000u + static_cast<unsigned>(count));
  std::uniform_int_distribution<int> one_in(0, 99);
  std::vector<testing::TestString> strings;
  strings.reserve(count);
  for (int i = 0; i < count; ++i) {
    testing::TestString s;
    int roll = one_in(rng);
    // Rolls 0 and 1 repeat a text; the first entry has none to repeat.
    if (i > 0 && roll < 2) {
      std::uniform_int_distribution<int> earlier(0, i - 1);
      s.text = strings[earlier(rng)].text;
    } else {
      s.text = random_text(rng, min_bytes, max_bytes);
    }
    // One roll decides both: 0 repeats a text with a sound, 1 repeats it without.
    if (roll % 5 == 0) {
      char sound[16];
      // The modulo holds the name to eight characters, as in SND00042.
      std::snprintf(sound, sizeof sound, "SND%05d", i % 100000);
      s.sound = sound;
    }
    s.flags = s.sound.empty() ? 1 : 3;
    strings.push_back(std::move(s));
  }
  return strings;
}

}  // namespace tazel::bench
