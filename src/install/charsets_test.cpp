/*
 * Tests the three functions that need no run context: the charset guess, the choice of a
 * conversion and the conversion of a text. Inputs and expected results are spelled out as bytes,
 * so the outcome does not depend on the encoding of the source file. Failures are compared by
 * their full message, which pins down the reported line as well as the wording.
 */
#include "install/charsets.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tazel {
namespace {

TEST(Charsets, InferredFromTheLanguageFolderInAnyCase) {
  // The last two rows cover a name the table lacks and an empty name; both must give an empty
  // charset, not a failure.
  const std::pair<const char*, const char*> cases[] = {
      {"english", "CP1252"}, {"French", "CP1252"},  {"GERMAN", "CP1252"},    {"polish", "CP1250"},
      {"czech", "CP1250"},   {"Russian", "CP1251"}, {"ukrainian", "CP1251"}, {"chinese", "CP936"},
      {"japanese", "CP932"}, {"korean", "CP949"},   {"klingon", ""},         {"", ""},
  };
  for (const auto& [language, charset] : cases)
    EXPECT_EQ(charset, inferred_charset(language)) << language;
}

TEST(Charsets, ConversionOnlyWhereTheGameReadsAnotherCharset) {
  struct Case {
    const char* charset;
    ModText mod;
    GameText game;
    const char* from;  // empty: no conversion
    const char* to;
  };
  // The same charset runs through the four pairs of mod and game text, of which two need a
  // conversion, one in each direction. The remaining rows give UTF-8 or nothing as the charset,
  // where no pair may lead to one.
  const Case cases[] = {
      {"CP1251", ModText::InLanguageCharset, GameText::Utf8, "CP1251", "UTF-8"},
      {"CP1251", ModText::InLanguageCharset, GameText::CodePage, "", ""},
      {"CP1251", ModText::Utf8, GameText::CodePage, "UTF-8", "CP1251"},
      {"CP1251", ModText::Utf8, GameText::Utf8, "", ""},
      {"utf8", ModText::InLanguageCharset, GameText::Utf8, "", ""},
      {"UTF-8", ModText::Utf8, GameText::CodePage, "", ""},
      {"", ModText::InLanguageCharset, GameText::Utf8, "", ""},
  };
  for (const Case& c : cases) {
    const auto conversion = needed_conversion(c.charset, c.mod, c.game);
    // The conversion must be absent here, so the row ends before the checks that read it.
    if (std::string(c.from).empty()) {
      EXPECT_FALSE(conversion) << c.charset;
      continue;
    }
    ASSERT_TRUE(conversion) << c.charset;
    EXPECT_EQ(c.from, conversion->from);
    EXPECT_EQ(c.to, conversion->to);
  }
}

TEST(Charsets, ConvertsTheTextByteForByte) {
  // "Привет" in CP1251 and in UTF-8; ASCII and line ends stay as they are.
  EXPECT_EQ(
      "@1 = ~\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82~\r\n",
      converted_tra_text("@1 = ~\xCF\xF0\xE8\xE2\xE5\xF2~\r\n", {"CP1251", "UTF-8"}, "a.tra"));
  // "é" back into CP1252, the byte-order mark dropped.
  EXPECT_EQ("@2 = ~caf\xE9~",
            converted_tra_text("\xEF\xBB\xBF@2 = ~caf\xC3\xA9~", {"UTF-8", "CP1252"}, "b.tra"));
  // An empty text is valid and stays empty.
  EXPECT_EQ("", converted_tra_text("", {"CP1252", "UTF-8"}, "empty.tra"));
}

TEST(Charsets, TextThatCannotBeConvertedNamesTheFileAndLine) {
  // Returns the failure's message, or "converted" when nothing was thrown, so that a missing
  // failure shows up as a mismatch of texts.
  auto failure = [](std::string_view text, const CharsetConversion& conversion) {
    try {
      converted_tra_text(text, conversion, "mymod/lang/russian/setup.tra");
    } catch (const Failure& e) {
      return e.message();
    }
    return std::string("converted");
  };
  // A byte that starts no UTF-8 sequence on line 3.
  EXPECT_EQ(
      "HANDLE_CHARSETS: [mymod/lang/russian/setup.tra] line 3 cannot be converted from "
      "UTF-8 to CP1251",
      failure("@1 = ~a~\r\n@2 = ~b~\r\n@3 = ~\xFF~\r\n", {"UTF-8", "CP1251"}));
  // A character CP1251 has no place for (the Greek alpha) on line 2.
  EXPECT_EQ(
      "HANDLE_CHARSETS: [mymod/lang/russian/setup.tra] line 2 cannot be converted from "
      "UTF-8 to CP1251",
      failure("@1 = ~a~\n@2 = ~\xCE\xB1~\n", {"UTF-8", "CP1251"}));
  // A text that ends inside a UTF-8 sequence.
  EXPECT_EQ(
      "HANDLE_CHARSETS: [mymod/lang/russian/setup.tra] line 1 cannot be converted from "
      "UTF-8 to CP1252",
      failure("@1 = ~\xC3", {"UTF-8", "CP1252"}));
  // An unknown charset is reported without file or line, as the text is not at fault.
  EXPECT_EQ("HANDLE_CHARSETS: cannot convert from NO-SUCH-SET to UTF-8: unknown charset",
            failure("x", {"NO-SUCH-SET", "UTF-8"}));
}

}  // namespace
}  // namespace tazel
