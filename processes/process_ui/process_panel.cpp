/*
 * Stacks the optional preset row, the form and at most one picture, and keeps the picture in step
 * with the form. The preset bar reaches the form through two callbacks, one to read its values and
 * one to push stored ones in. Edits and loaded presets both arrive as the form's changed signal,
 * which leads to _refresh.
 */
#include "process_ui/process_panel.h"

#include <QFrame>
#include <QVBoxLayout>

#include "app_constants/palette.h"
#include "process_ui/curve_preview.h"
#include "process_ui/eq_curve.h"
#include "process_ui/preset_bar.h"
#include "process_ui/process_presets.h"
#include "theme/qss_text.h"

namespace pellisar {

ProcessPanel::ProcessPanel(const ProcessSpec& spec, const ProcessValues& values,
                           std::optional<std::filesystem::path> presets_root, LogFn log, ValueConverters converters,
                           QWidget* parent)
    : QWidget(parent), _spec(spec) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _form = new ProcessForm(_spec, _spec.coerce(values), std::move(converters), this);
    if (presets_root) {
        // A local copy of the pointer lets the callbacks capture the form alone and not the panel.
        // The form has to exist before the preset bar for this, although it is laid out below it.
        ProcessForm* form = _form;
        _presets = new PresetBar(
            _spec, preset_dir_for(*presets_root, _spec), [form] { return form->values(); },
            [form](const ProcessValues& stored) { form->set_values(stored); }, std::move(log), this);
        auto* rule = new QFrame(this);
        rule->setFixedHeight(1);
        rule->setStyleSheet(qss_declarations({{"background", COLOR_BORDER_IDLE.text()}, {"border", QStringLiteral("none")}}));
        layout->addWidget(_presets);
        layout->addWidget(rule);
    }
    layout->addWidget(_form);
    // A named plot takes precedence over the preview function. If the name yields no plot, the
    // card shows no picture, since the preview is considered only when the name is empty.
    if (!_spec.visual.empty()) {
        _visual = make_process_visual(_spec.visual);
        if (_visual) {
            _visual->setParent(this);
            layout->addWidget(_visual);
        }
    } else if (_spec.preview) {
        _preview = new CurvePreview(this);
        layout->addWidget(_preview);
    }
    connect(_form, &ProcessForm::changed, this, &ProcessPanel::_refresh);
    // The first picture is drawn by hand, because the form took its opening values before the
    // signal was connected.
    _refresh();
}

ProcessValues ProcessPanel::values() const { return _form->values(); }

// A plot that cannot take the values keeps its picture; a preview that fails is cleared.
void ProcessPanel::_refresh() {
    if (_visual) {
        try {
            _visual->set_values(_form->values());
        } catch (...) {
        }
    } else if (_preview) {
        try {
            // The preview function belongs to the process and may throw, so both the computation
            // and the drawing sit inside the try.
            _preview->set_curve(_spec.preview(_form->values()));
        } catch (...) {
            _preview->set_curve(std::nullopt);
        }
    }
}

}  // namespace pellisar
