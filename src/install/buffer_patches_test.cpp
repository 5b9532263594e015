// The later form's patches of bytes, run on small buffers: reads, writes with THIS, texts
// of fixed length, byte insertion and deletion with expressions, the regular expressions of
// REPLACE_TEXTUALLY and REPLACE_EVALUATE, EVALUATE_BUFFER, and their errors.
#include "install/buffer_patches.h"

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

using namespace std::string_literals;

// Loads a game with two strings whose order matters: "Zero" has number 0 and "Sword" number 1,
// which the SAY test expects to find in the buffer.
class BufferPatchTest : public fixtures::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    load(testing::game_with({{"Zero", ""}, {"Sword", ""}}));
  }
  // Gives the buffer after the patches, or a text starting with "error: " when one fails, so
  // results and failures are compared in the same way.
  std::string patched(const std::string& source, const std::string& buffer) {
    return fixtures::run_patch_text(context, source, buffer);
  }
  std::string variable(const std::string& name) { return fixtures::variable_text(context, name); }
};

// One row of a table test: `result` is either the expected bytes or the expected error text.
struct Case {
  std::string source;
  std::string buffer;
  std::string result;
};

TEST_F(BufferPatchTest, WritesAndResizes) {
  // Literals are split after some hex escapes because an escape takes in every hex digit that
  // follows: "\x02d" would be a single character. The s suffix keeps embedded NULs, which a plain
  // literal would end at.
  const Case cases[] = {
      {"WRITE_LONG 0 0x04030201", "abcd", "\1\2\3\4"s},
      {"WRITE_SHORT 1 (THIS + 1)",
       "a\x01\x02"
       "d"s,
       "a\x02\x02"
       "d"s},
      {"WRITE_BYTE 0 (THIS BOR BIT1)",
       "\x01"
       "bc"s,
       "\x03"
       "bc"s},
      {"WRITE_BYTE 0 256 + 65", "xy", "Ay"},
      {"WRITE_LONG 0 0 - 1", "abcd", "\xFF\xFF\xFF\xFF"},
      {"x = 2 WRITE_SHORT x * 1 0x4142", "abcd", "abBA"},
      {"WRITE_ASCII 1 ~XYZ~ #2", "abcd", "aXYd"},
      {"WRITE_ASCII 0 ~X~ (3)", "abcd", "X\0\0d"s},
      {"WRITE_ASCIIT 1 ~X~", "abcd", "aX\0d"s},
      {"v = 7 WRITE_ASCIIE 0 ~%v%~", "abcd", "7bcd"},
      {"WRITE_ASCII 0 ~%v%~", "abcd", "%v%d"},
      {"INSERT_BYTES BUFFER_LENGTH 2", "ab", "ab\0\0"s},
      {"n = 1 DELETE_BYTES n n + 1", "abcd", "ad"},
      {"WRITE_LONG 2 1", "abcd", "error: WRITE_LONG: 4 byte(s) at offset 2 do not fit in 4 bytes"},
      {"DELETE_BYTES 1 - 2 1", "abcd",
       "error: DELETE_BYTES: 1 byte(s) at offset -1 are outside the 4 bytes"},
      {"INSERT_BYTES 0 0 - 1", "abcd", "error: INSERT_BYTES: count -1 is negative"},
      {"WRITE_ASCII 3 ~XY~ #2", "abcd",
       "error: WRITE_ASCII: 2 byte(s) at offset 3 are outside the 4 bytes"},
  };
  // The source is printed with a mismatch, as the rows have no names.
  for (const Case& c : cases) EXPECT_EQ(c.result, patched(c.source, c.buffer)) << c.source;
}

TEST_F(BufferPatchTest, ReadsIntoVariables) {
  // 15 bytes: four that read differently as signed and unsigned, then text from offset 4 with a
  // NUL at offset 6.
  const std::string buffer =
      "\xFE\xFF\xFF\xFF"
      "ab\0cdefghij"s;
  // Reads must leave the buffer as it was, hence the comparison with itself.
  EXPECT_EQ(buffer,
            patched("READ_BYTE 0 b READ_SBYTE 0 sb READ_SHORT 0 s READ_SSHORT 0 ss "
                    "READ_LONG 0 l READ_SLONG 0 sl READ_ASCII 4 short READ_ASCII 4 fixed (4) "
                    "READ_ASCII 4 stopped (4) NULL READ_ASCII 7 eight",
                    buffer));
  EXPECT_EQ("254 -2 65534 -2 4294967294 -2", variable("b") + " " + variable("sb") + " " +
                                                 variable("s") + " " + variable("ss") + " " +
                                                 variable("l") + " " + variable("sl"));
  EXPECT_EQ("ab", variable("short"));
  // The explicit length of 4 keeps the NUL and the byte after it; the same read with NULL stops at
  // "ab".
  EXPECT_EQ("ab\0c"s, variable("fixed"));
  EXPECT_EQ("ab", variable("stopped"));
  // Offset 7 has exactly 8 bytes left, so the default length reaches the end of the buffer.
  EXPECT_EQ("cdefghij", variable("eight"));
  // Offset 14 is the last byte, one short of what a 2-byte read needs.
  EXPECT_EQ("error: READ_SHORT: 2 byte(s) at offset 14 are outside the 15 bytes",
            patched("READ_SHORT 14 x", buffer));
}

TEST_F(BufferPatchTest, RegularExpressionsAndEvaluation) {
  context.script->environment.set("TABBED", Value("\t"s));
  // In the first row ^ matches at the start of both lines, and group 1 keeps the tab or space that
  // follows KIT, so the replacement's own space comes after it. The two `a.` rows differ only in
  // EXACT_MATCH, which makes the dot match just a dot. An empty pattern leaves the text alone.
  const Case cases[] = {
      {"REPLACE_TEXTUALLY ~^\\(KIT[ %TAB%]+\\)[0-9]+~ ~\\1 7~", "KIT\t12\nKIT 3\n",
       "KIT\t 7\nKIT  7\n"},
      {"REPLACE_TEXTUALLY ~a.~ ~-~", "abca.", "-c-"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a.~ ~-~", "abca.", "abc-"},
      {"REPLACE_TEXTUALLY ~B~ ~x~", "abcB", "abcx"},
      {"REPLACE_TEXTUALLY CASE_INSENSITIVE ~B~ ~x~", "abcB", "axcx"},
      {"REPLACE_TEXTUALLY ~~ ~x~", "ab", "ab"},
      {"REPLACE_EVALUATE ~Level(\\([0-9]+\\))~ BEGIN SET lv = MATCH1 + 1 END ~Level(%lv%)~",
       "Level(3) Level(9)", "Level(4) Level(10)"},
      {"REPLACE_EVALUATE CASE_INSENSITIVE ~x~ BEGIN END ~[%MATCH0%]~", "aXbx", "a[X]b[x]"},
      {"v = 5 EVALUATE_BUFFER", "v=%v% w=%w%", "v=5 w=%w%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, patched(c.source, c.buffer)) << c.source;
}

TEST_F(BufferPatchTest, SayWithAnExpressionResolvesTheText) {
  context.script->environment.set("who", Value("Sword"s));
  // Expansion turns %who% into Sword before the lookup, and its number 1 is stored as four
  // little-endian bytes at offset 2.
  EXPECT_EQ("ab\x01\x00\x00\x00"s, patched("SAY_EVALUATED 1 + 1 ~%who%~", "abcdef"));
  EXPECT_EQ("\x00\x00\x00\x00"s, patched("at = 0 SAY at ~Zero~", "abcd"));
}

}  // namespace
}  // namespace tazel
