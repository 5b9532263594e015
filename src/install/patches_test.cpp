/*
 * Runs patches on small in-memory buffers and compares the resulting bytes, error texts, console
 * output and queued strings exactly. Table-driven cases go through `patched`, which hands one
 * patch to `apply_patch`; one test chains several through `apply_patches`. Variables come from the
 * script in the shared `context`, and texts that become strrefs are looked up in, or queued on,
 * the loaded `game`. A queued string therefore shifts the number given to the next new one within
 * the same test. The script-block tests add .bcs files on disk before they patch.
 */
#include "install/patches.h"

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using namespace std::string_literals;
using fixtures::local;

class PatchTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // The two entries take strrefs 0 and 1, so "Sword" resolves to 1 and the first new text gets
    // 2. The expected strrefs below depend on this order and count.
    load(testing::game_with({{"Zero", ""}, {"Sword", ""}}));
  }
  std::string patched(const std::string& buffer, const TpPatch& patch) {
    return apply_patch(context, buffer, patch);
  }
};

struct PatchCase {
  TpPatch patch;
  std::string buffer;
  std::string expected;
};

TEST_F(PatchTest, WritesInsertsAndDeletesBytes) {
  const std::string zeros(30, '\0');
  const std::string desc(0x58, '.');
  context.script->define_older_variable("V", Value(std::int64_t{9}));
  // Offsets and values wrap modulo 2^32 before range checks: 99999999999 is 0x174876E7FF, keeps
  // 0x4876E7FF, and is stored low byte first as FF E7 76 48. Literals containing a NUL need the
  // `s` suffix, or they would end there. Pieces are joined with + where a hex escape would
  // otherwise swallow the next letter, as in \xFF followed by d. `%V%` becomes 9 in WRITE_BYTE but
  // stays as written in WRITE_ASCII.
  const PatchCase cases[] = {
      {tp::WRITE_LONG{"0x1a", "0x04030201"}, zeros, zeros.substr(0, 26) + "\1\2\3\4"},
      {tp::WRITE_LONG{"0", "0xFFFFFFFF"}, "abcd", "\xFF\xFF\xFF\xFF"},
      {tp::WRITE_LONG{"0", "-1"}, "abcd", "\xFF\xFF\xFF\xFF"},
      {tp::WRITE_LONG{"0", "99999999999"}, "abcd", "\xFF\xE7\x76\x48"},
      {tp::WRITE_SHORT{"1", "-1"}, "abcd", "a\xFF\xFF"s + "d"},
      {tp::WRITE_SHORT{"0", "0x12345"}, "abcd", "\x45\x23"s + "cd"},
      {tp::WRITE_BYTE{"0b11", "0xff"}, "abcd", "abc\xFF"},
      {tp::WRITE_BYTE{"0", "%V%"}, "abcd", "\x09"s + "bcd"},
      {tp::WRITE_BYTE{"0", "0x100000000"}, "abcd", "\0bcd"s},  // 2^32 wraps to 0
      {tp::WRITE_ASCII{"1", "X\0Y"s}, "abcd", "aX\0Y"s},
      {tp::WRITE_ASCII{"0", "%V%"}, "abcd", "%V%d"},
      {tp::WRITE_ASCII{"4", ""}, "abcd", "abcd"},
      {tp::SAY{"DESC", TlkIndex{-1}}, desc, desc.substr(0, 0x54) + "\xFF\xFF\xFF\xFF"},
      {tp::SAY{"0x54", TlkIndex{0x010203}}, desc, desc.substr(0, 0x54) + "\3\2\1\0"s},
      {tp::INSERT_BYTES{4, 2}, "abcd", "abcd\0\0"s},
      {tp::INSERT_BYTES{0, 1}, "abcd", "\0abcd"s},
      {tp::INSERT_BYTES{2, 0}, "abcd", "abcd"},
      {tp::DELETE_BYTES{0, 0}, "abcd", "abcd"},
      {tp::DELETE_BYTES{1, 2}, "abcd", "ad"},
      {tp::DELETE_BYTES{4, 0}, "abcd", "abcd"},
      {tp::DELETE_BYTES{0, 4}, "abcd", ""},
  };
  for (const PatchCase& c : cases) {
    const std::string result = patched(c.buffer, c.patch);
    EXPECT_EQ(c.expected, result) << "patch " << c.patch.index() << " on " << c.buffer;
    // Only inserting and deleting may change the length. For the other patches the size check also
    // catches a row whose expected text is itself the wrong length, for example one cut short at a
    // NUL.
    const bool resizes = std::holds_alternative<tp::INSERT_BYTES>(c.patch) ||
                         std::holds_alternative<tp::DELETE_BYTES>(c.patch);
    if (!resizes) {
      EXPECT_EQ(c.buffer.size(), result.size());
    }
  }
}

TEST_F(PatchTest, ReplacesTextsLiterally) {
  context.script->define_older_variable("V", Value(std::int64_t{9}));
  // The value is expanded before the template is read, so its \0 still stands for the matched
  // text: "b" becomes "<b>".
  context.script->define_older_variable("B", Value(std::string("<\\0>")));  // a template itself
  // Matches are taken left to right without overlap, so "aaa" holds one "aa". The "a." row tells a
  // literal search from a regular expression, which would also match "ab" and give "-c-". In a
  // template \0 is the match, \1 is empty as there is no such group, a doubled backslash gives
  // one, and \n stays two characters.
  const PatchCase cases[] = {
      {tp::REPLACE_TEXTUALLY{"aa", "X"}, "aaa", "Xa"},
      {tp::REPLACE_TEXTUALLY{"b", ""}, "abcb", "ac"},
      {tp::REPLACE_TEXTUALLY{"a.", "-"}, "abca.", "abc-"},
      {tp::REPLACE_TEXTUALLY{"B", "b"}, "abc", "abc"},
      {tp::REPLACE_TEXTUALLY{"b", "<\\0\\1\\\\\\n>"}, "abc", "a<b\\\\n>c"},
      {tp::REPLACE_TEXTUALLY{"b", "%V%%V%"}, "abc", "a99c"},
      {tp::REPLACE_TEXTUALLY{"b", "%B%"}, "abc", "a<b>c"},
      {tp::REPLACE_TEXTUALLY{"\0\xFF"s, "\xFE"}, "\0\xFF\0\xFF\0"s, "\xFE\xFE\0"s},
      {tp::REPLACE_TEXTUALLY{"", "X"}, "abc", "abc"},
      {tp::REPLACE{"b", TlkIndex{12345}}, "abcb", "a12345c12345"},
      {tp::REPLACE{"x", TlkIndex{7}}, "abc", "abc"},
      {tp::REPLACE{"b", TlkIndex{-2}}, "abc", "a-2c"},
  };
  for (const PatchCase& c : cases)
    EXPECT_EQ(c.expected, patched(c.buffer, c.patch)) << "patch " << c.patch.index();
}

struct FailureCase {
  TpPatch patch;
  std::string buffer;
  std::string error;
  // Empty by default, so a row that gives no console text also checks that nothing was printed.
  std::string console = "";
};

TEST_F(PatchTest, FailuresNameWhatIsWrong) {
  const std::string zeros(30, '\0');
  // Rows sit just past a limit: 0x1c is 28, and 28 + 4 exceeds 30. 0xFFFFFFFE wraps to -2 and is
  // refused as a negative offset. The INT32_MAX pair would overflow if offset and count were added
  // in 32 bits. "zz" does not occur in "abcd", yet its template still fails, because it is
  // expanded before the search.
  const FailureCase cases[] = {
      {tp::WRITE_LONG{"0x1c", "0"}, zeros,
       "WRITE_LONG: 4 byte(s) at offset 28 do not fit in 30 bytes"},
      {tp::WRITE_LONG{"-1", "0"}, zeros,
       "WRITE_LONG: 4 byte(s) at offset -1 do not fit in 30 bytes"},
      {tp::WRITE_LONG{"0xFFFFFFFE", "0"}, zeros,
       "WRITE_LONG: 4 byte(s) at offset -2 do not fit in 30 bytes"},
      {tp::WRITE_SHORT{"3", "0"}, "abcd",
       "WRITE_SHORT: 2 byte(s) at offset 3 do not fit in 4 bytes"},
      {tp::WRITE_BYTE{"4", "0"}, "abcd", "WRITE_BYTE: 1 byte(s) at offset 4 do not fit in 4 bytes"},
      {tp::WRITE_ASCII{"3", "xy"}, "abcd",
       "WRITE_ASCII: 2 byte(s) at offset 3 do not fit in 4 bytes"},
      {tp::SAY{"2", TlkIndex{0}}, "abcd", "SAY: 4 byte(s) at offset 2 do not fit in 4 bytes"},
      {tp::WRITE_BYTE{"0", "256"}, "abcd", "WRITE_BYTE: value 256 is not between 0 and 255"},
      {tp::WRITE_BYTE{"0", "-1"}, "abcd", "WRITE_BYTE: value -1 is not between 0 and 255"},
      {tp::WRITE_SHORT{"0", "x"}, "abcd", "[x] is not an integer"},
      {tp::WRITE_LONG{"0", "%NOPE%"}, "abcd", "[%NOPE%] is not an integer"},
      {tp::WRITE_LONG{"0", " 1"}, "abcd", "[ 1] is not an integer"},
      {tp::INSERT_BYTES{5, 1}, "abcd", "INSERT_BYTES: offset 5 is not within the 4 bytes"},
      {tp::INSERT_BYTES{-1, 1}, "abcd", "INSERT_BYTES: offset -1 is not within the 4 bytes"},
      {tp::INSERT_BYTES{0, -1}, "abcd", "INSERT_BYTES: count -1 is negative"},
      {tp::INSERT_BYTES{0, INT32_MAX}, "abcd",
       "INSERT_BYTES: 2147483647 more bytes would make the file larger than 1073741824"},
      {tp::DELETE_BYTES{2, 3}, "abcd", "DELETE_BYTES: 3 byte(s) at offset 2 do not fit in 4 bytes"},
      {tp::DELETE_BYTES{-1, 1}, "abcd",
       "DELETE_BYTES: 1 byte(s) at offset -1 do not fit in 4 bytes"},
      {tp::DELETE_BYTES{INT32_MAX, INT32_MAX}, "abcd",
       "DELETE_BYTES: 2147483647 byte(s) at offset 2147483647 do not fit in 4 bytes"},
      {tp::DELETE_BYTES{2, -1}, "abcd", "DELETE_BYTES: count -1 is negative"},
      {tp::REPLACE_TEXTUALLY{"zz", "a\\"}, "abcd",
       "replacement template [a\\] ends with a backslash"},
      {tp::SAY{"0", TransString{5}}, "abcd", "resolve",
       "ERROR: No translation provided for @5\nERROR: cannot resolve SAY patch\n"},
      {tp::REPLACE{"a", TransString{5}}, "abcd", "resolve",
       "ERROR: No translation provided for @5\nERROR: cannot resolve REPLACE patch\n"},
  };
  for (const FailureCase& c : cases) {
    const fixtures::Printed printed = capture([&] { patched(c.buffer, c.patch); });
    EXPECT_EQ("Failure(\"" + c.error + "\")", printed.error) << "patch " << c.patch.index();
    EXPECT_EQ(c.console, printed.console) << c.error;
  }
}

// The failure says "resolve", as the messages do, and keeps why the text did not resolve.
TEST_F(PatchTest, AnUnresolvedTextKeepsTheCause) {
  ::testing::internal::CaptureStdout();
  // Caught by hand because the message and the cause are read separately from the exception.
  // Without ADD_FAILURE, a call that returned normally would pass.
  try {
    apply_patch(context, "abcd", tp::SAY{"0", TransString{5}});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ("resolve", e.message());
    EXPECT_EQ("Not_found", e.cause());
  }
  ::testing::internal::GetCapturedStdout();
}

TEST_F(PatchTest, AnUnknownLocationFailsBeforeTheTextIsResolved) {
  const fixtures::Printed printed = capture([&] {
    // Names are case-sensitive, so "desc" is not DESC. The buffer is long enough for a strref at
    // 0x54, which leaves the name as the only reason to fail.
    patched(std::string(0x60, '\0'), tp::SAY{"desc", local("Brand new")});
  });
  EXPECT_EQ("Failure(\"[desc] is not an integer\")", printed.error);
  EXPECT_TRUE(printed.console.starts_with(
      "ERROR: unknown symbolic patch location [desc]\n\tKnown symbolic location ["));
  // Strings queued before a failure stay queued, so resolving the text first would leave "Brand
  // new" here.
  EXPECT_TRUE(game.new_strings.queue.empty());
}

TEST_F(PatchTest, TextsReuseExistingStringsOrAreQueued) {
  const std::string buffer(16, '\0');
  const std::string said = patched(buffer, tp::SAY{"NAME1", local("Sword")});
  EXPECT_EQ(buffer.substr(0, 8) + "\1\0\0\0"s + buffer.substr(12), said);
  const std::string again = patched(said, tp::SAY{"NAME2", local("Shield")});
  // "Shield" is new and takes 2, the first number after the loaded entries; "Helmet" then takes 3.
  EXPECT_EQ("\2\0\0\0"s, again.substr(0xc, 4));
  // Nothing to replace, yet the text is still queued.
  EXPECT_EQ("abc", patched("abc", tp::REPLACE{"x", local("Helmet")}));
  EXPECT_EQ("a3c", patched("abc", tp::REPLACE{"b", local("Helmet")}));
  const std::vector<LocalString> queued = game.new_strings.queue;
  // "Helmet" was used twice but queued once: the second use found the queued string.
  ASSERT_EQ(2u, queued.size());
  EXPECT_EQ("Shield", queued[0].male_text());
  EXPECT_EQ("Helmet", queued[1].male_text());
}

TEST_F(PatchTest, ReplacingManyOccurrencesOfALargeBufferIsOnePass) {
  std::string buffer;
  std::string expected;
  // Builds 2 MiB with 1,048,576 matches. Shifting the rest of the buffer at each match would move
  // about 10^12 bytes, so a slow replacement shows up as a test that hardly ends.
  for (int i = 0; i < (1 << 20); ++i) {
    buffer += "ab";
    expected += "xyzb";
  }
  EXPECT_EQ(expected, patched(buffer, tp::REPLACE_TEXTUALLY{"a", "xyz"}));
}

TEST_F(PatchTest, PatchesApplyInTurn) {
  // Each step needs the one before: "!" grows by four NULs, they become "abcd", "ab" turns into
  // "B" to give "Bcd!", and deleting the byte at 3 leaves "Bcd". Written first, the four bytes
  // would not fit in "!".
  const std::vector<TpPatch> patches = {tp::INSERT_BYTES{0, 4}, tp::WRITE_LONG{"0", "0x64636261"},
                                        tp::REPLACE_TEXTUALLY{"ab", "B"}, tp::DELETE_BYTES{3, 1}};
  EXPECT_EQ("Bcd", apply_patches(context, "!", patches));
}

// Script blocks

class BcsBlockTest : public PatchTest {
 protected:
  void SetUp() override {
    PatchTest::SetUp();
    write("old.bcs", "SC\nIF\nA\nEND\nSC\n");
    // This is a backslash and the digit zero, not a NUL: the new block is a template too, and the
    // old block is inserted at that point.
    write("new.bcs", "SC\nIF\nB\\0\nEND\nSC\n");
  }
};

TEST_F(BcsBlockTest, ReplacesEveryOccurrenceOfTheOldBody) {
  const std::string script = "SC\nIF\nA\nEND\nIF\nC\nEND\nIF\nA\nEND\nSC\n";
  // Without their SC frame the blocks have no final newline, so the old one is "IF\nA\nEND" and
  // the newline after each occurrence in the script is kept.
  EXPECT_EQ("SC\nIF\nBIF\nA\nEND\nEND\nIF\nC\nEND\nIF\nBIF\nA\nEND\nEND\nSC\n",
            patched(script, tp::REPLACE_BCS_BLOCK{"old.bcs", "new.bcs"}));
}

TEST_F(BcsBlockTest, AMissingBlockWarnsAndChangesNothing) {
  write("empty.bcs", "SC\n\nSC\n");
  // Two ways to find nothing: the body of new.bcs does not occur in the script, and that of
  // empty.bcs is empty, which counts as not found.
  for (const char* old_script : {"new.bcs", "empty.bcs"}) {
    const std::string script = "SC\nIF\nC\nEND\nSC\n";
    std::string result;
    const fixtures::Printed printed = capture([&] {
      result = patched(script, tp::REPLACE_BCS_BLOCK{old_script, "old.bcs"});
    });
    EXPECT_EQ(script, result);
    EXPECT_EQ(std::string("WARNING: cannot find block matching [") + old_script + "]\n",
              printed.console);
  }
}

TEST_F(BcsBlockTest, ScriptsWithoutTheirFrameOrMissingFail) {
  write("bad.bcs", "IF A END");
  fixtures::Printed printed = capture([&] {
    // Both scripts are read before the search, so a bad new block fails even though the old one
    // does not occur in this buffer.
    patched("SC\nx\nSC\n", tp::REPLACE_BCS_BLOCK{"old.bcs", "bad.bcs"});
  });
  EXPECT_EQ("Failure(\"not a BCS script\")", printed.error);
  EXPECT_EQ("ERROR: not a BCS script\n", printed.console);
  printed = capture([&] { patched("SC\nx\nSC\n", tp::REPLACE_BCS_BLOCK{"none.bcs", "old.bcs"}); });
  EXPECT_EQ("ERROR: error loading [none.bcs]\n", printed.console);
  // Only the console line is pinned down for a missing file; the text of the exception is left
  // open.
  EXPECT_FALSE(printed.error.empty());
}

}  // namespace
}  // namespace tazel
