// The program's version constants, shown in the usage banner, the log header and banners.
#pragma once

namespace tazel {

inline constexpr const char* version = "73";
inline constexpr const char* release_name = "string-set-tra";

}  // namespace tazel
