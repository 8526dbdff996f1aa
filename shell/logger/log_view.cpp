/*
 * Builds one log console as a docked strip or a separate window, and reports the user's pin and
 * close requests as signals. The constructor creates the children first, because connecting the
 * pin button and setting the icons both use them. The view connects its pin button alone; the
 * other buttons and the check boxes do nothing until an owner connects them.
 */
#include "logger/log_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_constants/app_constants.h"
#include "icons/glyph_icon.h"
#include "logger/log_constants.h"

namespace pellisar {

LogView::LogView(bool pinned, int dock_height, QWidget* parent) : QWidget(parent), _pinned(pinned) {
    _build(dock_height);
    _connect_signals();
    apply_theme();
}

void LogView::_build(int dock_height) {
    setFont(font_app_px(FONT_SIZE_BODY));
    if (_pinned) {
        // Added to the existing flags, so the widget remains a child inside its parent.
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setFixedHeight(dock_height);
    } else {
        // Makes it a top-level window even when it has a parent. The dock height has no use in
        // this form.
        setWindowFlags(Qt::Window);
        setWindowTitle(QString::fromUtf8(LOG_WINDOW_TITLE));
        resize(LOG_WINDOW_W, LOG_WINDOW_H);
    }

    // The tip, like the icon set in apply_theme(), names what a click leads to and not the present
    // mode.
    pin_btn = _make_button(_pinned ? "Detach log to its own window" : "Pin log to bottom of main window");
    clear_btn = _make_button("Clear all text from the log window below.");
    copy_btn = _make_button("Copy the current log history to the clipboard.");
    save_btn = _make_button("Export the current log history to a text file.");
    info_chk = _make_check("Info", "Show or hide INFO level log messages.");
    warn_chk = _make_check("Warn", "Show or hide WARN level log messages.");
    error_chk = _make_check("Error", "Show or hide ERROR level log messages.");
    color_chk = _make_check("Color", "Toggle color-coded log lines based on severity.");

    text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setToolTip(QStringLiteral("Displays application status, errors, and operational messages."));

    // Created without a parent; addLayout() below hands it to the outer layout, which then owns
    // it.
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(LOG_BUTTON_ROW_SPACING);
    for (QWidget* button : {pin_btn, clear_btn, copy_btn, save_btn}) buttons->addWidget(button);
    // The stretch takes the spare width, keeping the buttons at the left and the check boxes at
    // the right.
    buttons->addStretch();
    for (QWidget* check : {info_chk, warn_chk, error_chk, color_chk}) buttons->addWidget(check);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(LOG_VIEW_MARGIN, LOG_VIEW_MARGIN, LOG_VIEW_MARGIN, LOG_VIEW_MARGIN);
    layout->setSpacing(LOG_VIEW_SPACING);
    layout->addLayout(buttons);
    // A stretch of 1 gives the text the height left over by the button row.
    layout->addWidget(text, 1);
}

QPushButton* LogView::_make_button(const char* tooltip) {
    auto* button = new QPushButton(this);
    button->setFixedSize(BTN_SIZE_SQ, BTN_SIZE_SQ);
    button->setIconSize(QSize(ICON_SIZE_MD, ICON_SIZE_MD));
    button->setToolTip(QString::fromUtf8(tooltip));
    return button;
}

QCheckBox* LogView::_make_check(const char* label, const char* tooltip) {
    auto* check = new QCheckBox(QString::fromUtf8(label), this);
    check->setChecked(false);
    check->setToolTip(QString::fromUtf8(tooltip));
    return check;
}

void LogView::_connect_signals() {
    connect(pin_btn, &QPushButton::clicked, this, &LogView::_on_pin_clicked);
}

// Asks for the opposite mode, so a pinned view emits false. _pinned itself stays unchanged, and
// the change is up to the receiver.
void LogView::_on_pin_clicked() { emit pin_toggled(!_pinned); }

void LogView::apply_theme() {
    pin_btn->setIcon(glyph_icon(_pinned ? ICON_DETACH : ICON_PIN, COLOR_UI_LIGHT));
    clear_btn->setIcon(glyph_icon(ICON_CLEAR, COLOR_UI_LIGHT));
    copy_btn->setIcon(glyph_icon(ICON_COPY, COLOR_UI_LIGHT));
    save_btn->setIcon(glyph_icon(ICON_SAVE, COLOR_UI_LIGHT));
}

void LogView::closeEvent(QCloseEvent* event) {
    if (_pinned) {
        event->accept();
        return;
    }
    // Receivers hear of the close while the window is still visible. An ignored close event leaves
    // the widget open, so hide() is what takes it off the screen.
    emit window_closed();
    event->ignore();
    hide();
}

}  // namespace pellisar
