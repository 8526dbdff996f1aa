#pragma once
// Showing a process card: the panel inside the application's overlay prompt, with
// Cancel and the process's apply button. Apply hands the values to the caller one turn
// of the event loop after the card is gone, so the caller may start a modal job from a
// clean stack (overlay_ui/deferred_answer.h). GUI thread only.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

#include "common/log_fn.h"
#include "nodes/plan_support/plan_types.h"
#include "process_ui/process_form.h"
#include "process_ui/declarations/process_declaration.h"

class QObject;
class QWidget;

namespace pellisar {

class OverlayPrompt;

using ApplyFn = std::function<void(const ProcessValues& values)>;

// The message is the process's description, with `scope` on a line of its own when it
// is not empty. Escape and Cancel never call `on_apply`; Apply calls it exactly once,
// unless `lifetime` (the owner of `on_apply`; absent: the window `parent`) is gone by
// then, when it is never called.
OverlayPrompt* show_process_dialog(QWidget* parent, const ProcessSpec& spec, const ProcessValues& values,
                                   ApplyFn on_apply, const QString& scope = {}, QWidget* blur_target = nullptr,
                                   std::optional<std::filesystem::path> presets_root = std::nullopt, LogFn log = {},
                                   ValueConverters converters = {}, QObject* lifetime = nullptr);

}  // namespace pellisar
