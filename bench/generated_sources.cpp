/*
 * Builds dialogue and translation texts, and a game with a mod, by joining strings with a running
 * number in the names and texts. The generators that take a size check the length between whole
 * entries, so their output overshoots rather than stops midway. Labels written for one entry are
 * the targets of another, so the numbering in the loops and in the closing states has to stay in
 * step.
 */
#include "generated_sources.h"

#include <cstdio>
#include <filesystem>

#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel::bench {

std::string generated_d(std::size_t bytes, bool compilable) {
  std::string text = "/* generated dialogue */\nBEGIN ~BENCH~\n";
  int blocks = 0;
  for (int i = 0; text.size() < bytes; ++i, ++blocks) {
    const std::string n = std::to_string(i);
    const std::string journal = compilable ? "~Journal entry " + n + "~" : "@" + n;
    text += "IF WEIGHT #" + n + " ~Global(\"talked" + n + "\",\"LOCALS\",0)~ THEN BEGIN s" + n +
            "\n  SAY ~Hello there, traveller number " + n + ". What brings you here?~ [SND" + n +
            "]\n    = ~And a second line for state " + n + ".~ ~Her version.~\n" +
            "  IF ~~ THEN REPLY ~Tell me more.~ DO ~SetGlobal(\"talked" + n +
            "\",\"LOCALS\",1)~ GOTO s" + std::to_string(i + 1) + "\n" +
            "  IF ~PartyHasItem(\"misc" + n + "\")~ THEN REPLY #" + n + " JOURNAL " + journal +
            " FLAGS 0x" + n + " EXTERN ~OTHER~ " + n + "\n  IF ~~ THEN EXIT // leave\nEND\n";
    if (i % 50 == 49) {
      text += "APPENDI ~EXTRA~ IF ~~ e" + n + " SAY ~Appended " + n + "~ IF ~~ EXIT END END\n";
      text += "CHAIN2 ~PARTY~ c" + n + " ~One~ == ~Two~ = ~Three~ END ~BENCH~ s" + n + "\n";
    }
  }
  // The last block's reply leads to a state not written yet: after three blocks, s2 goes to s3,
  // which this adds.
  if (compilable)
    text += "IF ~~ THEN BEGIN s" + std::to_string(blocks) + " SAY ~The end.~ IF ~~ THEN EXIT END\n";
  text += "CHAIN ~BENCH~ last ~A~ == ~OTHER~ ~B~ END ~BENCH~ s0\n";
  if (compilable) {
    // OTHER is opened last so that the numbered states below belong to it; the loop makes one for
    // each EXTERN ~OTHER~ written above.
    text += "BEGIN ~EXTRA~\nBEGIN ~PARTY~\nBEGIN ~OTHER~\n";
    for (int i = 0; i < blocks; ++i) {
      const std::string n = std::to_string(i);
      text += "IF ~~ THEN BEGIN " + n + " SAY ~Other " + n + "~ IF ~~ THEN EXIT END\n";
    }
  }
  return text;
}

std::string generated_d_dialogues(int count) {
  std::string text = "/* generated dialogues */\n";
  auto name = [](int i) {
    char buffer[16];
    // Five digits, so 42 gives D00042; from 100000 on the names repeat.
    std::snprintf(buffer, sizeof buffer, "D%05d", i % 100000);
    return std::string(buffer);
  };
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "BEGIN ~" + name(i) + "~\n";
    text += "IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet SAY ~Well met, stranger " + n +
            ".~\n"
            "  IF ~~ THEN REPLY ~Who are you?~ GOTO who\n"
            "  IF ~~ THEN REPLY ~Farewell.~ EXIT\nEND\n";
    text += "IF ~~ THEN BEGIN who SAY ~I keep the gate of house " + n +
            ".~\n"
            "  IF ~~ THEN REPLY ~May I pass?~ DO ~SetGlobal(\"gate" +
            n + "\",\"GLOBAL\",1)~ JOURNAL ~The gate of house " + n + "~ GOTO pass\nEND\n";
    // The last dialogue leads back to the first: with a count of 3, D00002 goes to D00000, so no
    // target is missing.
    text += "IF ~~ THEN BEGIN pass SAY ~Go on, then.~ IF ~~ THEN EXTERN ~" +
            name(i + 1 < count ? i + 1 : 0) + "~ again\nEND\n";
    text += "IF ~Global(\"gate" + n +
            "\",\"GLOBAL\",1)~ THEN BEGIN again SAY ~Back again?~\n"
            "  IF ~~ THEN EXIT\nEND\n";
  }
  return text;
}

namespace {

// Two letters and six digits fill the eight characters of a resource name; names repeat from one
// million on.
std::string item_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "IT%06d", i % 1000000);
  return name;
}

}  // namespace

void write_install_game(const std::string& folder, int resources, int actions) {
  testing::TestGame game = testing::game_with({{"Hello", ""}});
  const std::string item = testing::make_item({{1, 2}});
  constexpr std::uint16_t k_itm = 1005;
  for (int i = 0; i < resources; ++i) game.resources.push_back({item_name(i), k_itm, item, 0});
  game.write_to(folder);
  std::filesystem::create_directories(folder + "/override");
  // This also creates the folder mod, where mod.tp2 is written at the end.
  std::filesystem::create_directories(folder + "/mod/backup");
  std::string tp2 = "BACKUP ~mod/backup~ AUTHOR ~bench~\nBEGIN ~Many copies~\n";
  for (int i = 0; i < actions; ++i) {
    // Steps through the items with a stride of 7919 rather than in order: with 50000 resources,
    // action 7 takes 55433 % 50000, item 5433. The product is 64-bit because it leaves the int
    // range after about 271,000 actions. `resources` must not be 0 here.
    const int item_number = static_cast<int>((static_cast<long long>(i) * 7919) % resources);
    tp2 += "COPY_EXISTING ~" + item_name(item_number) + ".ITM~ ~override~\n  WRITE_LONG 0x60 " +
           std::to_string(i) + "\n  SAY DESC ~Description " + std::to_string(i) + "~\n";
  }
  testing::write_file(folder + "/mod/mod.tp2", tp2);
}

std::string generated_tra(std::size_t bytes) {
  std::string text = "// generated translations\n";
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += "@" + n + " = ~Translated line " + n + ", with some words to make it longer.~";
    text += i % 3 == 0 ? " [SOUND" + n + "] ~Female form " + n + "~\n" : "\n";
  }
  return text;
}

}  // namespace tazel::bench
