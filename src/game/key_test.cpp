/*
 * Checks KEY reading from type codes up to printed listings, on files made by the test support
 * code. Most tests load a sample with two archives and six resources, then compare lookups,
 * locations or listing text with fixed answers. Loading prints a summary line, so standard output
 * is captured around it. The last test damages one header or record field at a time and expects a
 * Failure for each.
 */
#include "game/key.h"

#include <gtest/gtest.h>

#include <cctype>

#include "base/error.h"
#include "support/game_builder.h"
#include "support/runner.h"

namespace tazel {
namespace {

using testing::le32;
using testing::make_key;
using testing::TestArchive;
using testing::TestResource;

std::string to_lower_for_test(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entries are chosen for their edge cases: a name stored in lower case, SWORD twice with the
// later archive first, and two type codes that have no extension.
KeyIndex sample_key() {
  return load_key("chitin.key",
                  make_key({{"data\\Areas.bif", 3}, {"C:Movies.bif", 2}},
                           {{"AR0602", 0x3F2, "", 0},
                            {"ar0603", 0x3F2, "", 0},
                            {"SWORD", 0x3ED, "", 1},
                            {"SWORD", 0x3ED, "", 0},
                            {"ODD", 3, "", 1},
                            {"ODDER", 0x401, "", 1}}));
}

TEST(Key, TypeCodesAndExtensions) {
  EXPECT_EQ("ARE", ext_of_type(0x3F2));
  EXPECT_EQ("0x3", ext_of_type(3));
  // 0x401 lies in a gap between the known codes 0x400 and 0x402, so it must come out as a number.
  EXPECT_EQ("0x401", ext_of_type(0x401));
  EXPECT_EQ(2051, type_of_ext("src"));
  // The Enhanced Editions' types, both ways.
  const std::pair<const char*, std::uint16_t> later[] = {
      {"WBM", 0x3FF},  {"FNT", 0x400}, {"GUI", 0x402}, {"SQL", 0x403}, {"PVRZ", 0x404},
      {"GLSL", 0x405}, {"TOT", 0x406}, {"TOH", 0x407}, {"MENU", 0x408}, {"LUA", 0x409},
      {"TTF", 0x40A},  {"PNG", 0x40B}, {"MAZE", 0x804}};
  for (const auto& [ext, code] : later) {
    EXPECT_EQ(ext, ext_of_type(code));
    EXPECT_EQ(code, type_of_ext(to_lower_for_test(ext)));
  }
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(type_of_ext("xyz"), NotFound);
  // The message shows the extension in upper case although it was asked for as xyz.
  EXPECT_EQ("ERROR: unknown resource extension [XYZ]\n", ::testing::internal::GetCapturedStdout());
}

TEST(Key, FindsTheFirstEntryByUpperCasedName) {
  ::testing::internal::CaptureStdout();
  KeyIndex key = sample_key();
  EXPECT_EQ("[chitin.key] 2 BIFFs, 6 resources\n", ::testing::internal::GetCapturedStdout());
  // The name asked for is upper-cased, so ar0602 finds the stored AR0602.
  EXPECT_EQ(0u, find_resource(key, "ar0602", "are")->biff);
  EXPECT_EQ(nullptr, find_resource(key, "ar0603", "ARE"));  // stored in lower case
  // Both SWORD entries have this type; the one in archive 1 comes first in the table and wins.
  EXPECT_EQ(1u, find_resource(key, "sword", "ITM")->biff);
  std::optional<ResourceLocation> location = locate_resource(key, "SWORD", "ITM");
  ASSERT_TRUE(location);
  EXPECT_EQ("C/Movies.bif", location->archive);
  EXPECT_EQ(0u, location->index);
  // DLG is a known extension, so this miss prints nothing, unlike XYZ below.
  EXPECT_EQ(nullptr, find_resource(key, "SWORD", "DLG"));
  EXPECT_FALSE(locate_resource(key, "SWORD", "DLG"));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(locate_resource(key, "SWORD", "XYZ"));
  EXPECT_EQ("ERROR: unknown resource extension [XYZ]\n", ::testing::internal::GetCapturedStdout());
}

TEST(Key, LocatorBitsSelectArchiveAndEntry) {
  std::string bytes = make_key({{"a.bif"}}, {{"X", 1005, "", 0}});
  // Archive 5, entry 7, with the unused bits 14-19 all set.
  std::size_t locator_at = bytes.size() - 4;
  // The value is 0x5FC007: the archive number is what lies above bit 19, and the entry is the low
  // 14 bits. A reader that did not mask bits 14-19 would get a far larger entry than 7.
  bytes.replace(locator_at, 4, le32((5u << 20) | (0x3Fu << 14) | 7u));
  ::testing::internal::CaptureStdout();
  KeyIndex key = load_key("k", bytes);
  ::testing::internal::GetCapturedStdout();
  // Loading accepts archive 5 although the table holds one archive; the number is refused when the
  // resource is located.
  EXPECT_EQ(5u, key.resources()[0].biff);
  EXPECT_EQ(7u, key.resources()[0].index);
  // An archive number outside the table is a failure, not a read out of bounds.
  EXPECT_THROW(locate_resource(key, "X", "ITM"), Failure);
}

TEST(Key, Listings) {
  ::testing::internal::CaptureStdout();
  KeyIndex key = sample_key();
  ::testing::internal::GetCapturedStdout();
  testing::TempDir dir;
  auto out = OutputChannel::open_file(dir.file("out"), WriteMode::Binary);
  list_biffs(key, *out);
  list_biff_contents(key, *out, {"C:MOVIES.BIF"});
  // Either separator, any letter case.
  list_biff_contents(key, *out, {"data/areas.BIF"});
  // Closed before the file is read back, so that all the output is in it.
  out->close();
  // Names are right-aligned in 8 columns, and a type without an extension is shown as its hex
  // code. The entries follow table order within an archive, and the archives come in the order of
  // the two calls.
  EXPECT_EQ("[data\\Areas.bif]\t     1000 bytes,   3 locations\n"
            "[C:Movies.bif]\t     1000 bytes,   2 locations\n"
            "[C:Movies.bif] contains    SWORD.ITM at index 0\n"
            "[C:Movies.bif] contains      ODD.0x3 at index 1\n"
            "[C:Movies.bif] contains    ODDER.0x401 at index 2\n"
            "[data\\Areas.bif] contains   AR0602.ARE at index 0\n"
            "[data\\Areas.bif] contains   ar0603.ARE at index 1\n"
            "[data\\Areas.bif] contains    SWORD.ITM at index 2\n",
            testing::read_file(dir.file("out")));
  EXPECT_EQ("ODD.0x3", resource_names(key)[4]);
}

// Takes the bytes by value, so each case below starts from the undamaged file.
std::string with_field(std::string bytes, std::size_t at, std::uint32_t value) {
  bytes.replace(at, 4, le32(value));
  return bytes;
}

TEST(Key, BadFilesFailWithoutReadingOutOfBounds) {
  std::string good = make_key({{"a.bif"}}, {{"X", 1005, "", 0}});
  // Each case breaks one thing. A count of 0x7FFFFFFF times 14 would wrap to -14 in 32 bits and
  // pass a careless check; 0xFFFFFFF0 reads as offset -16; a count of 2 asks for one record more
  // than the file holds. The field at 24 + 4 is the name offset in the first archive record.
  const std::pair<const char*, std::string> cases[] = {
      {"short header", good.substr(0, 20)},
      {"negative archive count", with_field(good, 8, 0xFFFFFFFF)},
      {"archive table past the end", with_field(good, 8, 1000)},
      {"resource count past the end", with_field(good, 12, 2)},
      {"huge resource count", with_field(good, 12, 0x7FFFFFFF)},
      {"resource table offset past the end", with_field(good, 20, 0x7FFFFFF0)},
      {"negative table offset", with_field(good, 16, 0xFFFFFFF0)},
      {"archive name past the end", with_field(good, 24 + 4, 5000)},
  };
  for (const auto& [what, bytes] : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(load_key("k", bytes), Failure) << what;
    ::testing::internal::GetCapturedStdout();
  }
  try {
    // The text is also shorter than a header, yet the message must be the one about the signature.
    load_key("k", "KEY V2  ");
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ("not a valid KEY file (wrong sig)", e.message());
  }
}

}  // namespace
}  // namespace tazel
