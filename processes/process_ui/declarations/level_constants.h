#pragma once
// Keys, ranges, defaults and choice tables of the level, fade, trim and format
// processes and of the New Audio File card. Labels are what the values maps carry;
// the appliers compare them as texts or look them up in the tables here.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "common/core_constants.h"

namespace pellisar {

// Gain
inline constexpr std::string_view GAIN_KEY_DB = "gain_db";
inline constexpr double GAIN_DB_DEFAULT = 0.0;
inline constexpr double GAIN_DB_MIN = -60.0;
inline constexpr double GAIN_DB_MAX = 24.0;
inline constexpr double GAIN_DB_STEP = 0.5;
inline constexpr int GAIN_DB_DECIMALS = 1;

// Normalize (its mode labels NORMALIZE_MODE_SET and NORMALIZE_MODE_CEILING are the
// gain rule's, in core)
inline constexpr std::string_view NORMALIZE_KEY_TARGET_DB = "target_db";
inline constexpr std::string_view NORMALIZE_KEY_MODE = "mode";
inline constexpr std::string_view NORMALIZE_KEY_PER_CHANNEL = "per_channel";
inline constexpr double NORMALIZE_TARGET_DB_DEFAULT = -1.0;
inline constexpr double NORMALIZE_TARGET_DB_MIN = -60.0;
inline constexpr double NORMALIZE_TARGET_DB_MAX = 0.0;
inline constexpr double NORMALIZE_TARGET_DB_STEP = 0.1;
inline constexpr int NORMALIZE_TARGET_DB_DECIMALS = 1;
inline constexpr std::array<std::string_view, 2> NORMALIZE_MODES = {NORMALIZE_MODE_SET, NORMALIZE_MODE_CEILING};
inline constexpr std::string_view NORMALIZE_MODE_DEFAULT = NORMALIZE_MODE_SET;
inline constexpr bool NORMALIZE_PER_CHANNEL_DEFAULT = false;

// Fade In and Fade Out (the shape table FADE_SHAPE_LABELS and the units are in core)
inline constexpr std::string_view FADE_KEY_SHAPE = "shape";
inline constexpr std::string_view FADE_KEY_UNIT = "unit";
inline constexpr std::string_view FADE_KEY_LENGTH = "length";
inline constexpr std::array<std::string_view, FADE_SHAPE_LABELS.size()> FADE_SHAPE_CHOICES = [] {
    std::array<std::string_view, FADE_SHAPE_LABELS.size()> labels{};
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = FADE_SHAPE_LABELS[i].first;
    return labels;
}();
inline constexpr std::string_view FADE_SHAPE_LABEL_DEFAULT = FADE_SHAPE_LABELS[0].first;
inline constexpr std::array<std::string_view, 2> FADE_UNITS = {FADE_UNIT_TIME, FADE_UNIT_PERCENT};
inline constexpr int FADE_MS_MIN = 1;
inline constexpr int FADE_MS_MAX = 10000;
inline constexpr int FADE_MS_STEP = 10;
inline constexpr int FADE_MS_DEFAULT = 500;
inline constexpr int FADE_PCT_MIN = 1;
inline constexpr int FADE_PCT_MAX = 100;
inline constexpr int FADE_PCT_STEP = 1;
inline constexpr int FADE_PCT_DEFAULT = 25;

// Trim Silence
inline constexpr std::string_view TRIM_KEY_TRIM_START = "trim_start";
inline constexpr std::string_view TRIM_KEY_START_THRESHOLD_DB = "start_threshold_db";
inline constexpr std::string_view TRIM_KEY_TRIM_END = "trim_end";
inline constexpr std::string_view TRIM_KEY_END_THRESHOLD_DB = "end_threshold_db";
// The single threshold of the older layout, carried onto both ends when read back.
inline constexpr std::string_view TRIM_KEY_LEGACY_THRESHOLD_DB = "threshold_db";
inline constexpr bool TRIM_START_DEFAULT = true;
inline constexpr bool TRIM_END_DEFAULT = true;
inline constexpr double TRIM_THRESHOLD_DB_DEFAULT = -60.0;
inline constexpr double TRIM_THRESHOLD_DB_MIN = -90.0;
inline constexpr double TRIM_THRESHOLD_DB_MAX = -1.0;
inline constexpr double TRIM_THRESHOLD_DB_STEP = 1.0;
inline constexpr int TRIM_THRESHOLD_DB_DECIMALS = 1;

// The exact Trim
inline constexpr std::string_view TRIM_KEY_MODE = "mode";
inline constexpr std::string_view TRIM_KEY_UNIT = "unit";
inline constexpr std::string_view TRIM_KEY_LENGTH = "length";
inline constexpr std::string_view TRIM_KEY_START = "start";
inline constexpr std::string_view TRIM_KEY_END = "end";
inline constexpr std::string_view TRIM_MODE_TO_LENGTH = "To length";
inline constexpr std::string_view TRIM_MODE_FROM_START = "From start";
inline constexpr std::string_view TRIM_MODE_FROM_END = "From end";
inline constexpr std::string_view TRIM_MODE_BOTH = "From both ends";
inline constexpr std::array<std::string_view, 4> TRIM_MODES = {TRIM_MODE_TO_LENGTH, TRIM_MODE_FROM_START,
                                                               TRIM_MODE_FROM_END, TRIM_MODE_BOTH};
inline constexpr std::string_view TRIM_MODE_DEFAULT = TRIM_MODE_TO_LENGTH;
inline constexpr std::string_view TRIM_UNIT_MS = "Milliseconds";
inline constexpr std::string_view TRIM_UNIT_SAMPLES = "Samples";
inline constexpr std::array<std::string_view, 2> TRIM_UNITS = {TRIM_UNIT_MS, TRIM_UNIT_SAMPLES};
inline constexpr std::string_view TRIM_UNIT_DEFAULT = TRIM_UNIT_MS;
inline constexpr double TRIM_MS_DEFAULT = 1000.0;
inline constexpr double TRIM_MS_CEILING = 86400000.0;  // one day
inline constexpr int64_t TRIM_SAMPLES_DEFAULT = 48000;  // whatever the file's rate
inline constexpr int64_t TRIM_SAMPLES_CEILING = 2000000000;

// Convert
inline constexpr std::string_view CONVERT_KEY_RATE = "sample_rate";
inline constexpr std::string_view CONVERT_KEY_DEPTH = "bit_depth";
inline constexpr std::string_view CONVERT_KEY_DITHER = "dither";
inline constexpr std::string_view CONVERT_KEEP = "Keep";
inline constexpr std::array<int64_t, 9> CONVERT_SAMPLE_RATES = {22050, 24000, 32000, 44100, 48000,
                                                                88200, 96000, 176400, 192000};
// "Keep", then the rates of CONVERT_SAMPLE_RATES as texts.
inline constexpr std::array<std::string_view, CONVERT_SAMPLE_RATES.size() + 1> CONVERT_RATE_CHOICES = {
    CONVERT_KEEP, "22050", "24000", "32000", "44100", "48000", "88200", "96000", "176400", "192000"};
// (depth label, bits), in the order the card lists them: 32 stands for 32-bit float,
// and 0 for "Keep", which leaves the depth as it is.
inline constexpr std::array<std::pair<std::string_view, int>, 5> CONVERT_DEPTH_LABELS = {{
    {CONVERT_KEEP, 0},
    {"8-bit", 8},
    {"16-bit", 16},
    {"24-bit", 24},
    {"32-bit float", 32},
}};
// CONVERT_DEPTH_LABELS looked up by label: CONVERT_DEPTH_BY_LABEL.find("16-bit") is 16,
// find("Keep") is 0; a label not in the table gives std::nullopt.
struct ConvertDepthByLabel {
    constexpr std::optional<int> find(std::string_view label) const {
        for (const auto& [shown, bits] : CONVERT_DEPTH_LABELS)
            if (shown == label) return bits;
        return std::nullopt;
    }
};
inline constexpr ConvertDepthByLabel CONVERT_DEPTH_BY_LABEL{};
inline constexpr std::array<std::string_view, CONVERT_DEPTH_LABELS.size()> CONVERT_DEPTH_CHOICES = [] {
    std::array<std::string_view, CONVERT_DEPTH_LABELS.size()> labels{};
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = CONVERT_DEPTH_LABELS[i].first;
    return labels;
}();
inline constexpr bool CONVERT_DITHER_DEFAULT = true;

// New Audio File: Convert's rate and depth choices without "Keep"
inline constexpr std::string_view NEW_AUDIO_KEY_RATE = "sample_rate";
inline constexpr std::string_view NEW_AUDIO_KEY_DEPTH = "bit_depth";
inline constexpr std::string_view NEW_AUDIO_KEY_CHANNELS = "channels";
inline constexpr std::span<const std::string_view> NEW_AUDIO_RATE_CHOICES{CONVERT_RATE_CHOICES.data() + 1,
                                                                         CONVERT_RATE_CHOICES.size() - 1};
inline constexpr std::string_view NEW_AUDIO_RATE_DEFAULT = "48000";
inline constexpr std::span<const std::string_view> NEW_AUDIO_DEPTH_CHOICES{CONVERT_DEPTH_CHOICES.data() + 1,
                                                                          CONVERT_DEPTH_CHOICES.size() - 1};
inline constexpr std::string_view NEW_AUDIO_DEPTH_DEFAULT = "24-bit";
inline constexpr std::string_view NEW_AUDIO_CHANNEL_MONO = "Mono";
inline constexpr std::string_view NEW_AUDIO_CHANNEL_STEREO = "Stereo";
inline constexpr std::array<std::string_view, 2> NEW_AUDIO_CHANNEL_CHOICES = {NEW_AUDIO_CHANNEL_MONO,
                                                                              NEW_AUDIO_CHANNEL_STEREO};
inline constexpr std::string_view NEW_AUDIO_CHANNEL_DEFAULT = NEW_AUDIO_CHANNEL_STEREO;

}  // namespace pellisar
