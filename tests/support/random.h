// A small deterministic random generator for tests, the same on every platform, so that
// randomized cases repeat exactly from their seed.
#pragma once

#include <cstdint>
#include <vector>

namespace tazel::testing {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next();
  // A number in 0 .. n-1 (0 when n is 0).
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[below(static_cast<std::uint32_t>(list.size()))];
  }

 private:
  std::uint64_t state_;
};

}  // namespace tazel::testing
