#include "operations/operation_table.h"

#include <algorithm>

#include "operations/fade_heart.h"
#include "operations/filter_hearts.h"
#include "operations/filter_process_hearts.h"
#include "operations/level_hearts.h"
#include "operations/loop_hearts.h"
#include "operations/normalize_heart.h"
#include "process_ui/declarations/filter_catalogue.h"
#include "process_ui/declarations/level_catalogue.h"
#include "process_ui/declarations/loop_catalogue.h"

namespace pellisar {
namespace {

using R = OperationRange;
using E = EditRowRule;

OperationRow immediate(std::string_view key, std::string_view title, R range, E edit_row = E::Absent,
                       Heart heart = nullptr, std::string_view log_line = {}) {
    return {key, title, range, true, false, nullptr, heart, log_line, edit_row};
}

OperationRow unguarded(std::string_view key, std::string_view title, E edit_row, std::string_view log_line = {}) {
    return {key, title, R::None, false, false, nullptr, nullptr, log_line, edit_row};
}

OperationRow with_card(std::string_view key, std::string_view title) {
    return {key, title, R::Edit, true, true, nullptr, nullptr, {}, E::Absent};
}

OperationRow with_spec(OperationRow row, const ProcessSpec& spec, Heart heart = nullptr) {
    row.spec = &spec;
    if (heart) row.heart = heart;
    return row;
}

}  // namespace

const std::vector<OperationRow>& operation_table() {
    static const std::vector<OperationRow> rows = {
        unguarded("select_all", "Select All", E::HasFrames),
        unguarded("copy", "Copy", E::Selection, "Copied {frames} frames."),
        immediate("cut", "Cut", R::None, E::LiveSelection),
        immediate("delete", "Delete", R::None, E::LiveSelection),
        immediate("trim", "Trim to Selection", R::None, E::LiveSelection),
        immediate("paste", "Paste", R::None, E::LiveClipboard),
        immediate("loop_create", "Create Loop", R::None),
        immediate("silence", "Silence", R::Edit, E::Live),
        immediate("reverse", "Reverse", R::Edit, E::Live),
        immediate("invert_phase", "Invert Phase", R::Edit, E::Absent, nullptr, "Phase inverted."),
        with_spec(immediate("gain", "Gain", R::Edit, E::Live), GAIN_SPEC, gain_heart),
        with_spec(immediate("normalize", "Normalize", R::Edit, E::Live, normalize_heart), NORMALIZE_SPEC),
        immediate("quick_fade_in", "Quick Fade In", R::Edit, E::Live, fade_in_heart),
        immediate("quick_fade_out", "Quick Fade Out", R::Edit, E::Live, fade_out_heart),
        with_spec(with_card("fade_in", "Fade In"), FADE_IN_SPEC, fade_in_heart),
        with_spec(with_card("fade_out", "Fade Out"), FADE_OUT_SPEC, fade_out_heart),
        immediate("kill_dc", "Kill DC", R::Edit, E::Live, kill_dc_heart),
        with_spec(with_card("trim_silence", "Trim Silence"), TRIM_SILENCE_SPEC, trim_silence_heart),
        with_spec(immediate("convert", "Convert", R::WholeFile), CONVERT_SPEC, convert_heart),
        immediate("trim_exact", "Trim", R::WholeFile),
        immediate("kill_hiss", "Kill Hiss", R::Edit, E::Absent, kill_hiss_heart),
        immediate("symmetrize", "Symmetrize Phase", R::Edit, E::Absent, symmetrize_heart),
        with_spec(with_card("eq", "EQ"), EQ_SPEC, eq_heart),
        with_spec(with_card("highpass", "Highpass"), HIGHPASS_SPEC, highpass_heart),
        with_spec(with_card("lowpass", "Lowpass"), LOWPASS_SPEC, lowpass_heart),
        with_spec(with_card("compressor", "Compressor"), COMPRESSOR_SPEC, compressor_heart),
        with_spec(with_card("limiter", "Limiter"), LIMITER_SPEC, limiter_heart),
        with_spec(with_card("transient", "Transient Shaper"), TRANSIENT_SPEC, transient_heart),
        with_spec(with_card("noise_gate", "Noise Gate"), NOISE_GATE_SPEC, noise_gate_heart),
        with_spec(with_card("pitch_mod", "Pitch & Mod"), PITCH_MOD_SPEC, pitch_mod_heart),
        with_spec(with_card("saturate", "Saturate"), SATURATE_SPEC, saturate_heart),
        with_spec(with_card("noise_reduction", "Noise Reduction"), NOISE_REDUCTION_SPEC),
        immediate("convolution", "Convolution", R::WholeFile),
        with_spec(immediate("find_loop", "Find Loop", R::Edit), FIND_LOOP_SPEC, find_loop_heart),
        with_spec(with_card("detect_transients", "Detect Transients"), DETECT_TRANSIENTS_SPEC,
                  detect_transients_heart),
        immediate("export_regions", "Export Regions", R::WholeFile),
    };
    return rows;
}

const OperationRow* find_operation(std::string_view key) {
    const std::vector<OperationRow>& rows = operation_table();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [key](const OperationRow& row) { return row.key == key; });
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace pellisar
