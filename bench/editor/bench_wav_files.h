#pragma once
// WAV files for the editor's benchmarks: PCM files of a repeating pattern, written through
// the atomic writer (an interrupted run never leaves a short file to be reused), and a
// read-through that brings a file into the page cache.

#include <cstdint>
#include <filesystem>

namespace pellisar::bench {

struct PcmShape {
    int rate = 48000;
    int channels = 2;
    int bits = 24;

    int64_t bytes_per_frame() const { return static_cast<int64_t>(channels) * (bits / 8); }
};

// Bytes before the data of the files written here (RIFF, fmt and data headers).
inline constexpr int64_t PATTERN_WAV_HEADER_BYTES = 44;

// Writes `frames` frames of `shape` (PCM 16 or 24 bit) to `path`: a tone and a little
// noise, one pattern repeated to the end.
void write_pattern_wav(const std::filesystem::path& path, PcmShape shape, int64_t frames);

// The frames of a pattern file of about `data_bytes` (whole frames) at `path`, written
// only when no file of that size is there yet; kept for the next run.
int64_t ensure_pattern_wav(const std::filesystem::path& path, PcmShape shape, int64_t data_bytes);

// Reads the whole file once and returns the bytes read.
int64_t read_through(const std::filesystem::path& path);

}  // namespace pellisar::bench
