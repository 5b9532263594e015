#include "base/variables.h"

#include <gtest/gtest.h>

#include <map>

namespace tazel {
namespace {

// The names defined, with their values in a table of their own as the run keeps them.
class Variables : public ::testing::Test {
 protected:
  void set(const std::string& name, const std::string& value) {
    variables.define(name);
    values[name] = value;
  }
  std::string substitute(std::string_view text) const {
    return variables.substitute(text,
                                [this](const std::string& name) -> std::optional<std::string> {
                                  auto found = values.find(name);
                                  if (found == values.end()) return std::nullopt;
                                  return found->second;
                                });
  }

  OlderFormVariables variables;
  std::map<std::string, std::string> values;
};

TEST_F(Variables, ReplacesOnlyTheNameBetweenPercentSigns) {
  EXPECT_EQ("%MYKIT% stays", substitute("%MYKIT% stays"));
  set("MYKIT", "40");
  EXPECT_EQ("Kit(40) %MYKIT MYKIT 40", substitute("Kit(%MYKIT%) %MYKIT MYKIT %MYKIT%"));
  // A name whose value is gone is passed over.
  values.clear();
  EXPECT_EQ("%MYKIT%", substitute("%MYKIT%"));
}

TEST_F(Variables, NewestDefinitionWinsAndNamesArePatterns) {
  set("A", "old");
  set("A", "new");
  EXPECT_EQ("new", substitute("%A%"));
  set("K.T", "\\0!");
  EXPECT_EQ("%KIT%! %KXT%!", substitute("%KIT% %KXT%"));
}

}  // namespace
}  // namespace tazel
