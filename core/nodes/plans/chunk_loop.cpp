#include "nodes/plans/chunk_loop.h"

#include <algorithm>
#include <utility>

#include "helpers_dsp/levels.h"
#include "nodes/channel_confine.h"
#include "nodes/plans/chunked_write.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

double largest_peak(ConstBlockView block) {
    const std::vector<float> peaks = channel_peaks(block);
    float peak = 0.0f;
    for (float p : peaks) peak = std::max(peak, p);
    return peak;
}

}  // namespace

ChunkLoopSetup loop_setup(const ChunkedRunArgs& run, std::string label, int64_t default_chunk) {
    return {.label = std::move(label),
            .chunk = run.chunk.value_or(default_chunk),
            .token = run.token,
            .progress = run.progress,
            .stats = run.stats,
            .channels = run.channels};
}

std::optional<FrameRange> clamp_plan_range(const WaveDocument& doc, int64_t start, int64_t end) {
    const FrameRange range{std::max<int64_t>(0, start), std::min(doc.frames(), end)};
    if (range.length() <= 0) return std::nullopt;
    return range;
}

std::shared_ptr<ContentEdit> no_op_edit(const WaveDocument& doc, std::string label) {
    return _edit(doc, doc.content(), std::move(label));
}

void warm_up(const WaveDocument& doc, int64_t start, int64_t warmup_frames, const ChunkChain& chain) {
    const int64_t warm = std::min(warmup_frames, start);
    if (warm <= 0) return;
    chain(doc.read(start - warm, start));
}

ChunkStep chain_step(const WaveDocument& doc, ChunkChain chain) {
    return [&doc, chain = std::move(chain)](int64_t pos, int64_t count) {
        ChunkResult result;
        result.input = doc.read(pos, pos + count);
        result.output = chain(result.input);
        return result;
    };
}

std::shared_ptr<ContentEdit> run_chunk_loop(WaveDocument& doc, FrameRange range, const ChunkStep& step,
                                            const ChunkLoopSetup& setup) {
    double in_peak = 0.0;
    double out_peak = 0.0;
    const ChunkMaker make_chunk = [&](int64_t pos, int64_t count) {
        ChunkResult result = step(range.start + pos, count);
        Block output = merge_channels(result.input, std::move(result.output), setup.channels);
        if (setup.stats) {
            in_peak = std::max(in_peak, largest_peak(result.input));
            out_peak = std::max(out_peak, largest_peak(output));
        }
        return output;
    };
    const RunOptions options{.chunk_frames = std::max<int64_t>(1, setup.chunk),
                             .token = setup.token,
                             .label = setup.label,
                             .progress = setup.progress};
    std::vector<Segment> segments = write_run(doc, doc.channels(), range.length(), make_chunk, options);
    if (setup.stats) {
        (*setup.stats)["in_peak"] = in_peak;
        (*setup.stats)["out_peak"] = out_peak;
    }
    return _edit(doc, doc.content()->splice(range.start, range.end, std::move(segments)), setup.label);
}

PlanProgress progress_from(const PlanProgress& progress, double base) {
    if (!progress) return {};
    return [progress, base](double fraction) { progress(base + (1.0 - base) * fraction); };
}

}  // namespace pellisar
