/*
 * Takes format and length from a WAV file's header, predicts its length at another rate, and
 * decodes it with resampling only where the rates differ.
 */
#include "operations/impulse_response.h"

#include "helpers_dsp/resample.h"
#include "helpers_dsp/wav_codec/wav_reader.h"

namespace pellisar {

ImpulseHeader scan_impulse_response(const std::filesystem::path& path) {
    const WavScan scan = scan_wav(path);
    return {scan.fmt.channels, scan.fmt.sample_rate, scan.frames};
}

int64_t ImpulseHeader::frames_at(int64_t rate) const { return resampled_frames(frames, sample_rate, rate); }

Block read_impulse_response(const std::filesystem::path& path, int64_t rate, const ImpulseReadRun& run) {
    const auto phase_done = [&run](double fraction) {
        report_progress(run.progress, fraction);
        if (run.token) run.token->check(run.label);
    };
    WavData data = read_wav(path);
    const bool resampled = data.fmt.sample_rate != rate;
    // Without resampling the read is the whole job and reports 1.0; otherwise it counts as half.
    phase_done(resampled ? 0.5 : 1.0);
    // A member of a local is not moved implicitly; without std::move the samples would be copied.
    if (!resampled) return std::move(data.samples);
    Block samples = resample_quality(data.samples, data.fmt.sample_rate, rate);
    phase_done(1.0);
    return samples;
}

}  // namespace pellisar
