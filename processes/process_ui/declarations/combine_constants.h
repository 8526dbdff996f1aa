#pragma once
// Labels, ranges and defaults of the Combine Audio card (its value keys are the
// combine planner's COMBINE_KEY_ entries; the operation codes are core's).

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/core_constants.h"
#include "helpers_dsp/combine.h"

namespace pellisar {

// (operation label, combine planner code), in the order the card lists them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> COMBINE_MODE_LABELS = {{
    {"Mix", COMBINE_MIX},
    {"Replace", COMBINE_REPLACE},
    {"Crossfade", COMBINE_CROSSFADE},
    {"Insert", COMBINE_INSERT},
}};
inline constexpr std::array<std::string_view, COMBINE_MODE_LABELS.size()> COMBINE_MODE_CHOICES = [] {
    std::array<std::string_view, COMBINE_MODE_LABELS.size()> labels{};
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = COMBINE_MODE_LABELS[i].first;
    return labels;
}();
// COMBINE_MODE_LABELS looked up by label: COMBINE_MODE_BY_LABEL.find("Insert") is
// "insert"; a label not in the table gives std::nullopt.
struct CombineModeByLabel {
    constexpr std::optional<std::string_view> find(std::string_view label) const {
        for (const auto& [shown, code] : COMBINE_MODE_LABELS)
            if (shown == label) return code;
        return std::nullopt;
    }
};
inline constexpr CombineModeByLabel COMBINE_MODE_BY_LABEL{};
inline constexpr std::string_view COMBINE_MODE_DEFAULT = "Mix";
inline constexpr std::string_view COMBINE_MODE_REPLACE_LABEL = "Replace";
inline constexpr std::string_view COMBINE_MODE_INSERT_LABEL = "Insert";
inline constexpr std::string_view COMBINE_MODE_CROSSFADE_LABEL = "Crossfade";

inline constexpr double COMBINE_GAIN_DEFAULT = 0.0;
inline constexpr double COMBINE_GAIN_MIN = -60.0;
inline constexpr double COMBINE_GAIN_MAX = 12.0;

// One route row per source channel, keyed COMBINE_ROUTE_KEY_PREFIX and the channel's
// index from 0.
inline constexpr std::string_view COMBINE_ROUTE_KEY_PREFIX = "route_";
inline constexpr std::string_view COMBINE_ROUTE_AUTO = "Auto";
inline constexpr std::string_view COMBINE_ROUTE_DROP = "Drop";

}  // namespace pellisar
