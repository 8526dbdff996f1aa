/*
 * Turns the label texts chosen on a New Audio File card into numbers. Each label is fetched with
 * its default as fallback, then parsed or looked up, so every input yields a complete format.
 */
#include "process_ui/declarations/new_audio_format.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "process_ui/declarations/process_values.h"
#include "process_ui/declarations/level_catalogue.h"

namespace pellisar {
namespace {

constexpr int FALLBACK_DEPTH = 24;

// Values that are not an object, null for instance, give the fallback without a key lookup.
std::string label_of(const ProcessValues& values, std::string_view key, std::string_view fallback) {
    if (!values.is_object()) return std::string(fallback);
    return string_value(values, key, fallback);
}

// A whole positive number written in decimal digits, nothing else.
std::optional<int64_t> whole_rate(std::string_view text) {
    // Parsing stops at the first non-digit, so "48000 Hz" is refused by the end check.
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

int depth_of(std::string_view label) {
    // "Keep" (0) and an unlisted label both become 0 here, then the fallback depth.
    const int bits = CONVERT_DEPTH_BY_LABEL.find(label).value_or(0);
    return bits > 0 ? bits : FALLBACK_DEPTH;
}

}  // namespace

ProcessValues new_audio_defaults() { return NEW_AUDIO_SPEC.defaults(); }

NewAudioFormat new_audio_format(const ProcessValues& values) {
    const std::string rate = label_of(values, NEW_AUDIO_KEY_RATE, NEW_AUDIO_RATE_DEFAULT);
    const std::string depth = label_of(values, NEW_AUDIO_KEY_DEPTH, NEW_AUDIO_DEPTH_DEFAULT);
    const std::string channels = label_of(values, NEW_AUDIO_KEY_CHANNELS, NEW_AUDIO_CHANNEL_DEFAULT);
    NewAudioFormat out;
    // The default is parsed on every call and dereferenced unchecked, so its label must stay a
    // positive whole number.
    out.sample_rate = whole_rate(rate).value_or(*whole_rate(NEW_AUDIO_RATE_DEFAULT));
    out.bit_depth = depth_of(depth);
    out.channels = channels == NEW_AUDIO_CHANNEL_MONO ? 1 : 2;
    out.is_float = depth.ends_with("float");
    return out;
}

}  // namespace pellisar
