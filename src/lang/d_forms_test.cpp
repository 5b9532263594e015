/*
 * Checks how written ALTER_TRANS values are read: which strings count as translations, which
 * epilogues give a target, and which names and values are refused.
 */
#include "lang/d_forms.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

// One character beside the digits is enough to make the whole value literal, even a leading blank
// or a minus sign.
TEST(DForms, WrittenTextsAreTranslationsOnlyWhenTheyAreAtAndDigits) {
  EXPECT_EQ(std::nullopt, written_text(""));
  EXPECT_EQ(TlkString(TransString{12}), written_text("@12"));
  for (const char* literal : {"@", "@1x", "@-1", " @1", "#3", "Hello"})
    EXPECT_EQ(TlkString(LocalString(literal, "")), written_text(literal)) << literal;
}

TEST(DForms, EpiloguesNameATargetOrNothing) {
  struct Case {
    const char* value;
    // Absent when the value must be refused, which differs from Exit, the target of an empty
    // value.
    std::optional<NextTarget> next;
  };
  const Case cases[] = {
      {"", Exit{}},
      {" EXIT ", Exit{}},
      {"GOTO 4", Symbolic{"DLG", "4"}},
      {"GOTO ~l.2~", Symbolic{"DLG", "l.2"}},
      {"EXTERN \"foo\" 2", Symbolic{"FOO", "2"}},
      {"EXTERN ~b!x~\t7", Symbolic{"B!X", "7"}},
      {"GOTO", std::nullopt},
      {"GOTO 1 2", std::nullopt},
      {"EXTERN foo", std::nullopt},
      {"exit", std::nullopt},
      {"~EXIT", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<TransitionChange> change =
        written_change(TransitionField::Epilogue, c.value, "DLG");
    if (!c.next) {
      EXPECT_EQ(std::nullopt, change) << c.value;
      continue;
    }
    // Stops the test here, since the next line reads through the optional.
    ASSERT_TRUE(change) << c.value;
    EXPECT_EQ(*c.next, std::get<alter::Epilogue>(*change).next) << c.value;
  }
}

TEST(DForms, FieldNamesInAnyCase) {
  EXPECT_EQ(TransitionField::SolvedJournal, transition_field("solved_Journal"));
  EXPECT_EQ(TransitionField::Epilogue, transition_field("EPILOGUE"));
  EXPECT_EQ(std::nullopt, transition_field("EPILOG"));
  // Text fields are turned away by written_change even when their value is fine.
  EXPECT_EQ(std::nullopt, written_change(TransitionField::Reply, "x", "DLG"));
  EXPECT_EQ(std::nullopt, written_change(TransitionField::Flags, "0x1g", "DLG"));
}

}  // namespace
}  // namespace tazel
