#pragma once
// The sample format record shared by the reader, the stores and the writer, and
// the codec's user-facing error.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pellisar {

inline constexpr int WAVE_FORMAT_PCM = 1;
inline constexpr int WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr int WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A file that cannot be read as a WAV, or a format that cannot be written.
// The message is shown to the user unchanged.
class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WavFormat {
    int64_t sample_rate = 0;
    int channels = 0;
    int bit_depth = 0;  // container width for PCM, 32 or 64 for float
    bool is_float = false;
    uint32_t channel_mask = 0;
    bool extensible = false;

    bool operator==(const WavFormat&) const = default;
};

// Divisor between PCM integer codes and floats; 0 for a width PCM cannot use.
inline constexpr double pcm_scale(int bits) {
    switch (bits) {
        case 8: return 128.0;
        case 16: return 32768.0;
        case 24: return 8388608.0;
        case 32: return 2147483648.0;
        default: return 0.0;
    }
}

// Bytes one interleaved frame takes in the data chunk (never 0). `container_bytes`
// is the width of each sample's container in the file when it is wider than the
// sample (some writers put 24-bit samples in 4-byte containers); 0 means packed.
inline int64_t bytes_per_frame(const WavFormat& fmt, int container_bytes = 0) {
    const int64_t b = container_bytes > 0 ? static_cast<int64_t>(fmt.channels) * container_bytes
                                          : static_cast<int64_t>(fmt.channels) * fmt.bit_depth / 8;
    return b > 0 ? b : 1;
}

}  // namespace pellisar
