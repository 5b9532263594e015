/*
 * Checks the BCS reader and writer against each other and against exact messages. A script that is
 * read and then written must come back unchanged, CR LF line ends aside; a damaged one must throw
 * Failure, whose text read_error returns. One more test fixes which ScriptFormat each game id
 * gives.
 */
#include "script/bcs.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tazel {
namespace {

// Shared by several tests. It covers a negated trigger, an action with its three objects and a
// negative coordinate, and a response with no actions. The spacing is the writer's own, so
// changing a single space breaks the round trip.
const std::string k_baldur_block =
    "CR\nCO\nTR\n16399 0 1 0 0 \"GLOBALxy_met\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\nCO\n"
    "RS\nRE\n100AC\n30OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"xy\"OB\nOB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n"
    "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n1 -5 7 0 0\"GLOBALxy_met\" \"\" "
    "AC\nRE\nRE\n30RE\nRS\nCR\n";

// An empty result means the script was read without a failure.
std::string read_error(std::string_view bytes, ScriptFormat format = ScriptFormat::Baldur) {
  try {
    read_script(bytes, format);
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "";
}

TEST(Bcs, WhatIsReadIsWrittenTheSameInEveryFormat) {
  struct Case {
    ScriptFormat format;
    std::string script;
  };
  // Torment's objects have nine fields before the five identifiers, so 27 is the first identifier.
  // The IcewindDale2 object has eight before them, and its remaining fields, 3 and 4, come after
  // the name. The last case is a script with no blocks.
  const Case cases[] = {
      {ScriptFormat::Baldur, "SC\n" + k_baldur_block + k_baldur_block + "SC\n"},
      {ScriptFormat::Torment,
       "SC\nCR\nCO\nTR\n16501 10 0 0 0 [500,600] \"\" \"\" OB\n"
       "0 0 0 0 0 0 0 0 0 27 0 0 0 0 [-1.-1.-1.-1] \"\"OB\nTR\nCO\nRS\nRS\nCR\nSC\n"},
      {ScriptFormat::IcewindDale2,
       "SC\nCR\nCO\nTR\n16549 16 2 1 0 \"MYAREA:X\" \"\" OB\n"
       "0 0 0 0 0 0 0 0 1 0 0 0 0 [0.0.10000.10000] \"\" 3 4 OB\nTR\nCO\nRS\nRS\nCR\nSC\n"},
      // Classic Icewind Dale objects come with a rectangle or without one.
      {ScriptFormat::IcewindDale,
       "SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\nTR\n"
       "TR\n16412 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"\"OB\nTR\n"
       "CO\nRS\nRS\nCR\nSC\n"},
      {ScriptFormat::Baldur, "SC\nSC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(c.script, write_script(read_script(c.script, c.format), c.format));
  }
}

TEST(Bcs, LineEndsMayBeCrLf) {
  std::string crlf;
  for (char c : "SC\n" + k_baldur_block + "SC\n") {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // The reader skips carriage returns as white space and does not keep them, so the result has
  // plain LF line ends.
  EXPECT_EQ("SC\n" + k_baldur_block + "SC\n",
            write_script(read_script(crlf, ScriptFormat::Baldur), ScriptFormat::Baldur));
}

TEST(Bcs, ABrokenScriptFailsNamingTheOffset) {
  const std::string object = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  const std::string before = "SC\nCR\nCO\nTR\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // `before` is 12 bytes long, and offsets count on from there: `16399 ` takes 6 bytes and three
  // zeros with their spaces another 6, so the missing fifth number is noticed at 24.
  const Case cases[] = {
      {"empty", "", "not a BCS script"},
      {"no line end", "SC", "not a BCS script"},
      {"another start", "CR\nSC\n", "not a BCS script"},
      {"no closing SC", "SC\n", "broken BCS at offset 3: expected CR, found the end"},
      {"no block marker", "SC\nCO\n", "broken BCS at offset 3: expected CR, found [CO]"},
      {"a number missing", before + "16399 0 0 0 \"\" \"\" " + object,
       "broken BCS at offset 24: expected a number"},
      {"a number too many", before + "16399 0 0 0 0 0 \"\" \"\" " + object,
       "broken BCS at offset 26: a trigger has more than 5 numbers"},
      {"an object short of a field",
       before + "1 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n",
       "broken BCS at offset 30: an object has 11 numbers instead of 12"},
      {"an object with a field too many",
       before + "1 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n",
       "broken BCS at offset 55: an object has more than 12 numbers"},
      {"an unclosed string", before + "1 0 0 0 0 \"abc\n\" \"\" " + object,
       "broken BCS at offset 22: string not closed on its line"},
      {"a number out of range", before + "99999999999 0 0 0 0 \"\" \"\" " + object,
       "broken BCS at offset 12: number out of range"},
      {"no closing OB", before + "1 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"TR\n",
       "broken BCS at offset 57: expected OB, found [TR]"},
      {"bytes after the end", "SC\nSC\nSC\n", "broken BCS at offset 6: bytes after the closing SC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, read_error(c.bytes));
  }
  // A Torment object read as a Baldur's Gate one.
  EXPECT_EQ(
      "broken BCS at offset 56: an object has more than 12 numbers",
      read_error(before + "1 0 0 0 0 \"\" \"\" OB\n0 0 0 0 0 0 0 0 0 27 0 0 0 0 \"\"OB\nTR\n"));
}

TEST(Bcs, EveryPrefixOfAScriptFailsCleanly) {
  const std::string script = "SC\n" + k_baldur_block + "SC\n";
  // The longest prefix tried is two bytes short of the whole. One byte short would lack only the
  // last line end, and such a script still has its closing SC and reads without a failure.
  for (std::size_t n = 0; n + 1 < script.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE("", read_error(script.substr(0, n)));
  }
}

TEST(ObjectLayout, EachGameAndEngineHasItsFormat) {
  // The ids iwdee and pstee give Baldur, unlike iwd and pst, and so does an empty id.
  const std::pair<const char*, ScriptFormat> cases[] = {
      {"bg1", ScriptFormat::Baldur},        {"tob", ScriptFormat::Baldur},
      {"bg2ee", ScriptFormat::Baldur},      {"iwdee", ScriptFormat::Baldur},
      {"pstee", ScriptFormat::Baldur},      {"", ScriptFormat::Baldur},
      {"iwd", ScriptFormat::IcewindDale},   {"HOW", ScriptFormat::IcewindDale},
      {"totlm", ScriptFormat::IcewindDale}, {"iwd2", ScriptFormat::IcewindDale2},
      {"pst", ScriptFormat::Torment},
  };
  for (const auto& [id, format] : cases) EXPECT_EQ(format, script_format_of_game(id)) << id;
}

}  // namespace
}  // namespace tazel
