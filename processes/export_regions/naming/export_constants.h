#pragma once
// Constants of Export Regions: the card's size and defaults, the stamp's format and the
// frames each file is written at a time.

#include <cstdint>
#include <string_view>

namespace pellisar {

inline constexpr int EXPORT_CARD_W = 560;
inline constexpr int EXPORT_CARD_H = 460;
inline constexpr std::string_view EXPORT_PREFIX_DEFAULT = "";
// Local time: year, month, day, a hyphen, hour, minute, second, all zero-padded.
inline constexpr const char* EXPORT_TIMESTAMP_FORMAT = "%Y%m%d-%H%M%S";
// Frames pulled through a region's reader per write step: the memory of a whole batch.
inline constexpr int64_t EXPORT_CHUNK_FRAMES = 1000000;
// Names listed in the refusal line before "…".
inline constexpr int EXPORT_NAMES_SHOWN = 3;

}  // namespace pellisar
