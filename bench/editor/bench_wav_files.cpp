/*
 * Makes PCM WAV files of a requested length for benchmarks and reads files through once. A new
 * file is built from one block of samples in memory: a 44-byte header goes out first, then the
 * block is written repeatedly until the frame count is reached, and a commit finishes it. An
 * existing file of the expected size is reused instead. Lengths are counted in whole frames
 * throughout, so a sample is never split between channels or writes.
 */
#include "bench_wav_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"

namespace pellisar::bench {
namespace {

// Frames in the repeated pattern: about 8 MB of 24-bit stereo, few large writes.
constexpr int64_t PATTERN_FRAMES = 1 << 20;

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xff));
}

// The RIFF size field counts what follows its own 8 bytes, hence 44 - 8 = 36 on top of the data.
// Both size fields are 32 bits wide, so more than 4294967259 data bytes throws instead of
// wrapping.
std::vector<uint8_t> header_bytes(PcmShape shape, int64_t frames) {
    const int64_t data_bytes = frames * shape.bytes_per_frame();
    if (data_bytes + PATTERN_WAV_HEADER_BYTES - 8 > UINT32_MAX) throw std::invalid_argument("too large for a WAV file");
    std::vector<uint8_t> out;
    const auto text = [&](const char* four) { out.insert(out.end(), four, four + 4); };
    text("RIFF");
    put_le(out, static_cast<uint32_t>(data_bytes + PATTERN_WAV_HEADER_BYTES - 8), 4);
    text("WAVE");
    text("fmt ");
    put_le(out, 16, 4);
    put_le(out, 1, 2);
    put_le(out, static_cast<uint32_t>(shape.channels), 2);
    put_le(out, static_cast<uint32_t>(shape.rate), 4);
    put_le(out, static_cast<uint32_t>(shape.rate * shape.bytes_per_frame()), 4);
    put_le(out, static_cast<uint32_t>(shape.bytes_per_frame()), 2);
    put_le(out, static_cast<uint32_t>(shape.bits), 2);
    text("data");
    put_le(out, static_cast<uint32_t>(data_bytes), 4);
    return out;
}

// A 441 Hz tone at half scale with a little noise, interleaved, `frames` long.
std::vector<uint8_t> pattern_bytes(PcmShape shape, int64_t frames) {
    if (shape.bits != 16 && shape.bits != 24) throw std::invalid_argument("pattern files are 16 or 24 bit");
    const int bytes = shape.bits / 8;
    // The largest positive sample, 8388607 for 24 bits. Tone and jitter together stay within 0.51
    // of it, so no sample needs clipping.
    const double full = std::ldexp(1.0, shape.bits - 1) - 1.0;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(frames * shape.bytes_per_frame()));
    // A fixed seed makes the noise, and so the file, repeatable from run to run. The generator
    // relies on unsigned arithmetic wrapping at 32 bits.
    uint32_t noise = 12345;
    for (int64_t f = 0; f < frames; ++f) {
        const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(f) / shape.rate);
        for (int c = 0; c < shape.channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // The upper 24 bits scaled to [0, 1), then shifted and scaled to within 0.01 either
            // side of zero.
            const double jitter = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
            const auto sample = static_cast<int32_t>(std::lrint((tone + jitter) * full));
            // The cast keeps the two's complement bits and put_le takes the low bytes, so -1 in 24
            // bits is written as ff ff ff.
            put_le(out, static_cast<uint32_t>(sample), bytes);
        }
    }
    return out;
}

}  // namespace

void write_pattern_wav(const std::filesystem::path& path, PcmShape shape, int64_t frames) {
    const std::vector<uint8_t> pattern = pattern_bytes(shape, std::min(frames, PATTERN_FRAMES));
    const int64_t pattern_frames = static_cast<int64_t>(pattern.size()) / shape.bytes_per_frame();
    AtomicFileWriter writer(path, /*sync=*/false);
    const std::vector<uint8_t> header = header_bytes(shape, frames);
    writer.write(header.data(), header.size());
    for (int64_t done = 0; done < frames;) {
        // The last block is cut to fit: 2500000 frames go out as 1048576, 1048576 and 402848.
        const int64_t n = std::min(pattern_frames, frames - done);
        writer.write(pattern.data(), static_cast<size_t>(n * shape.bytes_per_frame()));
        done += n;
    }
    writer.commit();
}

int64_t ensure_pattern_wav(const std::filesystem::path& path, PcmShape shape, int64_t data_bytes) {
    // Rounds down to whole frames: 1000 bytes of 24-bit stereo become 166 frames, 996 data bytes
    // and a 1040-byte file.
    const int64_t frames = data_bytes / shape.bytes_per_frame();
    const auto wanted = static_cast<uintmax_t>(PATTERN_WAV_HEADER_BYTES + frames * shape.bytes_per_frame());
    std::error_code ec;
    // A missing file sets the error code and is written. The size alone decides, so after a change
    // to the pattern the old files must be deleted to be made again.
    if (std::filesystem::file_size(path, ec) != wanted || ec) write_pattern_wav(path, shape, frames);
    return frames;
}

int64_t read_through(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot read " + path.string());
    std::vector<char> buffer(8 << 20);
    int64_t total = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += got;
    ::close(fd);
    return total;
}

}  // namespace pellisar::bench
