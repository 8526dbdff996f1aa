#pragma once
// The content of a process card: the preset row and a thin rule (when the card has a
// presets folder), the parameter form, and under it the process's response plot or its
// curve preview, both refreshed on every change of the form. GUI thread only.

#include <QWidget>

#include <filesystem>
#include <optional>

#include "common/log_fn.h"
#include "nodes/plan_support/plan_types.h"
#include "process_ui/process_form.h"
#include "process_ui/declarations/process_declaration.h"

namespace pellisar {

class CurvePreview;
class EqCurve;
class PresetBar;

class ProcessPanel : public QWidget {
    Q_OBJECT

public:
    // `values` are coerced once more before the form is built; the preset row is made
    // only with a `presets_root`.
    ProcessPanel(const ProcessSpec& spec, const ProcessValues& values,
                 std::optional<std::filesystem::path> presets_root = std::nullopt, LogFn log = {},
                 ValueConverters converters = {}, QWidget* parent = nullptr);

    ProcessValues values() const;
    ProcessForm* form() const { return _form; }
    PresetBar* preset_bar() const { return _presets; }
    EqCurve* visual() const { return _visual; }
    CurvePreview* preview() const { return _preview; }

private:
    void _refresh();

    ProcessSpec _spec;
    ProcessForm* _form = nullptr;
    PresetBar* _presets = nullptr;
    EqCurve* _visual = nullptr;
    CurvePreview* _preview = nullptr;
};

}  // namespace pellisar
