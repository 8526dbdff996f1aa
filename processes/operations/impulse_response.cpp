#include "operations/impulse_response.h"

#include "helpers_dsp/resample.h"
#include "helpers_dsp/wav_codec/wav_reader.h"

namespace pellisar {

ImpulseHeader scan_impulse_response(const std::filesystem::path& path) {
    const WavScan scan = scan_wav(path);
    return {scan.fmt.channels, scan.fmt.sample_rate, scan.frames};
}

int64_t ImpulseHeader::frames_at(int64_t rate) const { return resampled_frames(frames, sample_rate, rate); }

Block read_impulse_response(const std::filesystem::path& path, int64_t rate) {
    WavData data = read_wav(path);
    if (data.fmt.sample_rate == rate) return std::move(data.samples);
    return resample_quality(data.samples, data.fmt.sample_rate, rate);
}

}  // namespace pellisar
