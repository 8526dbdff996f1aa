#pragma once
// The New Audio File choices and the sample format they make. The card that offers
// them reads the same labels; until it exists, New Audio File takes the defaults.
// Qt-free.

#include <array>
#include <cstdint>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

inline constexpr char NEW_AUDIO_KEY_RATE[] = "sample_rate";
inline constexpr char NEW_AUDIO_KEY_DEPTH[] = "bit_depth";
inline constexpr char NEW_AUDIO_KEY_CHANNELS[] = "channels";

inline constexpr char NEW_AUDIO_RATE_DEFAULT[] = "48000";
inline constexpr std::array<const char*, 9> NEW_AUDIO_RATE_CHOICES = {
    "22050", "24000", "32000", "44100", "48000", "88200", "96000", "176400", "192000"};
inline constexpr char NEW_AUDIO_DEPTH_DEFAULT[] = "24-bit";
inline constexpr std::array<const char*, 4> NEW_AUDIO_DEPTH_CHOICES = {"8-bit", "16-bit", "24-bit", "32-bit float"};
inline constexpr char NEW_AUDIO_CHANNEL_DEFAULT[] = "Stereo";
inline constexpr std::array<const char*, 2> NEW_AUDIO_CHANNEL_CHOICES = {"Mono", "Stereo"};

struct NewAudioFormat {
    int64_t sample_rate = 0;
    int channels = 0;
    int bit_depth = 0;
    bool is_float = false;
    bool operator==(const NewAudioFormat&) const = default;
};

// Every key with its default label.
ProcessValues new_audio_defaults();

// The rate label read as a whole number (the default rate when it is not one); the
// depth label looked up ("8-bit" 8, "16-bit" 16, "24-bit" 24, "32-bit float" 32, any
// other 24); one channel for exactly "Mono", else two; float when the depth label
// ends with "float". A missing or non-text value counts as its default label.
NewAudioFormat new_audio_format(const ProcessValues& values);

}  // namespace pellisar
