#include "process_ui/declarations/card_size.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/core_constants.h"

namespace pellisar {
namespace {

constexpr int CARD_SECTION_SPACING = 10;

int knob_rows_height(int knobs) {
    const int rows = (knobs + KNOB_PER_ROW - 1) / KNOB_PER_ROW;
    return rows * (KNOB_FIELD_H + KNOB_ROW_SPACING);
}

// Height of the rows of the visible parameters: a run of knobs is closed by the next
// other parameter shown (hidden ones do not break it) and at the end.
int rows_height(const ProcessSpec& spec, const std::set<std::string>& visible) {
    int height = 0;
    int knobs = 0;
    for (const ParamSpec& p : spec.params) {
        if (!visible.count(p.key)) continue;
        if (p.as_knob) {
            ++knobs;
            continue;
        }
        height += knob_rows_height(knobs) + PROCESS_ROW_H;
        knobs = 0;
    }
    return height + knob_rows_height(knobs);
}

// The rows of the state whose visible rows are tallest; the unconditional rows alone
// when no state is taller.
int tallest_rows_height(const ProcessSpec& spec) {
    std::set<std::string> unconditional;
    std::vector<std::string> states;
    for (const ParamSpec& p : spec.params) {
        if (p.show_for.empty()) unconditional.insert(p.key);
        for (const std::string& state : p.show_for)
            if (std::find(states.begin(), states.end(), state) == states.end()) states.push_back(state);
    }
    int best = rows_height(spec, unconditional);
    for (const std::string& state : states) {
        std::set<std::string> visible = unconditional;
        for (const ParamSpec& p : spec.params)
            if (!p.show_for.empty() && p.visible_for(state)) visible.insert(p.key);
        best = std::max(best, rows_height(spec, visible));
    }
    return best;
}

}  // namespace

CardSize card_size_for(const ProcessSpec& spec, bool with_presets) {
    int height = PROCESS_CARD_BASE_H + tallest_rows_height(spec);
    if (with_presets) height += PROCESS_PRESET_ROW_H;
    if (!spec.visual.empty())
        height += spec.visual_height + CARD_SECTION_SPACING;
    else if (spec.preview)
        height += PROCESS_PREVIEW_H + CARD_SECTION_SPACING;
    return {PROCESS_CARD_W, height};
}

}  // namespace pellisar
