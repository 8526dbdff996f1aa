#pragma once
// The level, fade, trim and format processes as the editor runs them: Gain, Normalize,
// Kill DC, the timed fades, the exact Trim, Trim Silence and Convert. Each applier finds
// its node, asks the busy guard, stores the card's values, checks them against the
// document, stops playback, plans (as a modal job when it reads audio), pushes one
// undoable edit and logs one line. The planning itself is the processes' hearts.
// GUI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/card_routes.h"
#include "helpers_dsp/fades.h"
#include "nodes/plan_support/plan_types.h"
#include "process_ui/process_form.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

class CommandHost;
class WaveDocument;

// Gain: the card over [a, b); Apply stores the values, then applies "gain_db".
void _prompt_gain(CommandHost& host, int node_id, int64_t a, int64_t b);
void _apply_gain(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);
// The lazy gain over [a, b) (absent: the edit range) on the selected channels; false
// when nothing was pushed (node gone, busy, or a gain within 1e-06 of unity).
bool apply_gain_db(CommandHost& host, int node_id, double db, std::optional<int64_t> a = std::nullopt,
                   std::optional<int64_t> b = std::nullopt);

void _prompt_normalize(CommandHost& host, int node_id, int64_t a, int64_t b);
void _apply_normalize(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);

// Kill DC has no card: the offset measured over [a, b) is removed lazily.
void _apply_kill_dc(CommandHost& host, int node_id, int64_t a, int64_t b);

// The fade length carried across the Time/Percent switch for a range of [a, b).
ValueConverter _fade_length_converter(const WaveDocument& doc, int64_t a, int64_t b);
// The fade's length in frames for a span, at least 1 and at most the span.
int64_t _fade_frames(const ProcessValues& values, const WaveDocument& doc, int64_t span);
void _apply_timed_fade(CommandHost& host, int node_id, int64_t a, int64_t b, FadeDirection direction,
                       const ProcessSpec& spec, const ProcessValues& values);

// The exact Trim: a card built for the file, over the whole file.
void _show_trim_dialog(CommandHost& host, int node_id);
ValueConverter _trim_converter(const WaveDocument& doc);
int64_t _trim_amount_frames(double value, const std::string& unit, int64_t sample_rate);
void _apply_trim_exact(CommandHost& host, int node_id, const ProcessValues& values);

void _apply_trim_silence(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);

void _prompt_convert(CommandHost& host, int node_id);
void _apply_convert(CommandHost& host, int node_id, const ProcessValues& values);

}  // namespace pellisar
