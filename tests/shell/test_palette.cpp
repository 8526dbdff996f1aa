// The live palette: defaults, look-up by name, validated overwrites and the reset.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app_constants/app_constants.h"

namespace pellisar {
namespace {

// Every test leaves the process-wide palette as it found it.
class PaletteTest : public ::testing::Test {
protected:
    // GoogleTest calls this even after a fatal assertion has ended the test body early, so a
    // failing test cannot hand its colours on to the next one.
    void TearDown() override { restore_themable(_saved); }

private:
    // The snapshot is taken while the fixture is constructed, which happens anew for each test and
    // before its body runs, so it predates every change the test makes.
    ThemableValues _saved = themable_values();
};

TEST_F(PaletteTest, ThemableSetHoldsThirtyTwoColoursAndElevenOthers) {
    int colours = 0;
    // Ids run without gaps from 0 to THEMABLE_COUNT - 1, which is what lets a plain counter be
    // cast to an id. Of the 43 entries 32 are colours, leaving 11 of other kinds; adding an entry
    // means updating these totals.
    for (std::size_t i = 0; i < THEMABLE_COUNT; ++i) {
        if (themable_kind(static_cast<ThemableId>(i)) == ThemableKind::Color) ++colours;
    }
    EXPECT_EQ(THEMABLE_COUNT, 43u);
    EXPECT_EQ(colours, 32);
}

// A default that its own validation refuses would make every theme fall back to a
// value no theme could set.
TEST_F(PaletteTest, EveryDefaultIsAnAcceptableValue) {
    const ThemableValues defaults = themable_defaults();
    for (std::size_t i = 0; i < THEMABLE_COUNT; ++i) {
        const auto id = static_cast<ThemableId>(i);
        // An empty optional means the value is acceptable; otherwise it holds the reason for
        // refusal. The defaults are indexed by the number of the id, so position and id must stay
        // in step.
        EXPECT_FALSE(themable_value_error(id, defaults[i]).has_value()) << themable_name(id);
    }
}

TEST_F(PaletteTest, HandlesReadTheDefaults) {
    // The fixture restores only what it found, which need not be the defaults, so they are set
    // explicitly before being read.
    reset_themable_to_defaults();
    EXPECT_EQ(COLOR_AUDIO.text(), "#2596be");
    EXPECT_EQ(COLOR_AUDIO.color(), QColor(0x25, 0x96, 0xbe));
    EXPECT_EQ(COLOR_NODE_SEAM_SHADOW.color(), QColor(0, 0, 0, 0x5A));  // alpha first
    EXPECT_EQ(NODE_CORNER_RADIUS.get(), 8);
    EXPECT_DOUBLE_EQ(WF_LINE_WIDTH.get(), 1.0);
    EXPECT_EQ(WF_CURSOR_ALPHA.get(), 220);
    EXPECT_TRUE(FONT_APP.get().isEmpty());
    EXPECT_EQ(COLOR_KNOB_READOUT.name(), "COLOR_KNOB_READOUT");
}

TEST_F(PaletteTest, FindsOnlyThemableEntriesByTheirExactName) {
    EXPECT_EQ(find_themable("WF_ENV_ALPHA"), WF_ENV_ALPHA.id());
    EXPECT_EQ(find_themable("FONT_MONO"), FONT_MONO.id());
    // The first two are constants outside the themable set; the others differ from a real name by
    // case or a trailing blank, or are empty. None may match, so the look-up neither folds case
    // nor trims.
    for (const char* name : {"APP_NAME", "ASSET_FONTS_DIR", "color_audio", "COLOR_AUDIO ", ""}) {
        EXPECT_FALSE(find_themable(name).has_value()) << name;
    }
    // This is fatal on failure because the next line dereferences the optional.
    ASSERT_TRUE(find_color_entry("COLOR_ERROR").has_value());
    EXPECT_EQ(find_color_entry("COLOR_ERROR")->id(), COLOR_ERROR.id());
    EXPECT_FALSE(find_color_entry("WF_ENV_ALPHA").has_value());  // themable, but no colour
}

// A value carries a text and a number together. Colour and font cases fill the text and leave the
// number 0; the numeric cases do the reverse.
struct SetCase {
    ThemableId id;
    ThemableValue value;
    bool accepted;
};

TEST_F(PaletteTest, SetAcceptsOnlyValuesOfTheEntrysKindAndRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases sit on both sides of each limit: alphas are whole numbers from 0 to 255, the
    // corner radius a whole number from 0 to 64, and the line width may be fractional, above 0 and
    // up to 16. Colours need six or eight hex digits after the hash. A font may be empty, but
    // quotes, semicolons, braces and line breaks are refused, since they could end the name inside
    // a style sheet.
    const std::vector<SetCase> cases = {
        {COLOR_AUDIO.id(), {"#123456", 0}, true},
        {COLOR_AUDIO.id(), {"#80123456", 0}, true},
        {COLOR_AUDIO.id(), {"#ABCDEF", 0}, true},
        {COLOR_AUDIO.id(), {"#12345", 0}, false},
        {COLOR_AUDIO.id(), {"#1234567", 0}, false},
        {COLOR_AUDIO.id(), {"#12345g", 0}, false},
        {COLOR_AUDIO.id(), {"red", 0}, false},
        {COLOR_AUDIO.id(), {"", 0}, false},
        {COLOR_AUDIO.id(), {"#123456; } QWidget { color: red", 0}, false},
        {WF_ENV_ALPHA.id(), {"", 0}, true},
        {WF_ENV_ALPHA.id(), {"", 255}, true},
        {WF_ENV_ALPHA.id(), {"", 256}, false},
        {WF_ENV_ALPHA.id(), {"", -1}, false},
        {WF_ENV_ALPHA.id(), {"", 12.5}, false},
        {WF_ENV_ALPHA.id(), {"", nan}, false},
        {WF_ENV_ALPHA.id(), {"", inf}, false},
        {NODE_CORNER_RADIUS.id(), {"", 0}, true},
        {NODE_CORNER_RADIUS.id(), {"", 64}, true},
        {NODE_CORNER_RADIUS.id(), {"", 65}, false},
        {NODE_CORNER_RADIUS.id(), {"", 8.5}, false},
        {NODE_CORNER_RADIUS.id(), {"", -inf}, false},
        {WF_LINE_WIDTH.id(), {"", 0.5}, true},
        {WF_LINE_WIDTH.id(), {"", 16}, true},
        {WF_LINE_WIDTH.id(), {"", 16.5}, false},
        {WF_LINE_WIDTH.id(), {"", 0}, false},
        {WF_LINE_WIDTH.id(), {"", -1}, false},
        {WF_LINE_WIDTH.id(), {"", nan}, false},
        {WF_LINE_WIDTH.id(), {"", inf}, false},
        {FONT_APP.id(), {"DejaVu Sans", 0}, true},
        {FONT_APP.id(), {"", 0}, true},
        {FONT_APP.id(), {"system-mono", 0}, true},
        {FONT_APP.id(), {"Bad'Family", 0}, false},
        {FONT_APP.id(), {"x; color: red", 0}, false},
        {FONT_APP.id(), {"x}", 0}, false},
        {FONT_APP.id(), {"line\nbreak", 0}, false},
        {FONT_APP.id(), {QString(129, u'a'), 0}, false},
    };
    for (const SetCase& c : cases) {
        // Each case starts from the defaults, so its outcome does not depend on values accepted
        // earlier in the table.
        reset_themable_to_defaults();
        const ThemableValue before = themable_value(c.id);
        const auto refusal = set_themable(c.id, c.value);
        const std::string where = std::string(themable_name(c.id)) + " <- '" + c.value.text.toStdString() +
                                  "' / " + std::to_string(c.value.number);
        EXPECT_EQ(!refusal.has_value(), c.accepted) << where;
        if (c.accepted) {
            EXPECT_TRUE(themable_value(c.id) == c.value) << where;
        } else {
            EXPECT_FALSE(refusal->isEmpty()) << where;
            EXPECT_TRUE(themable_value(c.id) == before) << where;  // a refused value changes nothing
        }
    }
}

TEST_F(PaletteTest, ResetRestoresEveryThemableEntry) {
    // A returned refusal counts as true, so each line here demands that the change was accepted;
    // otherwise the reset would have less to undo. The four cover a colour, an alpha, a font and a
    // width.
    ASSERT_FALSE(set_themable(COLOR_BG_MID.id(), {"#010203", 0}));
    ASSERT_FALSE(set_themable(WF_SELECTION_ALPHA.id(), {"", 1}));
    ASSERT_FALSE(set_themable(FONT_HEADER.id(), {"DejaVu Serif", 0}));
    ASSERT_FALSE(set_themable(WF_LINE_WIDTH.id(), {"", 2.5}));
    reset_themable_to_defaults();
    EXPECT_TRUE(themable_values() == themable_defaults());
}

TEST_F(PaletteTest, RestorePutsBackASnapshot) {
    ASSERT_FALSE(set_themable(COLOR_ERROR.id(), {"#0000ff", 0}));
    const ThemableValues snapshot = themable_values();
    // Without this reset the final check would pass even if the restore did nothing, because the
    // palette would still hold the blue set above.
    reset_themable_to_defaults();
    restore_themable(snapshot);
    EXPECT_EQ(COLOR_ERROR.text(), "#0000ff");
}

}  // namespace
}  // namespace pellisar
