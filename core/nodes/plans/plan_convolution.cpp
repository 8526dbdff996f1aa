#include "nodes/plans/plan_convolution.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cfloat>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/convolve_ir_stream.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/levels.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"
#include "sample_store/materialise.h"

namespace pellisar {
namespace {

struct ConvolutionRequest {
    double mix;
    double wet_gain;
    bool keep_tail;
};

ConvolutionRequest read_convolution_request(const ProcessValues& values, const std::string& label) {
    return {value_number(values, CONVOLUTION_KEY_MIX, 100.0, label) / 100.0,
            db_to_lin(value_number(values, CONVOLUTION_KEY_WET_GAIN_DB, 0.0, label)),
            value_flag(values, CONVOLUTION_KEY_KEEP_TAIL, true, label)};
}

void check_response(ConstBlockView response, int channels, const std::string& label) {
    if (response.channels == channels) return;
    throw std::invalid_argument(label + ": the impulse response has " + channel_count_text(response.channels) +
                                " but the file has " + channel_count_text(channels) +
                                "; fit the response to the file's channels first.");
}

// Collects the output chunk by chunk: into one block when it is small enough for
// memory, else straight into scratch; and the largest |sample| seen.
class OutputCollector {
public:
    OutputCollector(const WaveDocument& doc, int channels, int64_t frames)
        : _factory(doc.scratch_factory()),
          _channels(channels),
          _in_memory(block_bytes(channels, frames) <= MATERIALIZE_RAM_BYTES),
          _gathered(channels, _in_memory ? frames : 0),
          _run(_factory, channels, frames) {}

    void add(ConstBlockView chunk) {
        _peak = std::max(_peak, block_peak(chunk));
        if (!_in_memory) {
            _run.add(chunk);
            return;
        }
        for (int64_t c = 0; c < _channels; ++c) std::copy_n(chunk.row(c), chunk.frames, _gathered.row(c) + _frames);
        _frames += chunk.frames;
    }
    double peak() const { return _peak; }
    std::vector<Segment> take() {
        return _in_memory ? std::vector<Segment>{materialise(std::move(_gathered), _factory)} : _run.take();
    }

private:
    ScratchFactory _factory;
    int _channels;
    bool _in_memory;
    Block _gathered;
    int64_t _frames = 0;
    RunMaterialiser _run;
    double _peak = 0.0;
};

// A factor that scales the unscaled wet signal, applied where a segment's gain is (in
// 32-bit arithmetic), without leaving the 32-bit range: then the one-pass result is the
// mixed one to within its rounding.
bool gain_stays_in_range(const WetPass& wet) {
    return wet.wet_peak <= FLT_MAX && wet.scale >= 0.0 && wet.scale * wet.wet_peak <= FLT_MAX;
}

constexpr double PEAK_PASS_END = 0.2;
constexpr double OUTPUT_PASS_END = 0.9;

}  // namespace

std::shared_ptr<ContentEdit> plan_convolution(const WaveDocument& doc, ConstBlockView response,
                                              const ProcessValues& values, std::string label,
                                              const CancelToken* token, const PlanProgress& progress,
                                              PlanStats* stats) {
    const ConvolutionRequest request = read_convolution_request(values, label);
    const SegmentListPtr content = doc.content();
    const int64_t length = content->frames();
    if (length <= 0 || response.frames <= 0 || response.channels <= 0) return _edit(doc, content, std::move(label));
    check_response(response, content->channels(), label);

    const int channels = content->channels();
    const int64_t out_frames = convolve_ir_frames(length, response.frames, request.keep_tail);
    // Progress: the peak pass (when the mix needs one) up to PEAK_PASS_END, the output
    // pass up to OUTPUT_PASS_END, the splice after it. The workers read the audio on
    // several threads and poll the token there; only the job's own thread reports.
    const bool two_passes = request.mix < 1.0;
    const std::thread::id job_thread = std::this_thread::get_id();
    std::atomic<int64_t> peak_pass_read{0};
    std::atomic<bool> in_peak_pass{two_passes};
    const AudioReader read = [&](int64_t start, BlockView into) {
        if (token) token->check(label);
        content->read_whole_into(start, into);
        if (!in_peak_pass.load(std::memory_order_relaxed)) return;
        const int64_t done = peak_pass_read.fetch_add(into.frames, std::memory_order_relaxed) + into.frames;
        if (std::this_thread::get_id() == job_thread)
            report_progress(progress, PEAK_PASS_END * std::min(1.0, static_cast<double>(done) / static_cast<double>(length)));
    };
    double output_from = two_passes ? PEAK_PASS_END : 0.0;
    int64_t emitted = 0;
    const auto output_pass = [&](ConstBlockView chunk) {
        if (token) token->check(label);
        emitted += chunk.frames;
        const double share = static_cast<double>(emitted) / static_cast<double>(out_frames);
        report_progress(progress, std::min(OUTPUT_PASS_END, output_from + (OUTPUT_PASS_END - output_from) * share));
    };
    const auto after_peak_pass = [&] {
        in_peak_pass = false;
        // Checked first: the job's thread may have reported the pass's end already.
        if (token) token->check(label);
        report_progress(progress, PEAK_PASS_END);
    };
    const ConvolveIrOptions options{request.mix, request.wet_gain, true, request.keep_tail};
    std::vector<Segment> segments;
    double out_peak = 0.0;
    bool made = false;
    // A wet-only mix is the wet signal times one factor, known once the whole signal has
    // been convolved: the document goes through once, the unscaled wet signal to scratch
    // as it comes, and its segments carry the factor as their gain.
    if (!two_passes) {
        OutputCollector wet_out(doc, channels, out_frames);
        const WetPass wet = convolve_ir_wet_streamed(channels, length, read, response, options, [&](ConstBlockView chunk) {
            output_pass(chunk);
            wet_out.add(chunk);
        });
        if (token) token->check(label);
        if (gain_stays_in_range(wet)) {
            segments = wet_out.take();
            for (Segment& segment : segments) segment.gain = wet.scale;
            // Reads apply the gain as a 32-bit product, which keeps the order of magnitudes:
            // the largest output sample is the largest wet sample's product.
            out_peak = static_cast<float>(wet_out.peak()) * static_cast<float>(wet.scale);
            made = true;
        }
    }
    // Otherwise the document streams through twice (peaks, then the mixed output); each
    // output chunk goes to scratch as it comes, so nothing of the file's length is held.
    if (!made) {
        OutputCollector mixed(doc, channels, out_frames);
        emitted = 0;
        output_from = PEAK_PASS_END;
        in_peak_pass = true;
        peak_pass_read = 0;
        convolve_ir_streamed(channels, length, read, response, options,
                             [&](ConstBlockView chunk) {
                                 output_pass(chunk);
                                 mixed.add(chunk);
                             },
                             after_peak_pass);
        if (token) token->check(label);
        segments = mixed.take();
        out_peak = mixed.peak();
    }
    if (token) token->check(label);
    report_progress(progress, 0.9);

    if (stats) {
        (*stats)["frames"] = out_frames;
        (*stats)["grew"] = std::max<int64_t>(0, out_frames - length);
        (*stats)["peak"] = out_peak;
    }
    return _edit(doc, content->splice(0, length, std::move(segments)), std::move(label),
                 {.sel = FrameRange{0, out_frames}});
}

}  // namespace pellisar
