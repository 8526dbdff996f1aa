// The toolbar's glyph names against the icon table.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "icons/icon_glyphs.h"
#include "toolbar/toolbar_icons.h"

namespace pellisar {
namespace {

// Every glyph the toolbar names must resolve, or its button stays blank.
TEST(ToolbarIconNames, EveryToolbarIconHasAGlyph) {
    const std::vector<std::string_view> icons = {
        ICON_MENU,          ICON_LOG,            ICON_MAP,        ICON_PROJECT_NEW, ICON_PROJECT_OPEN,
        ICON_PROJECT_SAVE,  ICON_PROJECT_SAVE_AS, ICON_AUDIO_OPEN, ICON_RECORD,      ICON_REWIND,
        ICON_PLAY,          ICON_STOP,           ICON_LOOP,       ICON_INFO,        ICON_SAVE_ALL_BASE,
        ICON_SAVE_ALL_BADGE, ICON_FOCUS_MODE,    ICON_SNAP_ZERO,  ICON_UNDO,        ICON_REDO,
        ICON_CUT,           ICON_PASTE,          ICON_DELETE,     ICON_TRIM,        ICON_SELECT_ALL,
        ICON_NORMALIZE,     ICON_GAIN,           ICON_FADE_IN,    ICON_FADE_OUT,    ICON_KILL_DC,
        ICON_REVERSE,       ICON_SILENCE};
    for (std::string_view icon : icons) EXPECT_TRUE(glyph_code_point(icon).has_value()) << icon;
}

}  // namespace
}  // namespace pellisar
