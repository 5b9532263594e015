/*
 * Assembles a .D file from numbered units, each a set of dialogues and the statements that act on
 * them. add_unit() fills the text templates in a fixed order with the unit's number and records
 * the names of the dialogues it created. The two public functions differ in when they stop adding
 * units. A unit's text depends on nothing but its number, so a shorter file is the beginning of a
 * longer one.
 */
#include "mixed_d.h"

#include <stdexcept>

namespace tazel::bench {
namespace {

// The dialogues and states of one unit, "$K" standing for the unit's number: a greeter
// G!K, the joined form GJ!K and the banter dialogue GB!K.
constexpr std::string_view k_dialogues = R"(// Unit $K: a greeter who can join, with banters.
BEGIN ~G!$K~
IF ~NumTimesTalkedTo(0)~ THEN BEGIN intro.$K
  SAY ~Greetings, traveller. I am number $K.~ [G$K]
  + ~Global("G$KMet","GLOBAL",0)~ + ~Who are you?~ DO ~SetGlobal("G$KMet","GLOBAL",1)~ + who.$K
  + ~PartyHasItem("MISC$K")~ + ~I found this.~ SOLVED_JOURNAL ~Quest $K: the item was found.~
    GOTO thanks.$K
  ++ ~Farewell.~ EXIT
END

IF ~~ THEN BEGIN who.$K
  SAY ~A wanderer, like you, number $K.~
  = ~~~~~They call me "the ~$K~".~~~~~
  ++ ~Join me.~ UNSOLVED_JOURNAL ~Quest $K: find the item.~ EXTERN ~GJ!$K~ join.$K
  ++ ~Goodbye.~ EXIT
END

IF ~~ THEN BEGIN thanks.$K
  SAY ~Thank you, friend $K.~
  IF ~~ THEN DO ~GiveItem("MISC$K",LastTalkedToBy)~ EXIT
END

BEGIN ~GJ!$K~
IF ~~ THEN BEGIN join.$K SAY ~Let us go, $K.~ IF ~~ THEN DO ~JoinParty()~ EXIT END

/* The banters come from chains only. */
BEGIN ~GB!$K~
)";

// The first banter's head; its lines follow.
constexpr std::string_view k_banter_head = R"(
CHAIN IF WEIGHT #2 ~Global("G$KTalk","GLOBAL",1)
InParty("GJ!$K")~ THEN ~GB!$K~ talk.$K
  ~Banter $K begins.~ DO ~SetGlobal("G$KTalk","GLOBAL",2)~
)";

// Line `$L` of the first banter: speakers take turns, some lines are conditional.
constexpr std::string_view k_banter_line = R"(  == ~GJ!$K~ ~Line $L of banter $K.~
  = IF ~Global("G$KMood","GLOBAL",1)~ THEN ~A moody remark $L.~ DO ~SetGlobal("G$KMood","GLOBAL",0)~
  == ~G!$K~ ~The greeter answers $L.~
  == ~GB!$K~ ~And a word of banter $L.~
)";

// Must directly follow the banter lines: its first word, EXIT, ends the chain that k_banter_head
// opens and k_banter_line extends. The rest refers by label to states such as intro.$K and join.$K
// from k_dialogues and talk.$K from the banter.
constexpr std::string_view k_actions = R"(EXIT

CHAIN
IF WEIGHT #1 ~Global("G$KTalk","GLOBAL",2)~
THEN ~GB!$K~ talk2.$K
  ~Again, banter $K.~
  == ~GJ!$K~ ~Yes, again.~
END
  ++ ~Tell me more.~ EXTERN ~G!$K~ who.$K
  + ~Global("G$KMood","GLOBAL",1)~ + ~Cheer up.~ DO ~SetGlobal("G$KMood","GLOBAL",0)~ EXIT
  COPY_TRANS ~GJ!$K~ join.$K

CHAIN ~GJ!$K~ leave.$K
  ~I must leave, $K.~
  == ~G!$K~ ~So soon?~
EXTERN ~G!$K~ intro.$K

CHAIN ~G!$K~ return.$K ~You are back, $K.~ COPY_TRANS ~G!$K~ who.$K

CHAIN ~G!$K~ send.$K ~Go and talk to my friend, $K.~ == ~GJ!$K~ ~I am here.~ END ~GB!$K~ talk.$K

EXTEND_BOTTOM ~G!$K~ intro.$K #1
  + ~Global("G$KExtra","GLOBAL",1)~ + ~Something else.~ + thanks.$K
  ++ ~Let us banter.~ EXTERN ~GB!$K~ talk.$K
END
EXTEND_BOTTOM ~G!$K~ who.$K return.$K ++ ~Back to the start.~ + intro.$K END

EXTEND ~GJ!$K~ join.$K ++ ~Wait.~ + leave.$K END

I_C_T ~G!$K~ thanks.$K G$KIct
  == ~GJ!$K~ ~Always happy to help, $K.~ DO ~SetGlobal("G$KHelped","GLOBAL",1)~
  == ~G!$K~ IF ~Global("G$KMood","GLOBAL",1)~ THEN ~Indeed, $K.~
END

A_T_T ~G!$K~ thanks.$K ~!Dead("G$K")~

APPEND ~GJ!$K~
  IF ~~ THEN BEGIN idle.$K SAY ~Yes, $K?~ = ~Anything else?~
    ++ ~Nothing.~ EXIT
    + ~Global("G$KTalk","GLOBAL",2)~ + ~Talk to me.~ EXTERN ~GB!$K~ talk2.$K
  END
END

INTERJECT ~G!$K~ who.$K G$KInt == ~GB!$K~ ~Hold on, $K.~ END ~G!$K~ thanks.$K

I_C_T3 ~G!$K~ intro.$K G$KIct3
  == ~GJ!$K~ IF ~InParty("GJ!$K")~ ~I know this one, $K.~
  BRANCH ~Global("G$KMood","GLOBAL",1)~ BEGIN
    == ~GB!$K~ IF ~True()~ ~Moody, $K.~
    == IF_FILE_EXISTS ~NOBODY~ ~Nobody speaks, $K.~
  END
  == ~G!$K~ ~Back to me, $K.~
END

INTERJECT ~G!$K~ thanks.$K G$KInt2
  == IF_FILE_EXISTS ~GJ!$K~ ~A word first, $K.~
END
  ++ ~Go on.~ EXTERN ~G!$K~ intro.$K
  + ~Global("G$KMood","GLOBAL",1)~ + ~Not now.~ EXIT

ADD_TRANS_ACTION ~G!$K~ BEGIN who.$K thanks.$K END BEGIN 0 END ~SetGlobal("G$KSeen","GLOBAL",1)~
  UNLESS ~JoinParty~
A_T_T ~G!$K~ intro.$K ~!StateCheck(Player1,STATE_SLEEPING)~ DO 0 2 UNLESS ~Dead~
ALTER_TRANS ~GJ!$K~ BEGIN join.$K END BEGIN 0 END
  BEGIN ~REPLY~ ~Ready, $K?~ JOURNAL ~Quest $K: joined.~ END
EXTEND_BOTTOM ~GB!$K~ talk2.$K COPY_TRANS_LATE ~GJ!$K~ idle.$K END
)";

// `text` with every "$K" replaced by `unit` and every "$L" by `line`.
void append_filled(std::string& out, std::string_view text, const std::string& unit,
                   const std::string& line = "") {
  // A single pass, so filled-in text is not scanned again. Just one letter after the dollar sign
  // counts, so a name can run on: for unit 12, G$KMet becomes G12Met. Any other dollar sign, even
  // as the last character, is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == 'K' || text[i + 1] == 'L')) {
      out += text[i + 1] == 'K' ? unit : line;
      // Skips the letter, which would otherwise be copied too.
      ++i;
    } else {
      out += text[i];
    }
  }
}

void add_unit(MixedD& file, int unit) {
  const std::string k = std::to_string(unit);
  append_filled(file.text, k_dialogues, k);
  append_filled(file.text, k_banter_head, k);
  // Long chains: 9 to 41 lines.
  const int rounds = 2 + unit % 9;
  // Each round adds four lines to the one in the head: unit 0 has 2 rounds and 9 lines, unit 8 has
  // 10 rounds and 41, and unit 9 starts again at 2 rounds.
  for (int line = 0; line < rounds; ++line)
    append_filled(file.text, k_banter_line, k, std::to_string(line));
  append_filled(file.text, k_actions, k);
  // These prefixes have to match the BEGIN lines in k_dialogues; unit 3 adds G!3, GJ!3 and GB!3.
  for (const char* prefix : {"G!", "GJ!", "GB!"}) file.dialogues.push_back(prefix + k);
}

}  // namespace

// Units are numbered from 0. A count outside 1 to k_max_mixed_units throws instead of being cut to
// fit.
MixedD mixed_d_units(int units) {
  if (units < 1 || units > k_max_mixed_units) throw std::out_of_range("mixed_d_units");
  MixedD file;
  for (int unit = 0; unit < units; ++unit) add_unit(file, unit);
  return file;
}

// Unit 0 is written whatever the size, so even 0 bytes give one whole unit. At k_max_mixed_units
// the loop stops without an error, and the text may then be shorter than asked for.
MixedD mixed_d_of_size(std::size_t bytes) {
  MixedD file;
  for (int unit = 0; unit < k_max_mixed_units && (unit == 0 || file.text.size() < bytes); ++unit)
    add_unit(file, unit);
  return file;
}

}  // namespace tazel::bench
