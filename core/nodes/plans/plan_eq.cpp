/*
 * Turns the equalizer values into one chain, either the Bracket's two filter sides or a series of
 * peaking biquads, and runs it over the range. The chain carries its filter memory from call to
 * call, so the same chain object goes first through the warm-up and then through the chunk loop.
 * When the peaking layout leaves no band to apply, no chain is built and the plan ends as a no-op
 * edit.
 */
#include "nodes/plans/plan_eq.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/core_constants.h"
#include "helpers_dsp/eq_kernels.h"
#include "helpers_dsp/filter_kernels.h"
#include "nodes/plan_support/bracket_chain.h"
#include "nodes/plan_support/plan_values.h"
#include "nodes/plan_support/stage_count.h"
#include "nodes/wave_document.h"

namespace pellisar {
namespace {

ChunkChain bracket_eq_chain(const ProcessValues& values, double rate, int channels, const std::string& label) {
    const auto [hp, lp] = bracket_clamps(value_number(values, EQ_KEY_HP_FREQ, BRACKET_HP_DEFAULT, label),
                                         value_number(values, EQ_KEY_LP_FREQ, BRACKET_LP_DEFAULT, label), rate);
    // The coefficients come from the clamped corners, not from the values as asked.
    const BracketSides sides{.g_hp = tpt_one_pole_g(hp, rate),
                             .hp_stages = stage_count_value(values, EQ_KEY_HP_POLES, BRACKET_POLES_DEFAULT, label),
                             .g_lp = tpt_one_pole_g(lp, rate),
                             .lp_stages = stage_count_value(values, EQ_KEY_LP_POLES, BRACKET_POLES_DEFAULT, label)};
    return bracket_chain(sides, channels);
}

// The peaking sections of the planned bands in band order; absent when no band is left.
std::optional<ChunkChain> peaking_chain(int type_code, const ProcessValues& values, double rate,
                                        const std::string& label) {
    // All EQ_GAIN_SLOTS gains are read whatever the type code, so a value of the wrong kind in any
    // slot raises.
    std::vector<double> gains;
    for (int i = 0; i < EQ_GAIN_SLOTS; ++i)
        gains.push_back(value_number(values, eq_gain_key(i), 0.0, label));
    const std::vector<EqBand> bands = eq_plan_bands(type_code, gains, rate);
    if (bands.empty()) return std::nullopt;
    std::vector<Biquad> sections;
    for (const EqBand& band : bands) sections.push_back(eq_peaking_coeffs(band.freq, band.q, band.gain_db, rate));
    // One state per section, each starting empty. The count has to be taken before `sections` is
    // moved into the closure below.
    auto states = std::make_shared<std::vector<std::vector<double>>>(sections.size());
    return [sections = std::move(sections), states](ConstBlockView in, BlockView out) {
        biquad_tdf2_chain(in, out, sections, *states);
    };
}

}  // namespace

std::shared_ptr<ContentEdit> plan_eq(const WaveDocument& doc, int64_t start, int64_t end, const ProcessValues& values,
                                     std::string label, const ChunkedRunArgs& run) {
    const std::optional<FrameRange> range = clamp_plan_range(doc, start, end);
    if (!range) return no_op_edit(doc, std::move(label));
    const auto rate = static_cast<double>(doc.sample_rate());
    // Any code outside 0 … 3 reads as the 3-band layout; the clamp only keeps the cast defined.
    const auto type_code =
        static_cast<int>(std::clamp(std::nearbyint(value_number(values, EQ_KEY_TYPE, 0.0, label)), -1.0, 4.0));
    // The type was rounded above: 2.6 becomes 3 and selects the Bracket, while 2.5 goes to the
    // even 2 and stays a peaking layout. Only the peaking branch can come back without a chain.
    const std::optional<ChunkChain> chain = type_code == EQ_TYPE_BRACKET
                                                ? bracket_eq_chain(values, rate, doc.channels(), label)
                                                : peaking_chain(type_code, values, rate, label);
    if (!chain) return no_op_edit(doc, std::move(label));
    warm_up(doc, range->start, EQ_WARMUP_FRAMES, *chain);
    return run_chunk_loop(doc, *range, chain_step(doc, *chain), loop_setup(run, std::move(label), FILTER_CHUNK_FRAMES));
}

}  // namespace pellisar
