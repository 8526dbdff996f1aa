#pragma once
// Holds back the main window's shortcuts while an overlay prompt is open over it, so no
// shortcut acts on the documents behind the prompt. The prompt already takes every key
// while it has the focus; the gate covers the rest (a shortcut that fires while the focus
// is elsewhere, or one with a wider context than the window). Shortcuts that belong to
// the open prompt itself still work. GUI thread only.

#include <QObject>

class QWidget;

namespace pellisar {

class ShortcutGate : public QObject {
    Q_OBJECT

public:
    // Installs itself as an application event filter for `window` (which must outlive it
    // or be its parent) and removes itself when destroyed.
    explicit ShortcutGate(QWidget* window, QObject* parent = nullptr);

    // Swallows a shortcut activation of one of the window's shortcuts while a prompt is
    // open over the window. Cost per event: one comparison; per shortcut activation, a
    // walk up the owner's parents and over the window's direct children.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Whether a shortcut owned by `watched` (a QShortcut, a QAction or any object below a
    // widget) is held back now.
    bool holds_back(const QObject* watched) const;

private:
    QWidget* _window;
};

}  // namespace pellisar
