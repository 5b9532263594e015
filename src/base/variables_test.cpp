/*
 * Checks substitution against the process-wide variable list, which the fixture empties after each
 * test so that no definition reaches the next.
 */
#include "base/variables.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

class Variables : public ::testing::Test {
 protected:
  void TearDown() override { reset_variables(); }
};

TEST_F(Variables, ReplacesOnlyTheNameBetweenPercentSigns) {
  EXPECT_EQ("%MYKIT% stays", substitute_variables("%MYKIT% stays"));
  set_variable("MYKIT", "40");
  EXPECT_EQ("Kit(40) %MYKIT MYKIT 40", substitute_variables("Kit(%MYKIT%) %MYKIT MYKIT %MYKIT%"));
}

TEST_F(Variables, NewestDefinitionWinsAndNamesArePatterns) {
  set_variable("A", "old");
  set_variable("A", "new");
  EXPECT_EQ("new", substitute_variables("%A%"));
  // "\\0" stands for the whole match, so each name keeps its percent signs and gains "!".
  set_variable("K.T", "\\0!");
  EXPECT_EQ("%KIT%! %KXT%!", substitute_variables("%KIT% %KXT%"));
}

}  // namespace
}  // namespace tazel
