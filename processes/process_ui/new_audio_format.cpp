/*
 * Turns the text labels chosen for a new audio file into the numbers of a sample format, and
 * supplies the label set to start from. Each label is fetched by key with its default standing in,
 * then read on its own, so one unusable value does not disturb the other fields.
 */
#include "process_ui/new_audio_format.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace pellisar {
namespace {

constexpr int FALLBACK_DEPTH = 24;

// Only text counts: a rate stored as the number 48000 instead of "48000" gives the fallback, just
// like a missing key.
std::string label_of(const ProcessValues& values, const char* key, const char* fallback) {
    if (!values.is_object()) return fallback;
    const auto found = values.find(key);
    return found != values.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

// A whole positive number written in decimal digits, nothing else.
std::optional<int64_t> whole_rate(std::string_view text) {
    int64_t value = 0;
    // from_chars stops at the first character that is not a digit, so the end check is what turns
    // down "48000 Hz". Overflow comes back as an error, and "-5" parses but fails the lower bound.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

int depth_of(std::string_view label) {
    if (label == "8-bit") return 8;
    if (label == "16-bit") return 16;
    if (label == "24-bit") return 24;
    if (label == "32-bit float") return 32;
    return FALLBACK_DEPTH;
}

}  // namespace

ProcessValues new_audio_defaults() {
    ProcessValues values = ProcessValues::object();
    values[NEW_AUDIO_KEY_RATE] = NEW_AUDIO_RATE_DEFAULT;
    values[NEW_AUDIO_KEY_DEPTH] = NEW_AUDIO_DEPTH_DEFAULT;
    values[NEW_AUDIO_KEY_CHANNELS] = NEW_AUDIO_CHANNEL_DEFAULT;
    return values;
}

NewAudioFormat new_audio_format(const ProcessValues& values) {
    const std::string rate = label_of(values, NEW_AUDIO_KEY_RATE, NEW_AUDIO_RATE_DEFAULT);
    const std::string depth = label_of(values, NEW_AUDIO_KEY_DEPTH, NEW_AUDIO_DEPTH_DEFAULT);
    const std::string channels = label_of(values, NEW_AUDIO_KEY_CHANNELS, NEW_AUDIO_CHANNEL_DEFAULT);
    NewAudioFormat out;
    // The default label is dereferenced unchecked, so NEW_AUDIO_RATE_DEFAULT must stay a plain
    // positive number.
    out.sample_rate = whole_rate(rate).value_or(*whole_rate(NEW_AUDIO_RATE_DEFAULT));
    out.bit_depth = depth_of(depth);
    out.channels = channels == "Mono" ? 1 : 2;
    out.is_float = depth.ends_with("float");
    return out;
}

}  // namespace pellisar
