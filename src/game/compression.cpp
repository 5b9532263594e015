/*
 * Inflates and deflates zlib streams held in memory, and turns two kinds of compressed archive
 * back into plain bytes. decompressed_archive picks the kind by the first eight bytes; the block
 * and single-stream readers check the stated sizes against the input and hand each stream to
 * inflate_stream. That function returns exactly the stated number of bytes or throws, and the
 * block reader's running total depends on it. No state is kept between calls.
 */
#include "game/compression.h"

#include <fmt/printf.h>
#include <zlib.h>

#include <algorithm>

#include "base/binary.h"
#include "base/error.h"
#include "base/files.h"

namespace tazel {
namespace {

// A compressed archive of blocks: "BIFCV1.0", the plain archive's size, then blocks of
// (inflated size, deflated size, stream).
constexpr std::string_view k_block_signature{"BIFCV1.0", 8};
constexpr std::size_t k_block_header = 12;
constexpr std::size_t k_block_sizes = 8;
// A compressed archive in one stream: "BIF V1.0", the length of a name, the name, the
// inflated and the deflated size, the stream.
constexpr std::string_view k_stream_signature{"BIF V1.0", 8};
// Deflate makes at most this many bytes of each byte of its stream.
constexpr std::size_t k_deflate_ratio = 1032;

std::string zlib_error(int code) {
  switch (code) {
    case Z_DATA_ERROR:
      return "the data is not a valid zlib stream";
    case Z_MEM_ERROR:
      return "zlib ran out of memory";
    case Z_BUF_ERROR:
      // This wording fits because inflate_stream sorts out the other cause of Z_BUF_ERROR, a full
      // output buffer, before it asks for a message.
      return "the zlib stream ends too soon";
    default:
      return fmt::sprintf("zlib error %d", code);
  }
}

std::string from_blocks(std::string_view bytes) {
  require_bytes(bytes, 0, k_block_header);
  const std::uint32_t total = read_uint32(bytes, 8);
  // Checked before any block is inflated, since the total bounds how far `plain` may grow.
  if (total > k_max_file_size)
    throw Failure(
        fmt::sprintf("the compressed archive holds %d bytes, more than can be read", total));
  std::string plain;
  std::size_t at = k_block_header;
  while (at < bytes.size()) {
    // Leftovers of 1 to 7 bytes cannot hold the two sizes and count as damage, not as padding.
    if (bytes.size() - at < k_block_sizes)
      throw Failure(fmt::sprintf("a block header at %d is cut off", at));
    const std::uint32_t inflated = read_uint32(bytes, at);
    const std::uint32_t deflated = read_uint32(bytes, at + 4);
    at += k_block_sizes;
    // `at` is at most bytes.size() here, so the subtraction cannot wrap, as adding a large
    // `deflated` to a narrow offset could.
    if (deflated > bytes.size() - at)
      throw Failure(fmt::sprintf("a block of %d bytes at %d does not fit in %d bytes", deflated, at,
                                 bytes.size()));
    // plain.size() never passes `total`, because this check precedes each append and
    // inflate_stream returns exactly `inflated` bytes.
    if (inflated > total - plain.size())
      throw Failure(fmt::sprintf("the blocks hold more than the %d bytes stated", total));
    plain += inflate_stream(bytes.substr(at, deflated), inflated);
    at += deflated;
  }
  // Too many bytes were refused in the loop, so only a shortfall can get here.
  if (plain.size() != total)
    throw Failure(fmt::sprintf("the blocks hold %d bytes, not the %d stated", plain.size(), total));
  return plain;
}

std::string from_stream(std::string_view bytes) {
  const std::uint32_t name_size = read_uint32(bytes, 8);
  if (name_size > bytes.size()) throw Failure("the compressed archive's name is cut off");
  // The name is skipped unread. A name of 9 bytes puts the sizes at 21 and the stream at 29.
  const std::size_t sizes = 12 + static_cast<std::size_t>(name_size);
  const std::uint32_t inflated = read_uint32(bytes, sizes);
  const std::uint32_t deflated = read_uint32(bytes, sizes + 4);
  const std::size_t data = sizes + 8;
  if (deflated > bytes.size() - data)
    throw Failure(fmt::sprintf("a stream of %d bytes at %d does not fit in %d bytes", deflated,
                               data, bytes.size()));
  return inflate_stream(bytes.substr(data, deflated), inflated);
}

}  // namespace

std::string inflate_stream(std::string_view data, std::int64_t expected_size) {
  // The range also keeps the spare byte added below within zlib's 32-bit output count.
  if (expected_size < 0 || expected_size > k_max_file_size)
    throw Failure(fmt::sprintf("%d bytes cannot be inflated: the size is not 0-%d", expected_size,
                               k_max_file_size));
  // One byte more than stated, so that a stream holding more is told from one that fits;
  // no more than deflate can make of the input, so that a size from data cannot make the
  // program allocate without need.
  const std::size_t most = data.size() * k_deflate_ratio + 1024;
  std::string out(std::min(static_cast<std::size_t>(expected_size) + 1, most), '\0');
  z_stream stream{};
  // The buffer is allocated before this call, so a failed allocation cannot leave zlib's state
  // unreleased.
  if (int code = inflateInit(&stream); code != Z_OK) throw Failure(zlib_error(code));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // All input and room are given at once, so one call must reach the end of the stream; anything
  // short of it is an error code.
  const int code = inflate(&stream, Z_FINISH);
  const std::size_t produced = out.size() - stream.avail_out;
  const std::size_t unread = stream.avail_in;
  // Released before the checks, as each of them may throw.
  inflateEnd(&stream);
  // Z_BUF_ERROR with no room left means the stream holds more than stated, which the next check
  // reports; with room left, the input ran out.
  if (code != Z_STREAM_END && !(code == Z_BUF_ERROR && stream.avail_out == 0))
    throw Failure(zlib_error(code));
  if (code != Z_STREAM_END || produced != static_cast<std::size_t>(expected_size))
    throw Failure(fmt::sprintf("the zlib stream holds %s bytes, not the %d stated",
                               code == Z_STREAM_END ? std::to_string(produced) : "more",
                               expected_size));
  if (unread != 0)
    throw Failure(fmt::sprintf("%d bytes follow the end of the zlib stream", unread));
  // Drops the spare byte, which a fitting stream leaves unused.
  out.resize(produced);
  return out;
}

std::string deflate_stream(std::string_view data, std::int64_t level) {
  // This also refuses -1, which zlib itself would take as its default level.
  if (level < 0 || level > 9)
    throw Failure(fmt::sprintf("the compression level %d is not 0-9", level));
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // `size` goes in as the buffer's capacity and comes back as the stream's length. compressBound
  // covers the worst case, so one call is enough.
  const int code = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()),
                             static_cast<uLong>(data.size()), static_cast<int>(level));
  if (code != Z_OK) throw Failure(zlib_error(code));
  out.resize(size);
  return out;
}

std::optional<std::string> decompressed_archive(std::string_view bytes) {
  // On input shorter than eight bytes substr gives what there is, which matches neither signature.
  if (bytes.substr(0, 8) == k_block_signature) return from_blocks(bytes);
  if (bytes.substr(0, 8) == k_stream_signature) return from_stream(bytes);
  return std::nullopt;
}

}  // namespace tazel
