/*
 * Checks that location texts resolve to the expected offsets, and that an unknown one prints the
 * whole table before failing. Both tests go through resolve_location and use the public span to
 * compare against the table.
 */
#include "install/locations.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install/install_test_fixtures.h"

namespace tazel {
namespace {

TEST(Locations, NamesAndIntegersGiveOffsets) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"DESC", 0x54},
      {"0x54", 0x54},
      {"84", 84},
      {"NAME1", 0x8},
      {"STORE_NAME", 0xc},
      {"BIO", 0x1cc},
      {"EXISTANCE5", 0x1cc},
      {"UNIDENTIFIED_DESC", 0x50},
      {"RESPONSE_TO_COMPLIMENT2", 0x184},
      {"-1", -1},
      {"0xFFFFFFFF", -1},
      {"0b100", 4},
  };
  // The cases mix names, two names for one offset (BIO and EXISTANCE5), and decimal, hexadecimal
  // and binary integers, including 0xFFFFFFFF, which wraps to -1.
  for (const auto& [text, offset] : cases) EXPECT_EQ(offset, resolve_location(text)) << text;
  EXPECT_EQ(82u, symbolic_locations().size());
}

TEST(Locations, AnUnknownNameListsEveryKnownOneAndFails) {
  // Wrong case, a missing name, the usual spelling of EXISTANCE1, a leading space, an empty text
  // and a prefix without digits.
  for (const char* text : {"desc", "RESPONSE_TO_COMPLIMENT1", "EXISTENCE1", " DESC", "", "0x"}) {
    const fixtures::Printed printed = fixtures::capture_console([&] { resolve_location(text); });
    EXPECT_EQ(std::string("Failure(\"[") + text + "] is not an integer\")", printed.error);
    const std::string& out = printed.console;
    const std::string first =
        std::string("ERROR: unknown symbolic patch location [") + text + "]\n";
    EXPECT_TRUE(out.starts_with(first)) << out;
    EXPECT_NE(std::string::npos, out.find("\tKnown symbolic location [AREA_CITY] means 0xfc\n"));
    // Each expected line is cut out of a copy, so the empty rest proves that nothing was printed
    // twice or besides; the order is not checked.
    std::string listed = out.substr(first.size());
    for (const SymbolicLocation& location : symbolic_locations()) {
      const std::string line = fmt::format("\tKnown symbolic location [{}] means 0x{:x}\n",
                                           location.name, location.offset);
      const std::size_t at = listed.find(line);
      ASSERT_NE(std::string::npos, at) << line;
      listed.erase(at, line.size());
    }
    EXPECT_EQ("", listed);
  }
}

}  // namespace
}  // namespace tazel
