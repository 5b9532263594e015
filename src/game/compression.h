// zlib streams in game data (through Debian's zlib): a stream inflated to the size its
// container states or deflated at a level, and compressed BIFF archives ("BIFCV1.0" in
// blocks, "BIF V1.0" in one stream) turned back into the plain archive they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tazel {

// The bytes a zlib stream holds. Fails with a Failure when `data` is not one whole zlib
// stream, when it holds any other number of bytes than `expected_size`, or when that size
// passes the file-size limit.
std::string inflate_stream(std::string_view data, std::int64_t expected_size);

// `data` as one zlib stream at `level` (0 stores, 9 compresses most); fails on a level
// outside 0-9.
std::string deflate_stream(std::string_view data, std::int64_t level);

// The plain BIFF V1 archive a compressed archive holds, or nothing when `bytes` is not a
// compressed archive. Fails when a compressed archive's header, blocks or streams are
// damaged.
std::optional<std::string> decompressed_archive(std::string_view bytes);

}  // namespace tazel
