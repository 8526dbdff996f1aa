/*
 * Combines the knob's disc with a title label and a line edit, placed by hand in a fixed-size
 * widget. Programmatic changes go through setValue, which stores silently, while user gestures
 * come from the base class and end in _gesture_done. Both paths rewrite the readout from the
 * stored value, so the line edit is only a view of it and typed text counts once editing finishes.
 */
#include "knob/knob_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app_constants/app_constants.h"
#include "knob/knob_constants.h"
#include "knob/knob_entry.h"
#include "knob/knob_styles.h"
#include "knob/knob_title.h"
#include "theme/qss_text.h"

namespace pellisar {

namespace {

constexpr double SET_THRESHOLD = 1e-12;  // setValue, typed values and the reset
// Coarser than SET_THRESHOLD, so tiny drag moves neither repaint nor emit.
constexpr double DRAG_THRESHOLD = 1e-6;

QString title_sheet() {
    return qss_declarations({{"color", COLOR_TEXT_DEFAULT.text()},
                             {"font-size", px(FONT_SIZE_SMALL)},
                             {"background", QStringLiteral("transparent")},
                             {"border", QStringLiteral("none")}});
}

QString readout_sheet() {
    return qss_rule(QStringLiteral("QLineEdit"), {{"background-color", COLOR_BG_DEEP.text()},
                                                  {"color", COLOR_KNOB_READOUT.text()},
                                                  {"border", qss_border(COLOR_BORDER_IDLE)},
                                                  {"border-radius", px(3)},
                                                  {"font-family", qss_quoted_family(font_mono())},
                                                  {"font-size", px(KNOB_READOUT_FONT_PX)},
                                                  {"padding", QStringLiteral("0px 2px")}}) +
           qss_rule(QStringLiteral("QLineEdit:focus"), {{"border", qss_border(COLOR_AUDIO)}});
}

QRectF disc_rect() {
    return QRectF((KNOB_FIELD_W - KNOB_DISC_D) / 2.0, KNOB_DISC_Y, KNOB_DISC_D, KNOB_DISC_D);
}

}  // namespace

// The default is passed twice, as the starting value and as the double-click target. The title and
// the line edit are children of this widget, which deletes them.
KnobField::KnobField(const QString& name, double min_val, double max_val, double default_val, bool is_log,
                     bool is_int, const QString& unit, int decimals, const QString& tooltip, QWidget* parent,
                     std::optional<QString> style_name)
    : KnobControl(KnobTravel{min_val, max_val, is_log, is_int}, default_val, default_val, unit,
                  style_name.value_or(QString::fromLatin1(DEFAULT_KNOB_STYLE)), Thresholds{DRAG_THRESHOLD, SET_THRESHOLD},
                  parent),
      title(new KnobTitle(name, this)),
      line_edit(new QLineEdit(this)),
      _name(name),
      _decimals(std::max(0, decimals)) {
    _build_layout(tooltip);
    _connect_signals();
    _rewrite_readout();
    _readout_throttle.start();
}

void KnobField::_build_layout(const QString& tooltip) {
    setFixedSize(KNOB_FIELD_W, KNOB_FIELD_H);
    setAttribute(Qt::WA_TranslucentBackground);
    // The three parts stack without overlap: the title covers y 0 to 15, the disc 16 to 48 and the
    // readout 50 to 68.
    title->setGeometry(0, 0, KNOB_FIELD_W, KNOB_TITLE_H);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(title_sheet());
    line_edit->setGeometry((KNOB_FIELD_W - KNOB_READOUT_W) / 2, KNOB_READOUT_Y, KNOB_READOUT_W, KNOB_READOUT_H);
    line_edit->setAlignment(Qt::AlignCenter);
    line_edit->setStyleSheet(readout_sheet());
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        title->setToolTip(tooltip);
        line_edit->setToolTip(tooltip);
    }
}

void KnobField::_connect_signals() {
    // editingFinished comes on Return and also when the field loses focus, so it can arrive with
    // nothing typed; _take_typed_text compares the text with the readout for that reason.
    connect(line_edit, &QLineEdit::editingFinished, this, &KnobField::_take_typed_value);
}

void KnobField::setValue(double value) {
    // The readout is rewritten even if the value was refused or did not move, which also replaces
    // text the user has half typed.
    if (std::isfinite(value)) _store(_travel.constrain(value), SET_THRESHOLD);
    _rewrite_readout();
}

void KnobField::setRange(double low, double high) {
    _travel.minimum = low;
    _travel.maximum = std::max(low, high);
    // The limits and the bipolar flag must be set before setValue, which constrains to the new
    // range: 25 becomes 10 when the range shrinks to 0..10. The separate update() is needed
    // because the disc can change while the value stays: 5 is halfway along a linear 0..10 but a
    // quarter along 0..20.
    _is_bipolar = is_bipolar_range(_travel.minimum, _travel.maximum);
    update();
    setValue(_value);
}

void KnobField::setSuffix(const QString& text) {
    // The suffix is also the unit that typed entries may end with from now on.
    _unit = text;
    _rewrite_readout();
}

void KnobField::setDecimals(int count) {
    _decimals = std::max(0, count);
    _rewrite_readout();
}

void KnobField::setSingleStep(double) {}

void KnobField::setLogarithmic(bool flag) {
    _travel.is_log = flag;
    // Only the value's position along the travel changes, so the disc is repainted and the readout
    // stays as it is.
    update();
}

QString KnobField::_readout_text() const { return knob_readout_text(_value, _travel.is_int, _decimals, _unit); }

void KnobField::_rewrite_readout() {
    // setText does not emit editingFinished, so rewriting the readout cannot come back as a typed
    // entry. The restart makes the drag throttle count from the latest rewrite, whichever path
    // caused it.
    line_edit->setText(_readout_text());
    _readout_throttle.restart();
}

// An unreadable entry leaves the value alone; either way the readout shows the value.
// The untouched readout is not read back: it shows the value rounded to the decimals, and
// leaving it must not move a value that has more of them.
void KnobField::_take_typed_value() { _take_typed_text(line_edit->text(), _readout_text()); }

void KnobField::_gesture_done(Gesture gesture, bool moved) {
    switch (gesture) {
    case Gesture::drag:
        // Moves 10, 20 and 40 ms after the last rewrite change the value each time, but only the
        // one at 40 ms reaches the text. The readout can therefore lag when the drag stops.
        if (moved && _readout_throttle.elapsed() >= KNOB_TEXT_THROTTLE_MS) _rewrite_readout();
        break;
    case Gesture::wheel:
        if (moved) _rewrite_readout();
        break;
    case Gesture::release:
    case Gesture::reset:
    case Gesture::typed:
        // Done without looking at `moved`: a release catches up with drag moves the throttle
        // skipped, and a typed entry that was refused or clamped is replaced by the real value.
        _rewrite_readout();
        break;
    }
}

void KnobField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The style painters rely on the host to switch antialiasing on.
    painter.setRenderHint(QPainter::Antialiasing);
    _paint_disc(painter, disc_rect());
}

}  // namespace pellisar
