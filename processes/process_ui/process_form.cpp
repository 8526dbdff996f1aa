/*
 * Turns a list of parameter declarations into rows of widgets and reads the widgets back as one
 * object of values. Construction makes each widget with its opening value, connects it, then
 * places it in the grid. When a choice changes, its text goes to the rows that depend on it, which
 * take new labels, ranges and converted values, and visibility is worked out afterwards. Presets
 * come in through set_values, which uses two flags to hold back unit conversion and the choices'
 * change signals while it works. The maps, keyed by parameter, are filled during construction and
 * looked up by the later methods.
 */
#include "process_ui/process_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app_constants/palette.h"
#include "app_constants/type_scale_constants.h"
#include "knob/knob_constants.h"
#include "knob/knob_field.h"
#include "process_ui/process_card_constants.h"
#include "theme/qss_text.h"

namespace pellisar {
namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QString form_style_sheet() {
    const QString text_rules = qss_declarations({{"color", COLOR_TEXT_DEFAULT.text()},
                                                 {"font-size", px(FONT_SIZE_BODY)},
                                                 {"background", QStringLiteral("transparent")}});
    const QString field_rules = qss_declarations({{"background", COLOR_BG_DARK.text()},
                                                  {"color", COLOR_TEXT_DEFAULT.text()},
                                                  {"border", qss_border(COLOR_BORDER_IDLE)},
                                                  {"border-radius", px(4)},
                                                  {"padding", QStringLiteral("3px 6px")},
                                                  {"font-size", px(FONT_SIZE_BODY)}});
    // The label selector matches on the object name that _add_parameter sets, so other labels
    // inside the form are not caught by this rule.
    return QStringLiteral("QLabel#ParamLabel, QCheckBox { %1 }\n").arg(text_rules) +
           QStringLiteral("QDoubleSpinBox, QSpinBox, QComboBox { %1 }\n").arg(field_rules) +
           qss_rule(QStringLiteral("QComboBox QAbstractItemView"),
                    {{"background", COLOR_BG_MID.text()},
                     {"border", qss_border(COLOR_BORDER_IDLE)},
                     {"selection-background-color", COLOR_BG_HOVER.text()},
                     {"outline", QStringLiteral("none")}});
}

bool is_numeric_kind(const std::string& kind) { return kind == KIND_FLOAT || kind == KIND_INT; }

// A flag counts as 1 or 0. Text, null, lists and objects give the fallback, so a number stored as
// the string "12" is not parsed.
double number_or(const ProcessValues& value, double fallback) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    return fallback;
}

// The fallback is used only when a value that is not a string has no label text. An empty string
// is kept as it is.
std::string text_or(const ProcessValues& value, const std::string& fallback) {
    const std::string text = label_text(value);
    return text.empty() && !value.is_string() ? fallback : text;
}

// The whole numbers a QSpinBox can hold.
int whole(double value) {
    // NaN and the infinities become 0, and the clamp comes before the cast because casting a
    // double outside the range of int is undefined. The fraction is dropped towards zero: 2.7
    // gives 2 and -2.7 gives -2.
    if (!std::isfinite(value)) return 0;
    const double limit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(std::trunc(value), -limit, limit));
}

// Gives 0.0 for a widget that holds no number, which looks like a real reading, so callers ask
// holds_number first.
double number_of(const QWidget* widget) {
    if (const auto* knob = qobject_cast<const KnobField*>(widget)) return knob->value();
    if (const auto* box = qobject_cast<const QDoubleSpinBox*>(widget)) return box->value();
    if (const auto* box = qobject_cast<const QSpinBox*>(widget)) return box->value();
    return 0.0;
}

bool holds_number(const QWidget* widget) {
    return qobject_cast<const KnobField*>(widget) || qobject_cast<const QDoubleSpinBox*>(widget) ||
           qobject_cast<const QSpinBox*>(widget);
}

// Range first, then step, suffix and decimals, and the value last: a range set after
// the value would clamp the old value instead of the converted one.
void re_range(QWidget* widget, const ParamSpec& resolved, bool declared_float, double target) {
    // Keeps the intermediate steps from being announced as edits. _retune_dependents reports the
    // change once the dependents are done.
    const QSignalBlocker blocker(widget);
    // std::clamp requires the lower bound not to exceed the upper one. The inner max ensures that:
    // a range of 10 to 5 is treated as 10 to 10, and the value becomes 10.
    const double clamped = std::clamp(target, resolved.minimum, std::max(resolved.minimum, resolved.maximum));
    const QString suffix = qt_text(resolved.suffix);
    if (auto* knob = qobject_cast<KnobField*>(widget)) {
        knob->setRange(resolved.minimum, resolved.maximum);
        knob->setSingleStep(resolved.step);
        knob->setSuffix(suffix);
        // Only a row declared as a float takes the variant's decimals. A whole-number knob keeps
        // what it was built with.
        if (declared_float) knob->setDecimals(resolved.decimals);
        knob->setValue(clamped);
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        box->setRange(resolved.minimum, resolved.maximum);
        box->setSingleStep(resolved.step);
        box->setSuffix(suffix);
        // Must precede setValue, since the box rounds a value to the decimals in force: 0.125 put
        // into a box with one decimal would stay 0.1 even if three were allowed afterwards.
        if (declared_float) box->setDecimals(resolved.decimals);
        box->setValue(clamped);
    } else if (auto* box = qobject_cast<QSpinBox*>(widget)) {
        box->setRange(whole(resolved.minimum), whole(resolved.maximum));
        // A step below 1 truncates to 0, which would leave the arrows without effect, so 0.5
        // becomes 1.
        box->setSingleStep(std::max(1, whole(resolved.step)));
        box->setSuffix(suffix);
        box->setValue(whole(clamped));
    }
}

}  // namespace

// Values that are not an object count as an empty one, and the rows then open on their defaults.
ProcessForm::ProcessForm(ProcessSpec spec, const ProcessValues& values, ValueConverters converters, QWidget* parent)
    : QWidget(parent),
      _spec(std::move(spec)),
      _initial(values.is_object() ? values : ProcessValues::object()),
      _converters(std::move(converters)) {
    _build();
}

void ProcessForm::_build() {
    setStyleSheet(form_style_sheet());
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(10);
    _grid->setVerticalSpacing(8);
    _grid->setColumnMinimumWidth(0, PROCESS_LABEL_COL_W);
    _grid->setColumnStretch(1, 1);
    int grid_row = 0;
    bool last_was_knob = false;
    // Both variables run through all the calls: grid_row is the next free row, and last_was_knob
    // lets neighbouring knobs share a row until another kind of widget ends the run.
    for (const ParamSpec& declared : _spec.params) _add_parameter(declared, grid_row, last_was_knob);
    // The empty row after the last one takes the spare height, so the rows stay together at the
    // top.
    _grid->setRowStretch(grid_row, 1);
    // Has to wait until the widgets exist, because a parameter may be declared before the choice
    // that controls it.
    _apply_visibility();
}

// The default comes from the resolved variant, not from the bare declaration, so it is in the same
// unit as the range the widget gets.
ProcessValues ProcessForm::_opening_value(const ParamSpec& declared, const ParamSpec& in_force) const {
    const auto found = _initial.find(declared.key);
    return found != _initial.end() ? *found : in_force.default_value;
}

void ProcessForm::_add_parameter(const ParamSpec& declared, int& grid_row, bool& last_was_knob) {
    ParamSpec in_force = declared;
    if (declared.is_dependent()) {
        // The controller's text is read from the opening values and not from its widget, which may
        // not have been made yet. It is remembered as the variant in force, the starting point of
        // the next conversion.
        const auto controller = _initial.find(declared.depends_on);
        const std::string text = controller != _initial.end() ? label_text(*controller) : std::string();
        in_force = declared.resolved(text);
        _variant_of[declared.key] = text;
    }
    QWidget* widget = _make_widget(in_force, _opening_value(declared, in_force));
    widget->setToolTip(qt_text(in_force.tooltip));
    _widgets[declared.key] = widget;
    // Connected after the opening value is set, so building the form emits no change and re-tunes
    // nothing.
    _connect(declared, widget);

    if (auto* knob = qobject_cast<KnobField*>(widget)) {
        // Starts a new row after another kind of widget or when the current row is full. Testing
        // last_was_knob first also protects back(), which must not be called while there are no
        // rows. With five to a row, seven knobs in a run give rows of five and two.
        if (!last_was_knob || _knob_rows.back().keys.size() >= static_cast<size_t>(KNOB_PER_ROW)) {
            KnobRow row;
            row.holder = new QWidget(this);
            row.holder->setAttribute(Qt::WA_TranslucentBackground);
            row.holder->setFixedHeight(KNOB_FIELD_H);
            row.layout = new QHBoxLayout(row.holder);
            row.layout->setContentsMargins(0, 0, 0, 0);
            row.layout->setSpacing(KNOB_ROW_SPACING);
            row.layout->addStretch(1);
            _grid->addWidget(row.holder, grid_row++, 0, 1, 2);
            _knob_rows.push_back(row);
        }
        KnobRow& row = _knob_rows.back();
        // The stretch added with the row stays last: the first knob goes in at index 0 and the
        // second at index 1, so knobs fill from the left in declaration order.
        row.layout->insertWidget(row.layout->count() - 1, knob);
        row.keys.push_back(declared.key);
        _rows[declared.key] = {knob};
        last_was_knob = true;
        return;
    }
    last_was_knob = false;
    // A check box shows its own text, so it spans both columns and gets no entry in _labels.
    if (qobject_cast<QCheckBox*>(widget)) {
        _grid->addWidget(widget, grid_row++, 0, 1, 2);
        _rows[declared.key] = {widget};
        return;
    }
    auto* label = new QLabel(qt_text(declared.label), this);
    label->setObjectName(QStringLiteral("ParamLabel"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setToolTip(qt_text(in_force.tooltip));
    _grid->addWidget(label, grid_row, 0);
    _grid->addWidget(widget, grid_row++, 1);
    _labels[declared.key] = label;
    // Label and field are listed together so that _apply_visibility hides both.
    _rows[declared.key] = {label, widget};
}

QWidget* ProcessForm::_make_widget(const ParamSpec& p, const ProcessValues& value) {
    const QString suffix = qt_text(p.suffix);
    const bool is_int = p.kind == KIND_INT;
    // values() needs this to choose between a whole number and a double, because number_of returns
    // a double for whichever numeric widget it reads.
    _integer[p.key] = is_int;
    if (p.as_knob && is_numeric_kind(p.kind)) {
        // The opening number falls back from the value to the default and then to the minimum: a
        // text value with a null default and a minimum of 20 opens at 20.
        const double opening = number_or(value, number_or(p.default_value, p.minimum));
        auto* knob = new KnobField(qt_text(p.label), p.minimum, p.maximum, opening, p.is_log, is_int, suffix,
                                   p.decimals, qt_text(p.tooltip), this);
        knob->setValue(opening);
        return knob;
    }
    if (p.kind == KIND_FLOAT) {
        auto* box = new QDoubleSpinBox(this);
        // Range and decimals go in before the value. A fresh QDoubleSpinBox runs from 0 to 99.99,
        // so an opening 440 would be cut to 99.99.
        box->setRange(p.minimum, p.maximum);
        box->setDecimals(p.decimals);
        box->setSingleStep(p.step);
        if (!suffix.isEmpty()) box->setSuffix(suffix);
        box->setValue(number_or(value, number_or(p.default_value, p.minimum)));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return box;
    }
    if (is_int) {
        auto* box = new QSpinBox(this);
        box->setRange(whole(p.minimum), whole(p.maximum));
        box->setSingleStep(std::max(1, whole(p.step)));
        if (!suffix.isEmpty()) box->setSuffix(suffix);
        box->setValue(whole(number_or(value, number_or(p.default_value, p.minimum))));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return box;
    }
    if (p.kind == KIND_CHOICE) {
        auto* combo = new QComboBox(this);
        for (const std::string& choice : p.choices) combo->addItem(qt_text(choice));
        const int index = combo->findText(qt_text(text_or(value, label_text(p.default_value))));
        // findText gives -1 for a text that is not among the choices, and the first choice is then
        // selected.
        combo->setCurrentIndex(std::max(0, index));
        return combo;
    }
    // A kind not handled above ends up here as a check box. A value that is not a flag is ignored
    // in favour of the default, and without a boolean default the box opens unticked.
    auto* check = new QCheckBox(qt_text(p.label), this);
    check->setChecked(value.is_boolean() ? value.get<bool>() : (p.default_value.is_boolean() && p.default_value.get<bool>()));
    return check;
}

void ProcessForm::_connect(const ParamSpec& declared, QWidget* widget) {
    if (auto* knob = qobject_cast<KnobField*>(widget)) {
        connect(knob, &KnobField::valueChanged, this, [this] { emit changed(); });
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { emit changed(); });
    } else if (auto* box = qobject_cast<QSpinBox*>(widget)) {
        connect(box, &QSpinBox::valueChanged, this, [this] { emit changed(); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Silent during set_values, which reports once at its end. Otherwise one choice can emit
        // here and again from _retune_dependents, so listeners must tolerate repeated signals.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!_pushing) emit changed();
        });
        const std::string key = declared.key;
        connect(combo, &QComboBox::currentTextChanged, this, [this, key](const QString& text) {
            // Re-tuning comes first and visibility second, so a row that appears already has its
            // new label and range.
            _retune_dependents(key, text.toStdString());
            _apply_visibility();
        });
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        connect(check, &QCheckBox::toggled, this, [this] { emit changed(); });
    }
}

void ProcessForm::_retune_dependents(const std::string& controller_key, const std::string& text) {
    for (const ParamSpec& declared : _spec.params) {
        if (declared.depends_on == controller_key) _retune(declared, text);
    }
    // Emitted after the loop, so a listener that reads values() finds the dependents already in
    // the new variant.
    if (!_pushing) emit changed();
}

void ProcessForm::_retune(const ParamSpec& declared, const std::string& text) {
    std::string& remembered = _variant_of[declared.key];
    // Re-tuning twice for the same text would convert twice: 500 ms turned into 0.5 s would shrink
    // again to 0.0005.
    if (remembered == text) return;
    // A copy, because remembered refers to the map entry that the next statement overwrites, and
    // the converter needs both names.
    const std::string old_variant = remembered;
    remembered = text;
    const ParamSpec resolved = declared.resolved(text);
    QWidget* widget = _widgets.at(declared.key);
    if (auto* knob = qobject_cast<KnobField*>(widget)) {
        knob->title->setText(qt_text(resolved.label));
    } else if (const auto label = _labels.find(declared.key); label != _labels.end()) {
        label->second->setText(qt_text(resolved.label));
    }
    // Without variants there is no new range to apply, and a choice or check box has no number to
    // convert, so such rows get at most a new label.
    if (declared.variants.empty() || !holds_number(widget)) return;
    if (auto* knob = qobject_cast<KnobField*>(widget)) knob->setLogarithmic(resolved.is_log);
    // Read before re_range, while the widget still holds the number in the old unit.
    double target = number_of(widget);
    const auto converter = _converters.find(declared.key);
    // With no converter, the number is kept and only clamped: 5000 under a new maximum of 100
    // becomes 100. The last test avoids calling an empty function. Presets skip conversion because
    // their stored numbers are already in the unit of the stored choice.
    if (!_suppress_conversion && converter != _converters.end() && converter->second) {
        try {
            target = converter->second(target, old_variant, text);
        } catch (...) {
            target = number_or(resolved.default_value, resolved.minimum);
        }
    }
    re_range(widget, resolved, declared.kind == KIND_FLOAT, target);
}

// Only a choice can control visibility. An unknown key or another kind of widget gives an empty
// text, which _apply_visibility takes as a reason to hide the row.
std::string ProcessForm::_controller_text(const std::string& controller_key) const {
    const auto found = _widgets.find(controller_key);
    const auto* combo = found != _widgets.end() ? qobject_cast<const QComboBox*>(found->second) : nullptr;
    return combo ? combo->currentText().toStdString() : std::string();
}

void ProcessForm::_apply_visibility() {
    for (const ParamSpec& p : _spec.params) {
        const std::string& controller = p.visibility_controller();
        // Rows without a condition, or whose controller has no widget in this form, are left as
        // they are.
        if (p.show_for.empty() || controller.empty() || !_widgets.count(controller)) continue;
        const std::string text = _controller_text(controller);
        const bool shown = !text.empty() && std::find(p.show_for.begin(), p.show_for.end(), text) != p.show_for.end();
        for (QWidget* part : _rows[p.key]) part->setHidden(!shown);
    }
    for (const KnobRow& row : _knob_rows) {
        // isHidden reads the knob's own flag. isVisible would be false for the knobs until the
        // card is on screen and would hide every holder. This loop follows the one above because
        // it depends on the flags set there, and hiding an empty holder frees its fixed height.
        const bool any_shown = std::any_of(row.keys.begin(), row.keys.end(),
                                           [this](const std::string& key) { return !_widgets.at(key)->isHidden(); });
        row.holder->setHidden(!any_shown);
    }
}

ProcessValues ProcessForm::values() const {
    ProcessValues out = ProcessValues::object();
    for (const ParamSpec& p : _spec.params) {
        const QWidget* widget = _widgets.at(p.key);
        if (holds_number(widget)) {
            const double number = number_of(widget);
            if (_integer.at(p.key)) {
                // Rounds instead of truncating, so a knob reading of 2.9999999 is stored as 3 and
                // not 2.
                out[p.key] = static_cast<int64_t>(std::llround(number));
            } else {
                out[p.key] = number;
            }
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            out[p.key] = combo->currentText().toStdString();
        } else if (const auto* check = qobject_cast<const QCheckBox*>(widget)) {
            out[p.key] = check->isChecked();
        }
    }
    return out;
}

// A value the widget cannot use changes nothing: a number row falls back to its present reading,
// an unlisted choice is skipped, and a check box takes only a real flag.
void ProcessForm::_push_value(const std::string& key, const ProcessValues& value) {
    QWidget* widget = _widgets.at(key);
    if (auto* knob = qobject_cast<KnobField*>(widget)) {
        knob->setValue(number_or(value, knob->value()));
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
        const QSignalBlocker blocker(box);
        box->setValue(number_or(value, box->value()));
    } else if (auto* box = qobject_cast<QSpinBox*>(widget)) {
        const QSignalBlocker blocker(box);
        box->setValue(whole(number_or(value, box->value())));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // No signal blocker here, unlike the boxes, because the text signal is what re-tunes the
        // dependents. The _pushing flag holds back `changed` instead.
        const int index = combo->findText(qt_text(label_text(value)));
        if (index >= 0) combo->setCurrentIndex(index);  // re-tunes its dependents
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        const QSignalBlocker blocker(check);
        if (value.is_boolean()) check->setChecked(value.get<bool>());
    }
}

void ProcessForm::set_values(const ProcessValues& values) {
    const ProcessValues coerced = _spec.coerce(values);
    // Clears both flags even if a push throws. Left set, they would keep choices from reporting
    // changes and stop unit conversion for good.
    struct Lift {
        ProcessForm& form;
        ~Lift() {
            form._suppress_conversion = false;
            form._pushing = false;
        }
    } lift{*this};
    _suppress_conversion = true;
    _pushing = true;
    // Choices that others depend on go first, so the dependents have their new range before their
    // stored value arrives. In the other order, a stored 5000 would be cut to 100 by an old
    // maximum of 100.
    for (const bool dependent_pass : {false, true}) {
        for (const ParamSpec& p : _spec.params) {
            if (p.is_dependent() != dependent_pass) continue;
            if (const auto found = coerced.find(p.key); found != coerced.end()) _push_value(p.key, *found);
        }
    }
    _apply_visibility();
    // Cleared before the signal and not left to Lift, which runs only after the listeners return,
    // so a listener that changes a choice gets normal conversion and signals.
    _suppress_conversion = false;
    _pushing = false;
    emit changed();
}

QWidget* ProcessForm::widget_for(const std::string& key) const {
    const auto found = _widgets.find(key);
    return found != _widgets.end() ? found->second : nullptr;
}

// An unknown key counts as hidden. For a known one the widget's own flag is read, so the answer
// does not depend on whether the card is on screen.
bool ProcessForm::is_row_hidden(const std::string& key) const {
    const auto found = _widgets.find(key);
    return found == _widgets.end() || found->second->isHidden();
}

QString ProcessForm::row_label(const std::string& key) const {
    const auto found = _widgets.find(key);
    if (found == _widgets.end()) return {};
    if (const auto* knob = qobject_cast<const KnobField*>(found->second)) return knob->title->text();
    if (const auto label = _labels.find(key); label != _labels.end()) return label->second->text();
    return {};
}

}  // namespace pellisar
