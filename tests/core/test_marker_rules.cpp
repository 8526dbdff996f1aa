// Marker naming, the shift, keep and mirror rules, and channel confinement.

#include <gtest/gtest.h>

#include "nodes/channel_confine.h"
#include "nodes/marker_loop_rules.h"
#include "test_segment_support.h"

namespace {

using namespace pellisar;
using Markers = std::vector<Marker>;
using Loops = std::vector<LoopRange>;

// Names stay empty, so comparisons built on this helper are about frames and their order alone.
Markers at(std::initializer_list<int64_t> frames) {
    Markers out;
    for (int64_t f : frames) out.push_back({f, ""});
    return out;
}

TEST(MarkerRules, DeletingARangeMovesPointsAndDropsCollapsedLoops) {
    // Frames 100 to 200 go and nothing replaces them: points inside, and the one at 200, land on
    // 100, while 250 moves back by 100.
    EXPECT_EQ(shift_markers(at({100, 150, 200, 250}), 100, 200, 0), at({100, 100, 100, 150}));
    // The loop from 150 keeps its tail as 100 to 200. Both ends of 120 to 180 land on 100, which
    // leaves nothing to loop.
    EXPECT_EQ(shift_loops({{150, 300}, {120, 180}, {10, 50}}, 100, 200, 0), (Loops{{100, 200}, {10, 50}}));
}

TEST(MarkerRules, InsertingLeavesPointsAtTheInsertionFrame) {
    // An empty range at 100 with 50 new frames is a pure insertion: 100 stays and 101 becomes 151.
    EXPECT_EQ(shift_markers(at({100, 101, 50}), 100, 100, 50), at({100, 151, 50}));
    // The start stays at the insertion point while the end moves, so the loop grows to take in the
    // new frames. The reversed loop is dropped.
    EXPECT_EQ(shift_loops({{100, 300}, {300, 100}}, 100, 100, 50), (Loops{{100, 350}}));
}

TEST(MarkerRules, KeepingAWindowMakesPositionsRelativeAndDropsTheRest) {
    // The window is half-open: 199 is kept as 99, while 200 is already outside.
    EXPECT_EQ(keep_markers(Markers{{100, "a"}, {199, "b"}, {200, "c"}, {99, "d"}}, 100, 200),
              (Markers{{0, "a"}, {99, "b"}}));
    // Loops are clipped to the window, then made relative to it. The one starting at 199 would
    // keep a single frame and is dropped.
    EXPECT_EQ(keep_loops({{50, 150}, {150, 250}, {199, 300}, {200, 300}, {0, 1000}}, 100, 200),
              (Loops{{0, 50}, {50, 100}, {0, 100}}));
    EXPECT_TRUE(keep_loops({{0, 1000}}, 200, 100).empty());
}

TEST(MarkerRules, MirroringTreatsMarkersAsFramesAndLoopsAsRanges) {
    // A marker names a frame, so f becomes 100 + 200 - 1 - f: 150 gives 149. The marker at 200
    // lies outside the range and stays.
    EXPECT_EQ(mirror_markers(at({100, 199, 200, 150}), 100, 200), at({199, 100, 200, 149}));
    // Loop ends are boundaries, so there is no minus one: 120 to 150 becomes 300 - 150 to 300 -
    // 120. The loop crossing the range's edge is left alone, and the result comes back ordered by
    // start.
    EXPECT_EQ(mirror_loops({{120, 150}, {50, 150}, {100, 200}}, 100, 200), (Loops{{50, 150}, {100, 200}, {150, 180}}));
}

TEST(MarkerRules, GeneratedNamesAreThePrefixAndDigitsOnly) {
    struct Case {
        const char* name;
        bool generated;
    };
    // The 24-digit number exceeds 64 bits, so the test for a generated name cannot depend on
    // converting it to an integer.
    for (const Case& c : {Case{"Marker 1", true}, Case{"Marker 01", true}, Case{"Marker 123456789012345678901234", true},
                          Case{"Marker ", false}, Case{"Marker", false}, Case{"Marker A", false},
                          Case{"marker 1", false}, Case{"Marker 1a", false}, Case{"Marker -1", false},
                          Case{"Marker  1", false}, Case{"", false}})
        EXPECT_EQ(_is_auto_name(c.name), c.generated) << c.name;
}

TEST(MarkerRules, NextNameCountsOnFromTheHighestGeneratedNumber) {
    EXPECT_EQ(next_marker_name({}), "Marker 1");
    EXPECT_EQ(next_marker_name(Markers{{0, "Marker "}, {1, "Marker B"}, {2, "Marker 3"}, {3, "Kick"}}), "Marker 4");
    // Numbers count by value, so 009 is 9 and 10 is the highest.
    EXPECT_EQ(next_marker_name(Markers{{0, "Marker 009"}, {1, "Marker 10"}}), "Marker 11");
    // Twenty nines exceed the largest unsigned 64-bit value, so adding one must carry through the
    // digits without wrapping.
    EXPECT_EQ(next_marker_name(Markers{{0, "Marker 99999999999999999999"}}), "Marker 100000000000000000000");
}

TEST(MarkerRules, RenumberingSortsByFrameAndRenamesOnlyGeneratedNames) {
    // Kick keeps its name and uses up no number, so the first generated name after it is Marker 1.
    const Markers got = renumber_markers({{300, "Marker 5"}, {100, "Kick"}, {200, "Marker 2"}, {200, "Marker 9"}});
    EXPECT_EQ(got, (Markers{{100, "Kick"}, {200, "Marker 1"}, {200, "Marker 2"}, {300, "Marker 3"}}));
}

TEST(MarkerRules, CuesBecomeMarkersInFileOrder) {
    EXPECT_EQ(_cues_to_markers({{9, 50, "x"}, {2, 10, ""}}), (Markers{{50, "x"}, {10, ""}}));
}

// A marker's link to its cue point goes wherever the marker goes, through every rule,
// and is not part of its value.
TEST(MarkerRules, EveryRuleCarriesTheLinkToTheCuePoint) {
    // The cue ids run 9, 2 and the frames 150, 110, so a link that stayed in place while its
    // marker was sorted would show.
    const Markers from_file = _cues_to_markers({{9, 150, "Marker 7"}, {2, 110, "Kick"}});
    const auto links = [](const Markers& markers) {
        std::vector<std::optional<uint32_t>> out;
        for (const Marker& m : markers) out.push_back(m.source_cue);
        return out;
    };
    using Links = std::vector<std::optional<uint32_t>>;
    EXPECT_EQ(links(from_file), (Links{9u, 2u}));
    EXPECT_EQ(links(renumber_markers(from_file)), (Links{2u, 9u}));
    EXPECT_EQ(links(shift_markers(from_file, 0, 100, 0)), (Links{9u, 2u}));
    EXPECT_EQ(links(keep_markers(from_file, 120, 200)), (Links{9u}));
    EXPECT_EQ(links(mirror_markers(from_file, 100, 200)), (Links{9u, 2u}));
    EXPECT_EQ(from_file[0], (Marker{150, "Marker 7", std::nullopt}));
}

TEST(ChannelConfine, ChannelValuesPutTheIdentityOutsideTheMask) {
    using Mask = std::optional<std::vector<int>>;
    // Channel 0 is outside the mask and gets the gain that changes nothing, 1.0.
    EXPECT_EQ(channel_values(0.5, 2, Mask{{1}}), (GainT{1.0, 0.5}));
    EXPECT_EQ(channel_values(GainT{0.5, 0.25}, 2, Mask{{0}}), (GainT{0.5, 1.0}));
    // The last argument replaces the identity, here 0.0 for values that are added and not
    // multiplied.
    EXPECT_EQ(channel_values(GainT{-0.1, 0.2}, 2, Mask{{1}}, 0.0), (GainT{0.0, 0.2}));
    EXPECT_EQ(channel_values(GainT{0.5}, 3, Mask{{2}}), (GainT{1.0, 1.0, 1.0}));  // a short list pads with identity
    EXPECT_EQ(channel_values(GainT{0.5, 0.6, 0.7}, 2, Mask{{1}}), (GainT{1.0, 0.6}));
    // A mask that covers every channel, is absent or names no existing channel leaves the single
    // value as it was, not spread into a list.
    for (const Mask& unchanged : {Mask{{0, 1}}, Mask{}, Mask{{5, -1}}, Mask{std::vector<int>{}}})
        EXPECT_EQ(channel_values(0.5, 2, unchanged), GainT(0.5));
}

TEST(ChannelConfine, MergeChannelsTakesProcessedRowsOnlyOnTheListedChannels) {
    using segment_test::row;
    Block dry(3, 2), wet(3, 2);
    dry.fill(1.0f);
    wet.fill(2.0f);
    // Order and repeats in the list do not matter, and channel 9, which does not exist, is
    // ignored.
    const Block merged = merge_channels(dry, wet, std::vector<int>{2, 0, 0, 9});
    EXPECT_EQ(row(merged, 0), (std::vector<float>{2, 2}));
    EXPECT_EQ(row(merged, 1), (std::vector<float>{1, 1}));
    EXPECT_EQ(row(merged, 2), (std::vector<float>{2, 2}));
    for (const auto& channels : {std::optional<std::vector<int>>{}, std::optional<std::vector<int>>{{0, 1, 2}},
                                 std::optional<std::vector<int>>{{7}}})
        EXPECT_EQ(row(merge_channels(dry, wet, channels), 1), (std::vector<float>{2, 2}));
    // The dry block has 5 frames and the wet one 2, so rows cannot be mixed and the wet block is
    // returned whole, even for the unlisted channel 1.
    EXPECT_EQ(row(merge_channels(Block(3, 5), wet, std::vector<int>{0}), 1), (std::vector<float>{2, 2}));
}

}  // namespace
