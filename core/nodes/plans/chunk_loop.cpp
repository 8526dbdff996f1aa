/*
 * Runs a chunk step over a document range and turns the results into one edit. A planner clamps
 * its range, may warm up its chain, wraps it with chain_step and passes the step to
 * run_chunk_loop, which has write_run call it chunk by chunk and splices the segments in. The
 * chain's state links the chunks, so they have to be processed in ascending order, each once.
 */
#include "nodes/plans/chunk_loop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/core_constants.h"
#include "helpers_dsp/levels.h"
#include "nodes/channel_confine.h"
#include "nodes/plans/chunked_write.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

// Starts from 0, so a block without channels reports a peak of 0.
double largest_peak(ConstBlockView block) {
    const std::vector<float> peaks = channel_peaks(block);
    float peak = 0.0f;
    for (float p : peaks) peak = std::max(peak, p);
    return peak;
}

// The chain over cache-sized pieces of `chunk`, joined into one block: the kernels'
// 64-bit working copies then stay in cache and reuse heap memory instead of touching
// fresh pages for every chunk. State carries from piece to piece, so the audio is
// the same as one call over the chunk.
Block run_in_pieces(const ChunkChain& chain, ConstBlockView chunk) {
    if (chunk.frames <= KERNEL_PIECE_FRAMES) return chain(chunk);
    Block out(chunk.channels, chunk.frames);
    for (int64_t pos = 0; pos < chunk.frames; pos += KERNEL_PIECE_FRAMES) {
        const int64_t n = std::min(KERNEL_PIECE_FRAMES, chunk.frames - pos);
        const Block piece = chain(chunk.sub(pos, n));
        // Checked before the copy, which would otherwise read past a piece that came back too
        // small.
        if (piece.channels() != chunk.channels || piece.frames() != n)
            throw std::logic_error("a kernel chain returned another shape than its input");
        for (int64_t c = 0; c < chunk.channels; ++c) std::copy_n(piece.row(c), n, out.row(c) + pos);
    }
    return out;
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

// In a document of 100 frames, [−5, 250) becomes [0, 100), while [120, 250) becomes [120, 100) and
// counts as empty.
std::optional<FrameRange> clamp_plan_range(const WaveDocument& doc, int64_t start, int64_t end) {
    const FrameRange range{std::max<int64_t>(0, start), std::min(doc.frames(), end)};
    if (range.length() <= 0) return std::nullopt;
    return range;
}

std::shared_ptr<ContentEdit> no_op_edit(const WaveDocument& doc, std::string label) {
    return _edit(doc, doc.content(), std::move(label));
}

// With start 300 and a warm-up of 1000 only [0, 300) is read. Call it before the chain is copied
// into a step: copying a std::function copies its callable, so state held by value and warmed
// afterwards would not reach the step.
void warm_up(const WaveDocument& doc, int64_t start, int64_t warmup_frames, const ChunkChain& chain) {
    const int64_t warm = std::min(warmup_frames, start);
    if (warm <= 0) return;
    run_in_pieces(chain, doc.read(start - warm, start));
}

ChunkStep chain_step(const WaveDocument& doc, ChunkChain chain) {
    // The step refers to the document without owning it, so the document must outlive the step.
    // The chain is moved in, and its state lives on from call to call.
    return [&doc, chain = std::move(chain)](int64_t pos, int64_t count) {
        ChunkResult result;
        result.input = doc.read(pos, pos + count);
        result.output = run_in_pieces(chain, result.input);
        return result;
    };
}

std::shared_ptr<ContentEdit> run_chunk_loop(WaveDocument& doc, FrameRange range, const ChunkStep& step,
                                            const ChunkLoopSetup& setup) {
    double in_peak = 0.0;
    double out_peak = 0.0;
    const ChunkMaker make_chunk = [&](int64_t pos, int64_t count) {
        // write_run counts from the start of the run, the step from the start of the document:
        // with range.start 1000, run position 500 is document frame 1500.
        ChunkResult result = step(range.start + pos, count);
        // Merging comes before the peaks are taken, so out_peak describes the audio that is
        // stored, not the chain's raw output.
        Block output = merge_channels(result.input, std::move(result.output), setup.channels);
        if (setup.stats) {
            in_peak = std::max(in_peak, largest_peak(result.input));
            out_peak = std::max(out_peak, largest_peak(output));
        }
        return output;
    };
    // A chunk length of zero or less is raised to 1, so the loop always advances.
    const RunOptions options{.chunk_frames = std::max<int64_t>(1, setup.chunk),
                             .token = setup.token,
                             .label = setup.label,
                             .progress = setup.progress};
    std::vector<Segment> segments = write_run(doc, doc.channels(), range.length(), make_chunk, options);
    // The peaks are complete only once write_run has returned. If it throws, on a cancel for
    // instance, the caller's statistics stay as they were and no edit is built.
    if (setup.stats) {
        (*setup.stats)["in_peak"] = in_peak;
        (*setup.stats)["out_peak"] = out_peak;
    }
    return _edit(doc, doc.content()->splice(range.start, range.end, std::move(segments)), setup.label);
}

// With base 0.25, a fraction of 0.5 is reported as 0.625, which leaves the first quarter to work
// done before the loop.
PlanProgress progress_from(const PlanProgress& progress, double base) {
    if (!progress) return {};
    return [progress, base](double fraction) { progress(base + (1.0 - base) * fraction); };
}

}  // namespace pellisar
