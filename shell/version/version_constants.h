#pragma once
// Constants of the version file, at the root of the resource folder.

#include <cstdint>

namespace pellisar {

inline constexpr char VERSION_FILENAME[] = "version.json";
inline constexpr std::int64_t VERSION_FILE_MAX_BYTES = 64 * 1024;
inline constexpr int VERSION_JSON_INDENT = 4;
inline constexpr int VERSION_FALLBACK_MAJOR = 0;
inline constexpr int VERSION_FALLBACK_MINOR = 1;
inline constexpr int VERSION_FALLBACK_MICRO = 0;

}  // namespace pellisar
