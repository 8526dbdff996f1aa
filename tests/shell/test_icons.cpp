// The icon font, its glyph table and the tinted icons issued from it.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <fstream>
#include <string>

#include "app_constants/app_constants.h"
#include "icons/glyph_icon.h"
#include "icons/icon_font.h"
#include "icons/icon_glyphs.h"
#include "temp_dir.h"

namespace pellisar {
namespace {

namespace fs = std::filesystem;

// Glyphs of the shipped font the cases draw: a filled square, a filled circle, a play
// triangle, and a badge's scale and shift as the toolbar's Save All stacks them.
constexpr char GLYPH_SQUARE[] = "square";
constexpr char GLYPH_CIRCLE[] = "circle";
constexpr char GLYPH_PLAY[] = "play";
constexpr double BADGE_SCALE = 0.55;
constexpr IconOffset BADGE_OFFSET = {0.3, 0.3};

// The path is built from the source folder, so the tests find the font from any working folder.
const QString ICON_FONT_PATH = QString::fromStdString((fs::path(PELLISAR_SOURCE_DIR) / ASSET_ICON_FONT).string());

// Theme values are shared by the whole process. The fixture saves them, starts each test from the
// defaults, on which the expected colours rest, and puts the saved ones back.
class IconTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test's body, but TearDown still runs and restores the
        // theme.
        ASSERT_TRUE(load_icon_font(ICON_FONT_PATH));
        reset_themable_to_defaults();
    }
    void TearDown() override { restore_themable(_saved); }

    static void set(const ColorEntry& entry, const char* value) {
        // set_themable returns a value only when it refuses the change, so an empty result means
        // success.
        ASSERT_FALSE(set_themable(entry.id(), {QString::fromLatin1(value), 0.0}).has_value());
    }

    // Draws the icon at side by side pixels and reads one of them; with a side of 32, the point
    // 16, 16 is the middle.
    static QColor pixel(const QIcon& icon, int side, int x, int y, QIcon::Mode mode = QIcon::Normal) {
        return icon.pixmap(QSize(side, side), mode).toImage().pixelColor(x, y);
    }

private:
    // This initializer runs when the fixture is constructed, before SetUp resets the values;
    // filled in later, it would save the defaults.
    ThemableValues _saved = themable_values();
};

TEST(GlyphTable, IsSortedUniqueAndResolvesNames) {
    const auto table = icon_glyph_table();
    // A strict less-than between neighbours proves the order and rules out duplicates at once.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
    EXPECT_EQ(glyph_code_point("play"), U'\uf04b');
    EXPECT_EQ(glyph_code_point("volume-mute"), U'\uf6a9');
    EXPECT_FALSE(glyph_code_point("fa-play").has_value());
    EXPECT_FALSE(glyph_code_point("").has_value());
    EXPECT_FALSE(glyph_code_point("zzz").has_value());
}

TEST_F(IconTest, TheShippedFontHoldsEveryGlyphOfTheTable) {
    // The check is fatal because the next line dereferences the optional family name.
    ASSERT_EQ(icon_font_family(), QString::fromLatin1(ICON_FONT_FAMILY));
    QFont font(*icon_font_family());
    font.setWeight(QFont::Black);
    const QFontMetrics metrics(font);
    for (const GlyphCode& glyph : icon_glyph_table()) {
        // inFontUcs4 takes a whole code point, so glyphs beyond sixteen bits could be checked as
        // well.
        EXPECT_TRUE(metrics.inFontUcs4(glyph.code_point)) << glyph.name;
    }
}

TEST_F(IconTest, AFileQtRejectsIsRefused) {
    TempDir dir;
    const fs::path bogus = dir.path() / "bogus.ttf";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // font is loaded.
    std::ofstream(bogus) << "not a font";
    EXPECT_FALSE(load_icon_font(QString::fromStdString(bogus.string())));
    EXPECT_EQ(icon_font_family(), QString::fromLatin1(ICON_FONT_FAMILY));  // the earlier font stays
}

TEST_F(IconTest, GlyphIsDrawnInItsTint) {
    const QIcon icon = glyph_icon(GLYPH_SQUARE, COLOR_ERROR);  // a filled square
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(pixel(icon, 32, 16, 16), QColor(0xe7, 0x4c, 0x3c));
    EXPECT_EQ(pixel(icon, 32, 0, 0).alpha(), 0);  // the corners stay clear
}

TEST_F(IconTest, TheTintIsLookedUpWhenTheIconIsIssued) {
    const QIcon before = glyph_icon(GLYPH_SQUARE, COLOR_ICON_DIM);
    set(COLOR_ICON_DIM, "#0000ff");
    const QIcon after = glyph_icon(GLYPH_SQUARE, COLOR_ICON_DIM);
    // Both pixmaps are requested after the colour has changed, so the old grey below can only come
    // from a tint fixed when the icon was issued.
    EXPECT_EQ(pixel(after, 32, 16, 16), QColor(0, 0, 0xff));
    EXPECT_EQ(pixel(before, 32, 16, 16), QColor(0xa0, 0xa0, 0xa0));  // issued icons keep their tint
}

TEST_F(IconTest, TintCanBeNamedAsText) {
    EXPECT_EQ(pixel(glyph_icon(GLYPH_SQUARE, "COLOR_WARNING"), 32, 16, 16), QColor(0xe6, 0x7e, 0x22));
    EXPECT_TRUE(glyph_icon(GLYPH_SQUARE, "COLOR_NOT_THERE").isNull());
    EXPECT_TRUE(glyph_icon(GLYPH_SQUARE, "WF_ENV_ALPHA").isNull());  // themable, but no colour
}

TEST_F(IconTest, UnknownGlyphGivesANullIcon) {
    EXPECT_TRUE(glyph_icon("no-such-glyph", COLOR_ERROR).isNull());
    // The base glyph is known and only the badge is not; the result is still null and not a base
    // without its badge.
    EXPECT_TRUE(stacked_glyph_icon(ICON_SAVE, COLOR_UI_LIGHT, "nope", COLOR_CONTROL, 0.5, {0, 0}).isNull());
}

TEST_F(IconTest, ActiveModeUsesItsOwnTintAndDisabledModeIsGreyed) {
    // The third argument is the tint for the active mode. The icon issued without one further down
    // uses its normal tint there.
    const QIcon icon = glyph_icon(GLYPH_SQUARE, COLOR_BG_DEEP, COLOR_ERROR);
    EXPECT_EQ(pixel(icon, 32, 16, 16), QColor(0x12, 0x12, 0x12));
    EXPECT_EQ(pixel(icon, 32, 16, 16, QIcon::Active), QColor(0xe7, 0x4c, 0x3c));
    const QIcon single = glyph_icon(GLYPH_SQUARE, COLOR_ERROR);
    EXPECT_EQ(pixel(single, 32, 16, 16, QIcon::Active), QColor(0xe7, 0x4c, 0x3c));
    // Only a difference from the normal tint is required, as the exact grey is not fixed here.
    EXPECT_NE(pixel(single, 32, 16, 16, QIcon::Disabled), QColor(0xe7, 0x4c, 0x3c));
}

TEST_F(IconTest, StackedIconDrawsTheBadgeScaledAndShiftedOverTheBase) {
    // A square base and a circle badge at 0.55 of the size, centred 0.3 of it right and down.
    const QIcon icon = stacked_glyph_icon(GLYPH_SQUARE, COLOR_UI_LIGHT, GLYPH_CIRCLE, COLOR_CONTROL,
                                          BADGE_SCALE, BADGE_OFFSET);
    ASSERT_FALSE(icon.isNull());
    // With a side of 40 the badge's centre lies at 20 + 0.3 * 40 = 32 on both axes. It is 0.55 *
    // 40 = 22 wide, so it begins near 32 - 11 = 21 and leaves the icon's own centre at 20 to the
    // base.
    EXPECT_EQ(pixel(icon, 40, 32, 32), QColor(0x00, 0xff, 0x66));  // badge centre
    EXPECT_EQ(pixel(icon, 40, 10, 10), QColor(0xf0, 0xf0, 0xf0));  // base, away from the badge
    EXPECT_EQ(pixel(icon, 40, 20, 20), QColor(0xf0, 0xf0, 0xf0));  // the icon's own centre
}

TEST_F(IconTest, RendersAtTheDevicePixelRatio) {
    // The size is in logical pixels: 16 at a ratio of 2.0 gives 32 real ones, and the pixmap has
    // to carry the ratio to be shown at 16 again.
    const QPixmap pixmap = glyph_icon(GLYPH_PLAY, COLOR_UI_LIGHT).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
}

}  // namespace
}  // namespace pellisar
