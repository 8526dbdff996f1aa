/*
 * Markers in a wave document are turned into regions, and regions into file name stems for export,
 * and these tests pin both steps. Marker frames cut the file into adjoining ranges, each named by
 * the marker at its start. A stem is built from cleaned text, cut to 120 characters and to the
 * bytes a 255-byte file name leaves beside its extension, then stripped again at the cut. Naming a
 * whole list adds a number to repeated stems, which must still fit both caps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/regions.h"
#include "test_plan_fixtures.h"

namespace pellisar {
namespace {

using test::make_document;

// Cues reach the document unsorted and unclamped, as a file gives them.
WaveDocumentPtr document_with_cues(int64_t frames, std::vector<CuePoint> cues) {
    // The samples are silence because only the frame count and the cues matter to these tests.
    DocumentOptions options;
    options.cues = std::move(cues);
    return std::make_shared<WaveDocument>(segment_list_from_store(test::memory_store(Block::zeros(1, frames))), 1000,
                                          std::move(options));
}

// Checks the structure that a cut in the wrong place would break: each lead byte must be followed
// by its full number of continuation bytes.
bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xE2 & 0xF0 is 0xE0, so three bytes. A
        // continuation byte in the lead position matches no pattern and gives 0.
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The second test catches a sequence cut off by the end of the string, and keeps the loop
        // below inside it.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Counts the bytes that start a character, which is the number of code points when the text is
// valid UTF-8.
int64_t utf8_chars(const std::string& s) {
    int64_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string repeat(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// A marker on frame 0 leaves no empty region before it, and one on the last edge starts none, so
// "End" names nothing.
TEST(RegionsFromMarkers, MarkersDivideTheFileBetweenItsEdges) {
    const auto doc = make_document(Block::zeros(1, 1000), 1000, {}, {{0, "Intro"}, {400, ""}, {1000, "End"}});
    EXPECT_EQ(regions_from_markers(*doc), (std::vector<Region>{{0, 400, "Intro"}, {400, 1000, ""}}));
}

TEST(RegionsFromMarkers, WithoutMarkersTheWholeFileIsOneRegion) {
    const auto doc = make_document(Block::zeros(2, 1000));
    EXPECT_EQ(regions_from_markers(*doc), (std::vector<Region>{{0, 1000, ""}}));
}

// The cues are given out of order, so they must be sorted by frame, with equal frames kept in
// their given order for "second" to win. The stretch before the first marker becomes a region
// without a name.
TEST(RegionsFromMarkers, TheLaterOfTwoMarkersOnOneFrameNamesTheRegionAndOnesPastTheEndAreIgnored) {
    const auto doc = document_with_cues(1000, {{1, 600, "B"}, {2, 300, "first"}, {3, 300, "second"}, {4, 1500, "far"}});
    EXPECT_EQ(regions_from_markers(*doc), (std::vector<Region>{{0, 300, ""}, {300, 600, "second"}, {600, 1000, "B"}}));
}

// A marker on frame 0 of an empty file must not produce a region of length zero, and a null
// document is an accepted input.
TEST(RegionsFromMarkers, NoFramesOrNoDocumentGiveNoRegions) {
    const auto empty = make_document(Block(1, 0), 1000, {}, {{0, "A"}});
    EXPECT_TRUE(regions_from_markers(*empty).empty());
    EXPECT_TRUE(regions_from_markers(nullptr).empty());
}

TEST(SafeName, CleansTextForAFileName) {
    struct Case {
        std::optional<std::string_view> text;
        std::string expected;
    };
    // Unusable characters become spaces, runs of white space shrink to one, and spaces and dots
    // are then stripped from both ends. Some literals are split because a hex escape takes in any
    // hex digits that follow: "\x07and" would swallow the a. The view with the embedded null
    // states its length, since it would otherwise end there.
    const std::vector<Case> cases = {
        {"Kick", "Kick"},
        {"left:right", "left right"},
        {"a/b", "a b"},
        {"<>:\"/\\|?*", ""},
        {" \t spaced \n\n out\r", "spaced out"},
        {". . ..", ""},
        {"..hidden. ", "hidden"},
        {"wide\xC2\xA0\xE2\x80\x83gap", "wide gap"},  // no-break space, em space
        {std::nullopt, ""},
        {std::string_view("nul\0in", 6), "nul in"},
        {"bell\x07" "and\x1b" "[0m", "bell and [0m"},  // C0 controls
        {"del\x7Fgone", "del gone"},
        {"c1\xC2\x85\xC2\x9B" "codes", "c1 codes"},  // NEL and CSI, two-byte controls
        {"\x01" "edges\x02", "edges"},
    };
    for (const Case& c : cases) EXPECT_EQ(_safe_name(c.text), c.expected) << c.expected;
}

// The number is used only when no name is left after cleaning: "..." cleans to nothing, so region
// 2 gives "002". Three digits is a minimum width, so 1234 stays whole. Empty parts leave no stray
// spaces.
TEST(ExportRegionName, JoinsPrefixTimestampAndNameOrNumber) {
    EXPECT_EQ(export_region_name("Drums", "20240102-030405", 7, ""), "Drums 20240102-030405 007");
    EXPECT_EQ(export_region_name("", "", 7, "Snare"), "Snare");
    EXPECT_EQ(export_region_name("", "", 1234, ""), "1234");
    EXPECT_EQ(export_region_name(" Loops/ ", "", 2, "..."), "Loops 002");
}

TEST(ExportRegionName, ACutEndingOnASpaceOrDotsIsStrippedAgain) {
    // The cap falls right after the space between prefix and name.
    EXPECT_EQ(export_region_name(repeat("a", 119), "", 1, repeat("b", 10)), repeat("a", 119));
    // Inside a name: the cap falls on a space, or leaves a run of dots at the end.
    EXPECT_EQ(export_region_name("", "", 1, repeat("a", 119) + " " + repeat("b", 10)), repeat("a", 119));
    // 117 letters and three dots make exactly 120 characters. The dots are then stripped, so the
    // stem ends up shorter than the cap.
    EXPECT_EQ(export_region_name("", "", 1, repeat("a", 117) + "... end"), repeat("a", 117));
    EXPECT_EQ(export_region_name("", "", 1, repeat("a", 120) + "b"), repeat("a", 120));
}

TEST(ExportRegionName, CountsCharactersNotBytesAndKeepsRoomForTheExtensionOnDisk) {
    // 100 two-byte characters: within both caps.
    EXPECT_EQ(export_region_name("", "", 1, repeat("\xC3\xA9", 100)), repeat("\xC3\xA9", 100));
    // 120 four-byte characters are 480 bytes: cut on a character boundary so that the
    // stem and ".wav" fit a 255-byte file name.
    const std::string emoji = export_region_name("", "", 1, repeat("\xF0\x9F\x8E\xB9", 120));
    EXPECT_TRUE(valid_utf8(emoji));
    EXPECT_LE(emoji.size() + 4, 255u);
    // The extension takes 4 of 255 bytes and leaves 251. That holds 62 whole four-byte characters,
    // or 248 bytes.
    EXPECT_EQ(emoji.size(), 248u);
    // Three-byte characters after one ASCII letter: the cap falls inside a sequence.
    const std::string mixed = export_region_name("", "", 1, "x" + repeat("\xE2\x82\xAC", 100), ".aiff.wav");
    EXPECT_TRUE(valid_utf8(mixed));
    EXPECT_LE(mixed.size() + 9, 255u);
    // With 9 bytes for the extension and 1 for the letter, 245 remain, enough for 81 three-byte
    // characters and 82 characters in all.
    EXPECT_EQ(utf8_chars(mixed), 1 + (255 - 9 - 1) / 3);
}

// Names are compared without regard to case, as some file systems do, yet each keeps its own
// spelling. The unnamed fourth region takes "004" first, so the region really named "004" has to
// get the suffix.
TEST(ExportRegionNames, EqualNamesGetDistinctStems) {
    const std::vector<Region> regions = {{0, 10, "Kick"}, {10, 20, "Kick"}, {20, 30, "KICK"}, {30, 40, ""},
                                         {40, 50, "004"}};
    EXPECT_EQ(export_region_names("", "", regions),
              (std::vector<std::string>{"Kick", "Kick 2", "KICK 3", "004", "004 2"}));
}

TEST(ExportRegionNames, ASuffixStillFitsTheCaps) {
    const std::string long_name = repeat("n", 130);
    const std::vector<std::string> stems = export_region_names("", "", {{0, 1, long_name}, {1, 2, long_name}});
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0], repeat("n", 120));
    // Room for the suffix comes out of the name: 118 letters plus two characters make 120.
    EXPECT_EQ(stems[1], repeat("n", 118) + " 2");

    const std::string wide = repeat("\xF0\x9F\x8E\xB9", 120);
    const std::vector<std::string> wide_stems = export_region_names("", "", {{0, 1, wide}, {1, 2, wide}});
    EXPECT_NE(wide_stems[0], wide_stems[1]);
    // Here the byte cap decides: 62 emoji and the two-byte suffix take 250 of the 251 bytes
    // available.
    for (const std::string& s : wide_stems) {
        EXPECT_TRUE(valid_utf8(s));
        EXPECT_LE(s.size() + 4, 255u);
    }
    EXPECT_EQ(wide_stems[1].substr(wide_stems[1].size() - 2), " 2");
}

}  // namespace
}  // namespace pellisar
