/*
 * Runs a single side of the Bracket filter as a highpass or lowpass. The asked corner is clamped
 * and turned into a coefficient, the chain is warmed on the frames before the range, and the same
 * chain then processes the range with its state carried on.
 */
#include "nodes/plans/plan_filter_pass.h"

#include <optional>

#include "common/core_constants.h"
#include "helpers_dsp/filter_kernels.h"
#include "nodes/plan_support/bracket_chain.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/plan_support/stage_count.h"
#include "nodes/wave_document.h"

namespace pellisar {

std::shared_ptr<ContentEdit> plan_filter_pass(const WaveDocument& doc, int64_t start, int64_t end, std::string_view kind,
                                              const ProcessValues& values, std::string label,
                                              const ChunkedRunArgs& run) {
    if (kind != FILTER_PASS_HIGHPASS && kind != FILTER_PASS_LOWPASS) raise_unknown_kind(kind, label);
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    const auto rate = static_cast<double>(doc.sample_rate());
    const bool highpass = kind == FILTER_PASS_HIGHPASS;
    const double asked = value_number(values, FILTER_PASS_KEY_FREQ, highpass ? BRACKET_HP_DEFAULT : BRACKET_LP_DEFAULT, label);
    // bracket_clamps works on a pair of corners, so the unused side gets a stand-by constant and
    // its result is dropped. At 48000 Hz the default low-pass corner of 20000 Hz comes out as 0.35
    // · 48000 = 16800 Hz.
    const double corner = highpass ? bracket_clamps(asked, BRACKET_LP_DEFAULT, rate).first
                                   : bracket_clamps(BRACKET_HP_MIN_HZ, asked, rate).second;
    const int poles = stage_count_value(values, FILTER_PASS_KEY_POLES, BRACKET_POLES_DEFAULT, label);
    const double g = tpt_one_pole_g(corner, rate);
    // The side not named keeps the defaults of BracketSides.
    const BracketSides sides = highpass ? BracketSides{.g_hp = g, .hp_stages = poles}
                                        : BracketSides{.g_lp = g, .lp_stages = poles};
    const ChunkChain chain = bracket_chain(sides, doc.channels());
    warm_up(doc, range->start, EQ_WARMUP_FRAMES, chain);
    auto edit =
        run_chunk_loop(doc, *range, chain_step(doc, chain), loop_setup(run, std::move(label), FILTER_CHUNK_FRAMES));
    // Reports the corner after clamping, which may differ from the one asked for. An empty range
    // has returned earlier and leaves these two keys unset.
    if (run.stats) {
        (*run.stats)["freq"] = corner;
        (*run.stats)["poles"] = poles;
    }
    return edit;
}

}  // namespace pellisar
