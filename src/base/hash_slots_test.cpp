#include "base/hash_slots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tazel {
namespace {

// Items stored under hashes that collide on purpose (only 8 distinct ones), through several
// growths: each is found by its own hash and value, and nothing else is.
TEST(HashSlots, FindsEveryItemAmongCollidingHashes) {
  std::vector<std::string> items;
  HashSlots slots;
  auto find = [&](const std::string& item) {
    return slots.find(item.size() % 8, [&](std::int32_t i) { return items[i] == item; });
  };
  for (int i = 0; i < 3000; ++i) {
    items.push_back(std::string(i % 50, 'a') + std::to_string(i));
    slots.insert(items.back().size() % 8, i);
  }
  for (int i = 0; i < 3000; i += 7) EXPECT_EQ(i, find(items[i]));
  EXPECT_EQ(-1, find("missing"));
  slots.clear();
  EXPECT_EQ(-1, find(items[0]));
}

}  // namespace
}  // namespace tazel
