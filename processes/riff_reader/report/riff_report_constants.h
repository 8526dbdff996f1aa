#pragma once
// Bounds and view modes of the RIFF chunk report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellisar::riff {

inline constexpr int64_t RIFF_READ_CAP_BYTES = 10485760;  // most bytes of one chunk read in Readable mode
inline constexpr int64_t RIFF_RAW_CAP_BYTES = 4096;       // most bytes of one chunk read in the raw modes
inline constexpr size_t RIFF_RAW_PREVIEW_BYTES = 32;      // bytes of one chunk shown in the raw modes
inline constexpr size_t RIFF_MAX_LOOPS = 128;             // most smpl loops and cue points listed
inline constexpr size_t RIFF_MAX_STRINGS = 50;            // most printable runs per chunk or ID3 frame
inline constexpr size_t RIFF_MAX_VALUE_CHARS = 1000;      // longest value shown for one printable run
// Most rows of one report, whatever the file holds: a file of millions of empty
// chunks (or a tag of millions of empty frames) still gives a report a tree can show.
inline constexpr int64_t RIFF_MAX_ROWS = 50000;

inline constexpr std::string_view MODE_READABLE = "Readable";
inline constexpr std::string_view MODE_HEX = "HEX Raw";
inline constexpr std::string_view MODE_ASCII = "ASCII Raw";
// The modes in the order a selector lists them.
inline constexpr std::array<std::string_view, 3> MODES = {MODE_READABLE, MODE_HEX, MODE_ASCII};

}  // namespace pellisar::riff
