// The fixed entries of the constants module and the icon table behind the ICON_ names.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app_constants/app_constants.h"
#include "icons/icon_glyphs.h"
#include "logger/log_constants.h"

namespace pellisar {
namespace {

TEST(ReleaseChannelText, NamesOnlyTheAlphaAndBetaChannels) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, ""}, {1, "Alpha"}, {2, "Beta"}, {3, ""}, {-1, ""}, {99, ""}};
    for (const auto& [channel, text] : cases) {
        EXPECT_EQ(release_channel_text(channel), text) << "channel " << channel;
    }
    EXPECT_STREQ(RELEASE_CHANNEL_TEXT, "Beta");
}

TEST(EqActiveBands, ThreeFiveOrEightByType) {
    const std::vector<std::pair<int, int>> cases = {
        {EQ_TYPE_3BAND, 3}, {EQ_TYPE_5BAND, 5}, {EQ_TYPE_8BAND, 8}, {EQ_TYPE_BRACKET, 8}, {-1, 8}, {42, 8}};
    for (const auto& [type, bands] : cases) EXPECT_EQ(eq_active_bands_for(type), bands) << "type " << type;
}

TEST(UserDirs, ListsTheFiveFoldersInCreationOrder) {
    const std::vector<std::string> expected = {"Projects", "Themes", "Fonts", "Presets", "Cache"};
    EXPECT_EQ(std::vector<std::string>(USER_DIRS.begin(), USER_DIRS.end()), expected);
}

// Every glyph the shell's own views name must resolve, or its button stays blank (the
// toolbar's glyphs are checked with the toolbar).
TEST(IconNames, EveryIconConstantHasAGlyph) {
    const std::vector<std::string_view> icons = {ICON_PIN,  ICON_DETACH, ICON_CLEAR,     ICON_COPY,
                                                 ICON_SAVE, ICON_NODE_CLOSE};
    for (std::string_view icon : icons) EXPECT_TRUE(glyph_code_point(icon).has_value()) << icon;
}

}  // namespace
}  // namespace pellisar
