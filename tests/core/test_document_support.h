#pragma once
// Documents over small memory stores, an event recorder, and tiny WAV files written
// with the project's own writer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/wave_document.h"
#include "test_segment_support.h"

namespace document_test {

using namespace pellisar;

// A document of `frames` ramp frames (segment_test::ramp_value) in one memory store.
inline std::shared_ptr<WaveDocument> ramp_document(int64_t frames, int channels = 2, DocumentOptions options = {}) {
    auto content = segment_list_from_store(segment_test::ramp_store(channels, frames));
    return std::make_shared<WaveDocument>(std::move(content), 48000, std::move(options));
}

// A content list of `frames` ramp frames, for content swaps.
inline SegmentListPtr ramp_list(int64_t frames, int channels = 2) {
    return segment_list_from_store(segment_test::ramp_store(channels, frames));
}

struct Event {
    std::string name;
    EventValues values;
    bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    os << e.name;
    if (e.values.start) os << " start=" << *e.values.start;
    if (e.values.end) os << " end=" << *e.values.end;
    if (e.values.frame) os << " frame=" << *e.values.frame;
    if (e.values.dirty) os << " dirty=" << *e.values.dirty;
    return os;
}

// Records every event a document sends, from construction on.
class Recorder {
public:
    explicit Recorder(WaveDocument& doc) {
        _handle = doc.add_listener([this](std::string_view name, const EventValues& v) {
            events.push_back({std::string(name), v});
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.name);
        return out;
    }
    void clear() { events.clear(); }

    std::vector<Event> events;

private:
    ListenerHandle _handle;
};

// A 16-bit PCM file of `frames` frames whose sample (c, f) is ((f % 64) − 32 + c) / 128.
inline std::filesystem::path write_test_wav(const std::filesystem::path& path, int64_t frames, int channels,
                                            const WriteOptions& options = {}, int bits = 16) {
    WavFormat fmt;
    fmt.sample_rate = 44100;
    fmt.channels = channels;
    fmt.bit_depth = bits;
    write_wav_stream(
        path,
        [&](int64_t start, int64_t count) {
            Block b(channels, count);
            for (int64_t c = 0; c < channels; ++c)
                for (int64_t i = 0; i < count; ++i)
                    b.at(c, i) = static_cast<float>(((start + i) % 64) - 32 + c) / 128.0f;
            return b;
        },
        frames, fmt, options);
    return path;
}

}  // namespace document_test
