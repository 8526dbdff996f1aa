/*
 * Builds an edit that runs a document range through an exciter, a soft clip and a trim, or a no-op
 * edit when the range is empty or no stage is set. Settings are read once and captured by the
 * chain that processes each chunk. With the exciter on, a first pass over the whole range has to
 * finish before the chain is built, because the offsets it measures are handed to that chain and
 * shared by its chunks.
 */
#include "nodes/plans/plan_saturate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/decibels.h"
#include "helpers_dsp/saturation.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

constexpr double TUBE_MEAN_PASS_SHARE = 0.3;  // of the progress, with the exciter on
// Compared with a linear gain, not with decibels: 0 dB is 1.0, while a trim of 0.1 dB is about
// 1.0116 and so counts as a change.
constexpr double TRIM_UNITY_EPSILON = 1e-12;

struct SaturateSettings {
    std::optional<double> tube_amount;  // absent: the exciter is off
    std::optional<double> drive;        // absent: no soft clip
    double trim = 1.0;

    bool changes_nothing() const { return !tube_amount && !drive && std::abs(trim - 1.0) < TRIM_UNITY_EPSILON; }
};

// Both numbers are read even when their flags are off, so a value of the wrong kind is refused
// whichever stages run. An amount of 0 or less leaves `tube_amount` absent, just as a cleared flag
// does.
SaturateSettings read_settings(const ProcessValues& values, const std::string& label) {
    SaturateSettings s;
    const double amount = value_number(values, SATURATE_KEY_TUBE_AMOUNT, TUBE_AMOUNT_DEFAULT, label);
    if (value_flag(values, SATURATE_KEY_TUBE, false, label) && amount > 0.0) s.tube_amount = amount;
    const double drive = value_number(values, SATURATE_KEY_DRIVE, DRIVE_DEFAULT, label);
    if (value_flag(values, SATURATE_KEY_SOFT_CLIP, false, label)) s.drive = drive;
    s.trim = db_to_lin(value_number(values, SATURATE_KEY_TRIM_DB, 0.0, label));
    return s;
}

// The 64-bit rows rounded to 32-bit into `out`.
void store_rows(const Rows64& rows, BlockView out) {
    for (size_t c = 0; c < rows.size(); ++c)
        for (int64_t f = 0; f < out.frames; ++f) out.at(static_cast<int64_t>(c), f) = static_cast<float>(rows[c][f]);
}

Block block_of_rows(const Rows64& rows, int64_t frames) {
    Block out(static_cast<int64_t>(rows.size()), frames);
    store_rows(rows, out.view());
    return out;
}

// Exciter, soft clip, trim. The soft clip takes 32-bit input, so the exciter's result
// is rounded once before it when both stages run.
ChunkChain saturate_chain(const SaturateSettings& s, std::vector<double> dc) {
    // Settings and offsets are captured by value, so the chain does not depend on plan_saturate's
    // locals. `dc` is empty when the exciter is off and is not read then.
    return [s, dc = std::move(dc)](ConstBlockView chunk, BlockView out) {
        // Stays empty until a stage has run; an empty value tells the next stage to take its input
        // from `chunk`.
        std::optional<Rows64> rows;
        if (s.tube_amount) rows = tube_exciter_block(chunk, *s.tube_amount, dc);
        if (s.drive) {
            // Held in a named local because the view passed to the soft clip points into its
            // samples.
            const Block excited = rows ? block_of_rows(*rows, chunk.frames) : Block();
            rows = soft_clip_block(rows ? excited.view() : chunk, *s.drive);
        }
        if (s.trim != 1.0) {
            if (!rows) rows = rows64_of(chunk);
            for (auto& row : *rows)
                for (double& x : row) x *= s.trim;
        }
        // Written out only after the stages have finished reading `chunk`, so `out` may share its
        // memory.
        if (rows) {
            store_rows(*rows, out);
        } else if (out.data != chunk.data) {
            for (int64_t c = 0; c < chunk.channels; ++c) std::copy_n(chunk.row(c), chunk.frames, out.row(c));
        }
    };
}

}  // namespace

std::shared_ptr<ContentEdit> plan_saturate(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                           std::string label, const ChunkedRunArgs& run) {
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    const SaturateSettings settings = read_settings(values, label);
    if (settings.changes_nothing()) return no_op_edit(doc, std::move(label));

    // `label` is moved away here, so the settings must be read before this line. The mean pass
    // below needs `setup.chunk`, so the setup comes before that pass.
    ChunkLoopSetup setup = loop_setup(run, std::move(label), FILTER_CHUNK_FRAMES);
    std::vector<double> dc;
    double base = 0.0;
    if (settings.tube_amount) {
        // Turns offsets within the range into document frames: with a range starting at 1000, a
        // read of [0, 512) fetches frames 1000 to 1511.
        const RegionReader read = [&](int64_t a, int64_t b) { return doc.read(range->start + a, range->start + b); };
        const ProgressFn mean_progress = [&](double f) {
            if (run.progress) run.progress(TUBE_MEAN_PASS_SHARE * f);
        };
        dc = tube_dc_offsets(read, range->length(), doc.channels(), setup.chunk, run.token, mean_progress);
        base = TUBE_MEAN_PASS_SHARE;
    }
    setup.progress = progress_from(run.progress, base);
    return run_chunk_loop(doc, *range, chain_step(doc, saturate_chain(settings, std::move(dc))), setup);
}

}  // namespace pellisar
