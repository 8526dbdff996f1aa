/*
 * Finds hooks by a run-time cast on each widget, so a widget takes part by inheriting ThemeHook,
 * with no registration.
 */
#include "theme/theme_hooks.h"

#include <QWidget>

#include <exception>

#include "app_constants/app_constants.h"

namespace pellisar {

namespace {

bool run_one(QWidget* widget, const LogFn& log) {
    // ThemeHook is not a QWidget, so this casts sideways to the widget's other base and gives null
    // when there is none.
    auto* hook = dynamic_cast<ThemeHook*>(widget);
    if (!hook) return false;
    const std::string what = std::string("Re-theming ") + widget->metaObject()->className() + " failed";
    try {
        hook->_apply_theme();
        return true;
    } catch (const std::exception& exc) {
        log_if(log, what + ": " + exc.what(), LOG_LEVEL_ERROR);
    } catch (...) {
        log_if(log, what + ".", LOG_LEVEL_ERROR);
    }
    return false;
}

}  // namespace

int run_theme_hooks(QWidget* root, const LogFn& log) {
    if (!root) return 0;
    // findChildren leaves out the root itself, so its hook is run separately.
    int completed = run_one(root, log) ? 1 : 0;
    // findChildren lists depth-first in creation order, so parents come before children.
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (run_one(child, log)) ++completed;
    }
    return completed;
}

}  // namespace pellisar
