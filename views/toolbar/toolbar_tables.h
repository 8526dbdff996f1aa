#pragma once
// The second row's command buttons as data: (command key, glyph, tooltip), a row with
// neither key nor glyph standing for a separator. Each key is the one the node menu
// emits for the same command, so the editor dispatches both the same way.

#include <array>

#include "app_constants/icon_constants.h"
#include "toolbar/toolbar_constants.h"
#include "toolbar/toolbar_icons.h"

namespace pellisar {

struct ToolbarButtonRow {
    const char* key;
    const char* glyph;
    const char* tooltip;

    bool is_separator() const { return key == nullptr && glyph == nullptr; }
};

inline constexpr std::array<ToolbarButtonRow, 10> EDIT_BUTTONS = {{
    {EDIT_ACTION_UNDO, ICON_UNDO, "Undo"},
    {EDIT_ACTION_REDO, ICON_REDO, "Redo"},
    {nullptr, nullptr, nullptr},
    {"cut", ICON_CUT, "Cut"},
    {"copy", ICON_COPY, "Copy"},
    {"paste", ICON_PASTE, "Paste"},
    {"delete", ICON_DELETE, "Delete"},
    {nullptr, nullptr, nullptr},
    {"trim", ICON_TRIM, "Trim to Selection"},
    {"select_all", ICON_SELECT_ALL, "Select All"},
}};

inline constexpr std::array<ToolbarButtonRow, 7> PROCESS_BUTTONS = {{
    {"normalize", ICON_NORMALIZE, "Normalize\u2026"},
    {"gain", ICON_GAIN, "Gain\u2026"},
    {"quick_fade_in", ICON_FADE_IN, "Quick Fade In"},
    {"quick_fade_out", ICON_FADE_OUT, "Quick Fade Out"},
    {"kill_dc", ICON_KILL_DC, "Kill DC"},
    {"reverse", ICON_REVERSE, "Reverse"},
    {"silence", ICON_SILENCE, "Silence"},
}};

}  // namespace pellisar
