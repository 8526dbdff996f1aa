/*
 * A Shortcut event is swallowed when holds_back finds that its receiver sits in or below a widget,
 * that this widget belongs to the gated window, and that a prompt is open there which does not
 * contain it; everything else goes on to its receiver.
 */
#include "app/shortcut_gate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "overlay_ui/overlay_prompt.h"

namespace pellisar {
namespace {

const QWidget* owning_widget(const QObject* object) {
    while (object && !object->isWidgetType()) object = object->parent();
    return static_cast<const QWidget*>(object);
}

bool inside_shown_prompt(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        // The nearest enclosing prompt decides, so a shortcut inside a hidden prompt is held back
        // while another one is open.
        if (const auto* prompt = qobject_cast<const OverlayPrompt*>(widget)) return prompt->is_shown();
    }
    return false;
}

}  // namespace

ShortcutGate::ShortcutGate(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool ShortcutGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut && holds_back(watched)) return true;
    return QObject::eventFilter(watched, event);
}

bool ShortcutGate::holds_back(const QObject* watched) const {
    const QWidget* owner = owning_widget(watched);
    if (!owner || owner->window() != _window) return false;
    return OverlayPrompt::is_open(_window) && !inside_shown_prompt(owner);
}

}  // namespace pellisar
