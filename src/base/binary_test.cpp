/*
 * Checks the field readers and writers against literal bytes, including sign handling, padding and
 * reads that run past the end.
 */
#include "base/binary.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace tazel {
namespace {

TEST(Binary, ReadsLittleEndianFields) {
  std::string bytes("\x01\x02\x03\x84\xFF", 5);
  // The last byte, 0x84, becomes the highest one and sets the sign bit.
  EXPECT_EQ(static_cast<std::int32_t>(0x84030201), read_int32(bytes, 0));
  EXPECT_EQ(0x0201, read_uint16(bytes, 0));
  EXPECT_EQ(0xFF, read_uint8(bytes, 4));
  EXPECT_EQ(-1, read_int32(std::string(4, '\xFF'), 0));
}

TEST(Binary, WritersMirrorReaders) {
  EXPECT_EQ(std::string("\xFE\xFF\xFF\xFF", 4), write_int32(-2));
  // Only the low 16 bits, 0x1234, are written, low byte first.
  EXPECT_EQ(std::string("\x34\x12", 2), write_uint16(0x51234));
  EXPECT_EQ(-123456, read_int32(write_int32(-123456), 0));
}

TEST(Binary, FixedTextFields) {
  EXPECT_EQ(std::string("ABC\0\0\0\0\0", 8), pad_to("ABC", 8));
  EXPECT_EQ("ABCDEFGH", pad_to("ABCDEFGHIJ", 8));
  // The explicit length keeps the bytes after the NUL in the input, so the cut is really
  // exercised.
  EXPECT_EQ("AB", read_fixed_text(std::string("AB\0CD", 5), 0, 5));
  EXPECT_EQ("ABCDE", read_fixed_text("ABCDEF", 0, 5));
}

TEST(Binary, ReadsPastTheEndFail) {
  EXPECT_THROW(read_int32("abc", 0), Failure);
  // Offset 2 is inside the text, but only one of the two bytes is left.
  EXPECT_THROW(read_uint16("abc", 2), Failure);
  EXPECT_THROW(read_fixed_text("abc", 1, 8), Failure);
  EXPECT_THROW(read_uint8("", 0), Failure);
}

}  // namespace
}  // namespace tazel
