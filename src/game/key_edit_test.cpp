/*
 * Builds small KEY files byte by byte and checks that an edited file equals the one built from the
 * remaining records alone. Both orders of the two tables are tried, since they decide which
 * offsets have to move. Input that is too short, wrongly signed or has an oversized table must
 * throw.
 */
#include "game/key_edit.h"

#include <gtest/gtest.h>

#include "base/binary.h"
#include "base/error.h"
#include "game/key.h"

namespace tazel {
namespace {

void put32(std::string& out, std::uint32_t v) {
  // Lowest byte first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
std::string resource(const std::string& name, std::uint16_t type, std::uint32_t locator) {
  std::string r = name;
  // The name is padded with NULs to 8 bytes, which with the type and locator makes a 14-byte
  // record.
  r.resize(8, '\0');
  put16(r, type);
  put32(r, locator);
  return r;
}

// A KEY laid out as `layout` says: the resource table before the archive table and its
// names (as the game writes it), or after them.
enum class Layout { ResourcesFirst, ArchivesFirst };
std::string key_file(Layout layout, const std::vector<std::string>& resources) {
  // The closing NUL is part of the stored name and of its length, 11 bytes here.
  const std::string name = std::string("data\\A.bif") + '\0';
  std::string table;
  for (const std::string& r : resources) table += r;
  const std::size_t first = 24;
  // With the archives first, the resources start at 24 + 12 + 11 = 47, after the one archive
  // record and its name.
  const std::size_t resources_at =
      layout == Layout::ResourcesFirst ? first : first + 12 + name.size();
  const std::size_t biffs_at = layout == Layout::ResourcesFirst ? first + table.size() : first;
  std::string out = "KEY V1  ";
  put32(out, 1);
  put32(out, static_cast<std::uint32_t>(resources.size()));
  put32(out, static_cast<std::uint32_t>(biffs_at));
  put32(out, static_cast<std::uint32_t>(resources_at));
  std::string biffs;
  put32(biffs, 1234);
  // The name follows its 12-byte record, so this offset has to move together with the archive
  // table.
  put32(biffs, static_cast<std::uint32_t>(biffs_at + 12));
  put16(biffs, static_cast<std::uint32_t>(name.size()));
  put16(biffs, 1);
  biffs += name;
  out += layout == Layout::ResourcesFirst ? table + biffs : biffs + table;
  return out;
}

TEST(KeyEdit, TakesOutThePickedRecordsAndMovesTheOffsetsAfterThem) {
  const std::string a = resource("SWORD", 1005, 0x00100000), b = resource("HUM", 1016, 1),
                    c = resource("SWORD", 1006, 2);
  struct Case {
    Layout layout;
    std::vector<std::string> before, after;
  };
  // These cover one record taken out, two that are not neighbours, and none. The SWORD of type
  // 1006 must stay, as the pick looks at the type as well.
  const Case cases[] = {
      {Layout::ResourcesFirst, {a, b, c}, {b, c}},
      {Layout::ResourcesFirst, {b, a, c, a}, {b, c}},
      {Layout::ArchivesFirst, {a, b, c}, {b, c}},
      {Layout::ArchivesFirst, {b, c}, {b, c}},
  };
  const ResourcePick sword_items = [](std::string_view name, std::uint16_t type) {
    return name == "SWORD" && type == 1005;
  };
  for (const Case& c : cases) {
    const EditedKey edited = key_without_resources(key_file(c.layout, c.before), sword_items);
    EXPECT_EQ(c.before.size() - c.after.size(), edited.removed);
    // Comparing whole files checks the count, both table offsets and the name offset at once.
    EXPECT_EQ(key_file(c.layout, c.after), edited.bytes);
    // What is left still reads as a KEY with its archive.
    const KeyIndex key = load_key("chitin.key", edited.bytes);
    ASSERT_EQ(1u, key.biffs().size());
    EXPECT_EQ("data\\A.bif", key.biffs()[0].name);
    EXPECT_EQ(c.after.size(), key.resources().size());
  }
}

TEST(KeyEdit, RefusesWhatIsNoKey) {
  std::string short_table = key_file(Layout::ResourcesFirst, {resource("A", 1005, 0)});
  put32(short_table, 0);
  // The count at 12 becomes 1000, which asks for 14000 bytes from offset 24.
  store_uint32(short_table.data() + 12, 1000);
  // The second case has the right signature but not the 24 bytes of a header. The third is exactly
  // 24 bytes long, so only its signature can refuse it.
  const std::string cases[] = {"", "KEY V1  ", std::string("BIFFV1  ") + std::string(16, '\0'),
                               short_table};
  for (const std::string& bytes : cases)
    EXPECT_THROW(key_without_resources(bytes, [](std::string_view, std::uint16_t) { return true; }),
                 Failure);
}

}  // namespace
}  // namespace tazel
