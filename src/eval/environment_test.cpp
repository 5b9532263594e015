/*
 * Checks the layered lookup of variables and arrays through the public methods. Most checks read
 * through text_of, which turns a missing variable into "(unset)", so set and unset names compare
 * as plain strings.
 */
#include "eval/environment.h"

#include <gtest/gtest.h>

namespace tazel {
namespace {

using namespace std::string_literals;

std::string text_of(const Environment& environment, const std::string& name) {
  const Value* value = environment.find(name);
  return value ? value->text() : "(unset)";
}

TEST(Environment, HoldsTheBuiltIns) {
  Environment environment;
  EXPECT_EQ(text_of(environment, "BIT0"), "1");
  // The top bit must come out positive.
  EXPECT_EQ(text_of(environment, "BIT31"), "2147483648");
  EXPECT_EQ(text_of(environment, "TAB"), "\t");
  EXPECT_EQ(text_of(environment, "LNL") + text_of(environment, "MNL") + text_of(environment, "WNL"),
            "\n\r\r\n");
  environment.set("x", Value("1"s));
  // Reset drops x and must put the built-ins back, as BIT1 shows below.
  environment.reset();
  EXPECT_EQ(text_of(environment, "x"), "(unset)");
  EXPECT_EQ(text_of(environment, "BIT1"), "2");
}

// A function's scope reads its caller's variables; what it sets, unsets or clears is gone
// when it closes.
TEST(Environment, ScopesOverlayTheirCaller) {
  Environment environment;
  environment.set("outer", Value("o"s));
  environment.set("shared", Value("caller"s));
  environment.set_element("list", {"0"}, Value("a"s));
  {
    Environment::Scope scope(environment);
    EXPECT_EQ(environment.depth(), 1u);
    EXPECT_EQ(text_of(environment, "outer"), "o");
    environment.set("shared", Value("callee"s));
    environment.set("local", Value("l"s));
    // Hides the caller's variable for this scope only; it reads "o" again after the close.
    environment.unset("outer");
    // The scope gets its own copy of the key list, {0} and then {1}, hence two keys here and one
    // after it closes.
    environment.set_element("list", {"1"}, Value("b"s));
    EXPECT_EQ(environment.keys("list").size(), 2u);
    EXPECT_EQ(text_of(environment, "outer"), "(unset)");
    {
      Environment::Scope inner(environment);
      // Clears a list that lives in the layers below, so it can only hide the keys and elements;
      // list_1 is back once inner closes.
      environment.clear_array("list");
      EXPECT_TRUE(environment.keys("list").empty());
      EXPECT_EQ(text_of(environment, "list_0"), "(unset)");
    }
    EXPECT_EQ(text_of(environment, "list_1"), "b");
  }
  EXPECT_EQ(environment.depth(), 0u);
  EXPECT_EQ(text_of(environment, "shared"), "caller");
  EXPECT_EQ(text_of(environment, "local"), "(unset)");
  EXPECT_EQ(text_of(environment, "outer"), "o");
  EXPECT_EQ(environment.keys("list"), (std::vector<ArrayKey>{{"0"}}));
}

TEST(Environment, ArraysKeepTheirKeysInFirstInsertionOrder) {
  Environment environment;
  environment.set_element("m", {"sword2", "itm"}, Value(std::int64_t{12}));
  environment.set_element("m", {"belt9", "itm"}, Value(std::int64_t{40}));
  // Setting an element again changes the value from 12 to 13 but leaves its key in first place.
  environment.set_element("m", {"sword2", "itm"}, Value(std::int64_t{13}));
  EXPECT_EQ(environment.keys("m"), (std::vector<ArrayKey>{{"sword2", "itm"}, {"belt9", "itm"}}));
  EXPECT_EQ(text_of(environment, "m_sword2_itm"), "13");
  EXPECT_EQ(element_name("a", {}), "a");
  // The contents are a copy, so clearing m later does not touch the array made from them.
  ArrayContents contents = environment.array_contents("m");
  environment.replace_array("copy", contents);
  EXPECT_EQ(text_of(environment, "copy_belt9_itm"), "40");
  environment.clear_array("m");
  EXPECT_TRUE(environment.keys("m").empty());
  EXPECT_EQ(text_of(environment, "m_belt9_itm"), "(unset)");
  EXPECT_TRUE(environment.keys("never").empty());
}

}  // namespace
}  // namespace tazel
