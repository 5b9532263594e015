/*
 * Checks expand() on a table of short texts and on one of about 1 MB: set names are replaced,
 * unset ones stay as written, and a value that was put in is not scanned again.
 */
#include "eval/expand.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::string_literals;

TEST(Expand, ReplacesSetVariablesOnce) {
  Environment environment;
  environment.set("a", Value("1"s));
  environment.set("ref", Value("%a%"s));
  environment.set("n", Value(std::int64_t{-12}));
  environment.set("odd name", Value("x"s));
  struct Case {
    std::string text;
    std::string expanded;
  };
  // The percent that ends an unset name can open the next one: "%unset%a%" keeps "%unset" and then
  // reads "%a%", giving "%unset1".
  const Case cases[] = {
      {"", ""},
      {"no percent", "no percent"},
      {"%a%", "1"},
      {"[%a%%a%]", "[11]"},
      {"%n%", "-12"},
      {"%unset%", "%unset%"},
      {"%unset%a%", "%unset1"},
      {"50% of %a%", "50% of 1"},
      {"%ref%", "%a%"},
      {"%%", "%%"},
      {"%%a%", "%1"},
      {"%odd name%", "%odd name%"},
      {"%a", "%a"},
      {"%TAB%|%WNL%", "\t|\r\n"},
      {"\0%a%\xff"s,
       "\0"
       "1\xff"s},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.text, environment), c.expanded) << c.text;
}

// One pass over the text, whatever its size: a 1 MB text of names and lone percent signs.
TEST(Expand, LargeTextsExpandInOnePass) {
  Environment environment;
  environment.set("v", Value("value"s));
  std::string text;
  while (text.size() < (1u << 20)) text += "%v% 5% %none% ";
  const std::string expanded = expand(text, environment);
  EXPECT_EQ(expanded.substr(0, 25), "value 5% %none% value 5% ");
  // Each repeat has 14 bytes and grows to 16, since "%v%" (3) becomes "value" (5).
  EXPECT_EQ(expanded.size(), text.size() / 14 * 16);
}

}  // namespace
}  // namespace tazel
