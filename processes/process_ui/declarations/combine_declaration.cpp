/*
 * Builds the form for joining audio from another file and reads its routing rows back.
 * combine_spec lays out the operation, gains and shape, then adds one route row per source
 * channel; combine_mapping later turns the chosen values into destination indices. Both sides
 * build their keys with route_key and their destination names with channel_names, so they must be
 * given the same channel counts for the answers to match the rows.
 */
#include "process_ui/declarations/combine_declaration.h"

#include <algorithm>

#include "nodes/plans/plan_combine.h"
#include "process_ui/declarations/level_constants.h"
#include "process_ui/declarations/declaration_text.h"

namespace pellisar {
namespace {

// The channel index counts from 0, so the row labelled "Ch1" has the key "route_0".
std::string route_key(int channel) { return std::string(COMBINE_ROUTE_KEY_PREFIX) + std::to_string(channel); }

// Both gain rows share range, step and visibility. Mix is named through COMBINE_MODE_DEFAULT, so
// changing that default also changes which operation reveals the gains.
ParamSpec gain_row(const char* key, const char* label, const char* tooltip) {
    const std::string crossfade(COMBINE_MODE_CROSSFADE_LABEL);
    return {.key = key,
            .label = label,
            .kind = std::string(KIND_FLOAT),
            .default_value = COMBINE_GAIN_DEFAULT,
            .minimum = COMBINE_GAIN_MIN,
            .maximum = COMBINE_GAIN_MAX,
            .step = 0.5,
            .decimals = 1,
            .suffix = " dB",
            .tooltip = tooltip,
            .depends_on = COMBINE_KEY_MODE,
            .show_for = {std::string(COMBINE_MODE_DEFAULT), crossfade},
            .as_knob = true};
}

ParamSpec route_row(int channel, const std::string& name, const std::vector<std::string>& routes) {
    return {.key = route_key(channel),
            .label = name + " goes to",
            .kind = std::string(KIND_CHOICE),
            .default_value = COMBINE_ROUTE_AUTO,
            .choices = routes,
            .tooltip = "Auto lays the incoming audio out the way a paste would. Pick a channel to send this one "
                       "there, or Drop to discard it."};
}

}  // namespace

std::vector<std::string> channel_names(int channels) {
    if (channels == 2) return {CHANNEL_LABELS_STEREO.begin(), CHANNEL_LABELS_STEREO.end()};
    if (channels == 4) return {CHANNEL_LABELS_QUAD.begin(), CHANNEL_LABELS_QUAD.end()};
    // Names count from 1 while channel indices count from 0; a count of zero or less gives an
    // empty list.
    std::vector<std::string> names;
    for (int c = 0; c < channels; ++c) names.push_back("Ch" + std::to_string(c + 1));
    return names;
}

ProcessSpec combine_spec(int source_channels, int destination_channels, std::string_view default_operation) {
    // The lookup compares labels exactly, not planner codes: "Insert" is accepted, while "insert"
    // falls back to "Mix".
    const bool listed = COMBINE_MODE_BY_LABEL.find(default_operation).has_value();
    ParamSpec mode{.key = COMBINE_KEY_MODE,
                   .label = "Operation",
                   .kind = std::string(KIND_CHOICE),
                   .default_value = listed ? default_operation : COMBINE_MODE_DEFAULT,
                   .choices = label_list(COMBINE_MODE_CHOICES),
                   .tooltip = "Mix sums both. Replace overwrites. Crossfade fades one into the other. Insert "
                              "pushes the existing audio later and drops this in."};
    ParamSpec shape{.key = COMBINE_KEY_SHAPE,
                    .label = "Shape",
                    .kind = std::string(KIND_CHOICE),
                    .default_value = FADE_SHAPE_LABELS[0].first,
                    .choices = label_list(FADE_SHAPE_CHOICES),
                    .tooltip = "Sine is equal power and right for unrelated material; linear is equal gain and "
                               "right for related material.",
                    .depends_on = COMBINE_KEY_MODE,
                    .show_for = {std::string(COMBINE_MODE_CROSSFADE_LABEL)}};
    ProcessSpec spec{.key = "combine",
                     .title = "Combine Audio",
                     .description = "Audio from another file. How should it join this one?",
                     .params = {std::move(mode),
                                gain_row(COMBINE_KEY_DST_GAIN_DB, "This file", "Level of the audio already here."),
                                gain_row(COMBINE_KEY_SRC_GAIN_DB, "Incoming", "Level of the audio being brought in."),
                                std::move(shape)},
                     .apply_label = "Combine"};
    // Auto and Drop come before the destination's channel names, and every route row offers this
    // same list. For a stereo destination that makes four choices.
    std::vector<std::string> routes = {std::string(COMBINE_ROUTE_AUTO), std::string(COMBINE_ROUTE_DROP)};
    for (std::string& name : channel_names(destination_channels)) routes.push_back(std::move(name));
    const std::vector<std::string> sources = channel_names(source_channels);
    for (int c = 0; c < source_channels; ++c) spec.params.push_back(route_row(c, sources[size_t(c)], routes));
    return spec;
}

std::optional<std::vector<int>> combine_mapping(const ProcessValues& values, int source_channels,
                                                int destination_channels) {
    const std::vector<std::string> names = channel_names(destination_channels);
    std::vector<int> mapping;
    bool explicit_route = false;
    // One entry is added per source channel whatever its route. With three sources, a stereo
    // destination and only route_1 set to "Drop", the result is {0, -1, 1}.
    for (int c = 0; c < source_channels; ++c) {
        const auto found = values.is_object() ? values.find(route_key(c)) : values.end();
        const std::string route = found == values.end() ? std::string(COMBINE_ROUTE_AUTO) : label_text(*found);
        if (route == COMBINE_ROUTE_AUTO) {
            // Surplus channels share the last destination: four sources going into two channels
            // give 0, 1, 1, 1.
            mapping.push_back(std::min(c, destination_channels - 1));
            continue;
        }
        // Set for any text other than "Auto", even when the chosen channel is the one Auto would
        // have taken. From then on the full mapping is returned, including the entries filled in
        // for Auto rows.
        explicit_route = true;
        const auto named = std::find(names.begin(), names.end(), route);
        // "Drop" needs no case of its own: it is not looked for among the routes but simply fails
        // to match a channel name, as does a name left over from a different channel layout.
        mapping.push_back(named == names.end() ? -1 : int(named - names.begin()));
    }
    if (!explicit_route) return std::nullopt;
    return mapping;
}

}  // namespace pellisar
