#pragma once
// The parameter form of a process card, built from the process's declaration: a knob,
// spin box, choice or check box per parameter, knobs side by side in rows of up to five.
// A choice that other rows depend on relabels, re-ranges (through the card's unit
// converters) and shows or hides them as it changes. The form never touches a document:
// it only shows and collects values. GUI thread only.

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "nodes/plan_support/plan_types.h"
#include "process_ui/declarations/process_declaration.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace pellisar {

// The value of a dependent row expressed in the unit of its new variant, given its value
// and the old and new controller labels. May throw; the row then takes the new
// variant's default.
using ValueConverter = std::function<double(double value, const std::string& old_variant, const std::string& new_variant)>;
using ValueConverters = std::map<std::string, ValueConverter>;

class ProcessForm : public QWidget {
    Q_OBJECT

public:
    // `values` gives each row's opening value; a missing one opens on its default.
    ProcessForm(ProcessSpec spec, const ProcessValues& values, ValueConverters converters = {},
                QWidget* parent = nullptr);

    // One entry per parameter in declaration order, hidden rows included: numbers
    // (whole numbers from integer widgets), choice texts, flags.
    ProcessValues values() const;
    // Pushes stored values in (a preset): coerced first, independent rows before the
    // dependent ones, with no unit conversion; emits `changed` once.
    void set_values(const ProcessValues& values);

    // The widget of a parameter (a KnobField, QDoubleSpinBox, QSpinBox, QComboBox or
    // QCheckBox), or null.
    QWidget* widget_for(const std::string& key) const;
    // Whether the parameter's row is hidden by its controller.
    bool is_row_hidden(const std::string& key) const;
    // The label a row shows now (a knob's title, the text beside a field), empty for a
    // check box.
    QString row_label(const std::string& key) const;

signals:
    void changed();

private:
    struct KnobRow {
        QWidget* holder = nullptr;
        QHBoxLayout* layout = nullptr;
        std::vector<std::string> keys;
    };

    void _build();
    void _add_parameter(const ParamSpec& declared, int& grid_row, bool& last_was_knob);
    QWidget* _make_widget(const ParamSpec& in_force, const ProcessValues& value);
    void _connect(const ParamSpec& declared, QWidget* widget);
    ProcessValues _opening_value(const ParamSpec& declared, const ParamSpec& in_force) const;
    void _retune_dependents(const std::string& controller_key, const std::string& text);
    void _retune(const ParamSpec& declared, const std::string& text);
    void _apply_visibility();
    void _push_value(const std::string& key, const ProcessValues& value);
    std::string _controller_text(const std::string& controller_key) const;

    ProcessSpec _spec;
    ProcessValues _initial;
    ValueConverters _converters;
    QGridLayout* _grid = nullptr;
    std::map<std::string, QWidget*> _widgets;
    std::map<std::string, std::vector<QWidget*>> _rows;
    std::map<std::string, QLabel*> _labels;
    std::map<std::string, bool> _integer;  // the widget holds whole numbers
    std::vector<KnobRow> _knob_rows;
    std::map<std::string, std::string> _variant_of;  // controller text a dependent reflects
    bool _suppress_conversion = false;
    bool _pushing = false;  // set_values emits `changed` once, at its end
};

}  // namespace pellisar
