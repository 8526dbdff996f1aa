#pragma once
// The one road from a command to a process card: the card opens with the process's
// last-used values and a line saying what it will act on, over the view on screen, with
// the user's presets; the appliers store the values the user applied. GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>

#include "nodes/plan_support/plan_types.h"
#include "process_ui/process_dialog.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

class CommandHost;
class OverlayPrompt;
class WaveDocument;

// The `process_params` entry of the process coerced by its declaration: the declaration's defaults
// when nothing (or something unusable) was stored.
ProcessValues _process_params(const CommandHost& host, const ProcessSpec& spec);
// Stores a copy of `values` as the process's entry, keeping every other process's.
void _save_process_params(CommandHost& host, const ProcessSpec& spec, const ProcessValues& values);

// "Applied to the selection (h:mm:ss.mmm)." or "Applied to the whole file (…).", with
// the length of [a, b).
QString _scope_text(const WaveDocument& doc, int64_t a, int64_t b);

// The card of `spec` over [a, b) of `doc` (null for a card with no document, such as
// New Audio File); `scope` replaces the default scope line (an empty text included),
// and without a document the default is empty.
OverlayPrompt* _show_process_dialog(CommandHost& host, const ProcessSpec& spec, const WaveDocument* doc, int64_t a,
                                    int64_t b, ApplyFn on_apply, ValueConverters converters = {},
                                    std::optional<QString> scope = std::nullopt);

}  // namespace pellisar
