/*
 * Advances a 64-bit linear congruential state, wrapping modulo 2^64, and returns its upper 31
 * bits.
 */
#include "support/random.h"

namespace tazel::testing {

std::uint32_t Random::next() {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<std::uint32_t>(state_ >> 33);
}

}  // namespace tazel::testing
