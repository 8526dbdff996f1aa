#pragma once
// The Combine Audio card, built each time audio from another file joins one: its
// routing rows follow the channel counts of the two files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_ui/declarations/combine_constants.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

// Names of the channels of a file of `channels`: CHANNEL_LABELS_STEREO for 2,
// CHANNEL_LABELS_QUAD for 4, else "Ch1", "Ch2", … .
std::vector<std::string> channel_names(int channels);

// The Combine Audio declaration (key "combine"): the operation (`default_operation` first
// shown, "Mix" when it is not one of the operations), the two gains (shown for Mix and
// Crossfade), the crossfade shape (shown for Crossfade), then one route row
// "route_{c}" per source channel offering "Auto", "Drop" and the destination's
// channel names.
ProcessSpec combine_spec(int source_channels, int destination_channels,
                         std::string_view default_operation = COMBINE_MODE_DEFAULT);

// The channel mapping the routes of `values` ask for: per source channel its
// destination index, -1 where it is dropped. "Auto" (also for a missing row) takes the
// same index, at most the last destination channel; a destination name its index;
// "Drop" and any other text -1. Absent when every row is "Auto", so the combine
// planner lays the audio out itself.
std::optional<std::vector<int>> combine_mapping(const ProcessValues& values, int source_channels,
                                                int destination_channels);

}  // namespace pellisar
