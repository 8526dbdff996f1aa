#pragma once
// The filter, dynamics and effect processes as the user drives them: their cards (the
// family's card routes) and the appliers that run their hearts behind the modal card,
// push one undoable edit and write one log line. GUI thread only.

#include <cstdint>

#include <QString>

#include "nodes/plan_support/plan_types.h"

namespace pellisar {

class CommandHost;

// `kind` "highpass" or "lowpass".
void _apply_filter_pass(CommandHost& host, int node_id, int64_t a, int64_t b, const QString& kind,
                        const ProcessValues& values);
void _apply_eq(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);
// `kind` a key of DYNAMICS_SPECS: "compressor", "limiter", "transient", "noise_gate".
void _apply_dynamics(CommandHost& host, int node_id, int64_t a, int64_t b, const QString& kind,
                     const ProcessValues& values);
void _apply_saturate(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);
void _apply_pitch_mod(CommandHost& host, int node_id, int64_t a, int64_t b, const ProcessValues& values);

// No card: the dispatcher has run the busy guard and stopped playback. Every channel.
void _apply_kill_hiss(CommandHost& host, int node_id, int64_t a, int64_t b);
void _apply_symmetrize(CommandHost& host, int node_id, int64_t a, int64_t b);

// " on L" or " on Ch1+Ch3" when `selected` does not cover all `channels`, else empty.
QString channel_scope_text(int channels, const std::vector<int>& selected);

}  // namespace pellisar
