#pragma once
// The log console widget, fixed at construction as pinned (docked under the tool area,
// fixed height, no frame) or detached (a window of its own, parented to the main
// window). Its children are public so the shell can wire them; the view only emits.

#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QPlainTextEdit;
class QPushButton;

namespace pellisar {

class LogView : public QWidget {
    Q_OBJECT

public:
    // Builds the button row (pin, clear, copy, save; then the Info, Warn, Error and
    // Color check boxes, unchecked) above the read-only text view.
    LogView(bool pinned, int dock_height, QWidget* parent = nullptr);

    bool is_pinned() const { return _pinned; }

    // Issues the four button icons from the icon font in the current COLOR_UI_LIGHT.
    // The view is built before the fonts are registered and the theme applied, so its
    // owner calls this again once they are.
    void apply_theme();

    QPushButton* pin_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QPushButton* copy_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QCheckBox* info_chk = nullptr;
    QCheckBox* warn_chk = nullptr;
    QCheckBox* error_chk = nullptr;
    QCheckBox* color_chk = nullptr;
    QPlainTextEdit* text = nullptr;

signals:
    void window_closed();
    void pin_toggled(bool pinned);  // the mode asked for: true for pinned

protected:
    // The detached view refuses to close: it emits window_closed and hides instead, so
    // the window survives with its content.
    void closeEvent(QCloseEvent* event) override;

private:
    void _build(int dock_height);
    QPushButton* _make_button(const char* tooltip);
    QCheckBox* _make_check(const char* label, const char* tooltip);
    void _connect_signals();
    void _on_pin_clicked();

    bool _pinned;
};

}  // namespace pellisar
