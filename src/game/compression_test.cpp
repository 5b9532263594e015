/*
 * Checks that packed data comes back unchanged and that damaged data throws a Failure. The helpers
 * build both compressed archive layouts with deflate_stream itself, so the archive tests exercise
 * both directions of the code.
 */
#include "game/compression.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tazel {
namespace {

// Four bytes, lowest first: 308 becomes 34 01 00 00 in hexadecimal.
std::string field(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

const std::string k_plain = "BIFFV1  " + std::string(200, 'x') + std::string(100, '\0');

// `block` must not be 0, or the loop would never advance. The last part may be shorter: 308 bytes
// in blocks of 64 give four full blocks and one of 52.
std::string in_blocks(const std::string& plain, std::size_t block) {
  std::string out = "BIFCV1.0" + field(static_cast<std::uint32_t>(plain.size()));
  for (std::size_t at = 0; at < plain.size(); at += block) {
    const std::string part = plain.substr(at, block);
    const std::string packed = deflate_stream(part, 9);
    out += field(static_cast<std::uint32_t>(part.size())) +
           field(static_cast<std::uint32_t>(packed.size())) + packed;
  }
  return out;
}

std::string in_one_stream(const std::string& plain) {
  // The closing zero byte counts towards the name's length, making it 9.
  const std::string name = std::string("AREA.BIF") + '\0';
  const std::string packed = deflate_stream(plain, 6);
  return "BIF V1.0" + field(static_cast<std::uint32_t>(name.size())) + name +
         field(static_cast<std::uint32_t>(plain.size())) +
         field(static_cast<std::uint32_t>(packed.size())) + packed;
}

TEST(Compression, StreamsGoBackToWhatTheyHeld) {
  for (std::int64_t level = 0; level <= 9; ++level) {
    const std::string packed = deflate_stream(k_plain, level);
    EXPECT_EQ(k_plain, inflate_stream(packed, static_cast<std::int64_t>(k_plain.size())));
  }
  // Even empty data packs into a stream with a header and checksum, so this is not the same as
  // inflating no input.
  EXPECT_EQ("", inflate_stream(deflate_stream("", 9), 0));
}

TEST(Compression, CompressedArchivesGiveThePlainOne) {
  EXPECT_EQ(k_plain, decompressed_archive(in_blocks(k_plain, 64)));
  // A block size above the 308 bytes gives a single block.
  EXPECT_EQ(k_plain, decompressed_archive(in_blocks(k_plain, 1000)));
  EXPECT_EQ(k_plain, decompressed_archive(in_one_stream(k_plain)));
  EXPECT_EQ(std::nullopt, decompressed_archive(k_plain));
  EXPECT_EQ(std::nullopt, decompressed_archive(""));
}

TEST(Compression, DamagedDataFails) {
  const std::string packed = deflate_stream(k_plain, 9);
  const std::int64_t size = static_cast<std::int64_t>(k_plain.size());
  // One less than the true size fills the spare output byte; one more leaves the stream short of
  // its claim.
  EXPECT_THROW(inflate_stream(packed, size - 1), Failure);
  EXPECT_THROW(inflate_stream(packed, size + 1), Failure);
  EXPECT_THROW(inflate_stream(packed.substr(0, packed.size() / 2), size), Failure);
  EXPECT_THROW(inflate_stream(packed + "more", size), Failure);
  EXPECT_THROW(inflate_stream("not zlib at all", 10), Failure);
  EXPECT_THROW(inflate_stream(packed, -1), Failure);
  EXPECT_THROW(inflate_stream(packed, std::int64_t{1} << 40), Failure);
  EXPECT_THROW(deflate_stream(k_plain, 10), Failure);
  EXPECT_THROW(deflate_stream(k_plain, -1), Failure);

  const std::string blocks = in_blocks(k_plain, 64);
  std::string overstated = blocks;
  // Each block stays valid, so only the comparison after the last block can notice the 5 missing
  // bytes.
  overstated.replace(8, 4, field(static_cast<std::uint32_t>(k_plain.size() + 5)));
  // The bare signature is recognised as a compressed archive, so it has to fail, not give nullopt.
  // The 30-byte cut leaves one byte of the stream, which starts at 29.
  const std::string archives[] = {
      blocks.substr(0, blocks.size() - 3),  // the last stream cut off
      blocks.substr(0, 14),                 // a block header cut off
      overstated,
      "BIFCV1.0",
      in_one_stream(k_plain).substr(0, 30),
  };
  for (const std::string& archive : archives)
    EXPECT_THROW(decompressed_archive(archive), Failure) << archive.size();
}

}  // namespace
}  // namespace tazel
