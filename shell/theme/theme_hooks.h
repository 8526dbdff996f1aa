#pragma once
// The re-theme hooks. A widget that styles itself implements ThemeHook::_apply_theme,
// rebuilding its inline style sheets and re-issuing its icons from the live palette; a
// painted view or item that caches pens, brushes and fonts implements
// PaletteHook::_rebuild_palette. Each runs its hook once while it is built (after the
// theme has been applied), and again when run_theme_hooks walks its window.

#include <QString>

#include "common/log_fn.h"

class QWidget;

namespace pellisar {

class ThemeHook {
public:
    virtual ~ThemeHook() = default;
    virtual void _apply_theme() = 0;
};

class PaletteHook {
public:
    virtual ~PaletteHook() = default;
    virtual void _rebuild_palette() = 0;
};

// Runs _apply_theme on `root` and on every descendant widget that offers it, parents
// before children; a hook that throws is logged ERROR and the others still run. Gives
// the number of hooks that ran to completion. GUI thread.
int run_theme_hooks(QWidget* root, const LogFn& log = {});

}  // namespace pellisar
