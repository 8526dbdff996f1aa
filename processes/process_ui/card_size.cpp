/*
 * Works out how large a process card must be by adding up the heights of its form rows, preset row
 * and plot or preview. The form is measured once for each value that can reveal parameters, and
 * the tallest result counts, so the card has room for any single one of them.
 */
#include "process_ui/card_size.h"

#include <algorithm>
#include <set>
#include <string>

#include "app_constants/knob_constants.h"
#include "process_ui/process_card_constants.h"

namespace pellisar {
namespace {

// Knob runs fill rows of KNOB_PER_ROW; every other parameter takes a row of its own.
int rows_height(const ProcessSpec& spec, const std::set<std::string>& visible) {
    int height = 0;
    int knobs = 0;
    const auto close_run = [&] {
        // Rounds up to whole rows: with 5 knobs per row, 6 knobs give (6 + 4) / 5 = 2 rows, and 0
        // knobs add nothing. Hidden parameters are skipped earlier, so they do not split a run.
        height += (knobs + KNOB_PER_ROW - 1) / KNOB_PER_ROW * (KNOB_FIELD_H + KNOB_ROW_SPACING);
        knobs = 0;
    };
    for (const ParamSpec& p : spec.params) {
        if (!visible.count(p.key)) continue;
        if (p.as_knob) {
            ++knobs;
            continue;
        }
        close_run();
        height += PROCESS_ROW_H;
    }
    close_run();
    return height;
}

// The height of the tallest visibility state (not the one with most rows).
int tallest_rows_height(const ProcessSpec& spec) {
    std::set<std::string> unconditional;
    std::set<std::string> states;
    for (const ParamSpec& p : spec.params) {
        if (p.show_for.empty()) {
            unconditional.insert(p.key);
        } else {
            states.insert(p.show_for.begin(), p.show_for.end());
        }
    }
    // The floor for the result, and the whole answer when no parameter is conditional.
    int best = rows_height(spec, unconditional);
    for (const std::string& state : states) {
        std::set<std::string> visible = unconditional;
        for (const ParamSpec& p : spec.params) {
            if (std::find(p.show_for.begin(), p.show_for.end(), state) != p.show_for.end()) visible.insert(p.key);
        }
        best = std::max(best, rows_height(spec, visible));
    }
    return best;
}

}  // namespace

std::pair<int, int> card_size_for(const ProcessSpec& spec, bool with_presets) {
    int height = PROCESS_CARD_BASE_H + tallest_rows_height(spec);
    if (with_presets) height += PROCESS_PRESET_ROW_H;
    // A visual takes precedence, so a spec with both gets no preview height.
    if (!spec.visual.empty()) {
        height += spec.visual_height + 10;
    } else if (spec.preview) {
        height += PROCESS_PREVIEW_H + 10;
    }
    return {PROCESS_CARD_W, height};
}

}  // namespace pellisar
