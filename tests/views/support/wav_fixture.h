#pragma once
// Small WAV files written by the views' tests with the core's writer and opened as the
// editor opens them, so node windows and waveforms face real documents.

#include <cmath>
#include <filesystem>
#include <string>

#include "helpers_dsp/wav_codec/wav_writer.h"
#include "nodes/open_document.h"
#include "temp_dir.h"

namespace pellisar::test {

// A 16-bit sine of `frames` frames on every channel (each channel a little louder).
inline std::filesystem::path write_sine_wav(const std::filesystem::path& path, int channels, int64_t frames,
                                            int64_t rate = 48000) {
    WavFormat fmt;
    fmt.sample_rate = rate;
    fmt.channels = channels;
    fmt.bit_depth = 16;
    write_wav_stream(
        path,
        [channels](int64_t start, int64_t count) {
            Block b(channels, count);
            for (int64_t c = 0; c < channels; ++c)
                for (int64_t i = 0; i < count; ++i)
                    b.at(c, i) = float((0.3 + 0.1 * double(c)) * std::sin(double(start + i) * 0.05));
            return b;
        },
        frames, fmt);
    return path;
}

// A folder of fixtures and the documents opened from them.
class WavFixtures {
public:
    WaveDocumentPtr open(const std::string& name, int channels, int64_t frames, int64_t rate = 48000) {
        return open_document(write_sine_wav(_dir.path() / name, channels, frames, rate));
    }
    const std::filesystem::path& dir() const { return _dir.path(); }

private:
    TempDir _dir;
};

}  // namespace pellisar::test
