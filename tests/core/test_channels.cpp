/*
 * Pins down how channel counts are converted and how channels are routed, using small blocks
 * written out as rows of samples. channels_rows_block turns a case's rows into a Block, the
 * function under test produces another, and rows_of turns that back so whole results compare with
 * plain equality. Routing without a mapping is expected to match conversion.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "helpers_dsp/channel_routing.h"

using namespace pellisar;

namespace {

using Rows = std::vector<std::vector<float>>;

// The first row sets the frame count, so no later row may be longer; no rows at all gives a block
// with zero channels and zero frames.
Block channels_rows_block(const Rows& rows) {
    Block b(static_cast<int64_t>(rows.size()), rows.empty() ? 0 : static_cast<int64_t>(rows[0].size()));
    for (size_t c = 0; c < rows.size(); ++c)
        for (size_t f = 0; f < rows[c].size(); ++f) b.at(static_cast<int64_t>(c), static_cast<int64_t>(f)) = rows[c][f];
    return b;
}

Rows rows_of(const Block& b) {
    Rows rows(static_cast<size_t>(b.channels()));
    for (int64_t c = 0; c < b.channels(); ++c) rows[static_cast<size_t>(c)].assign(b.row(c), b.row(c) + b.frames());
    return rows;
}

// These samples are binary fractions whose sums and means here are exact in float, which is why
// the tests can use == instead of a tolerance.
const std::vector<float> L = {0.5f, -0.25f, 1.0f};
const std::vector<float> R = {-0.5f, 0.75f, 0.0f};
const std::vector<float> C3 = {0.125f, 0.5f, -1.0f};
const std::vector<float> C4 = {1.0f, 1.0f, 1.0f};
const std::vector<float> SILENT = {0.0f, 0.0f, 0.0f};

}  // namespace

struct ConvertCase {
    const char* name;
    Rows source;
    int64_t target;
    Rows expected;
};

class ConvertChannels : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertChannels, LaysTheSourceOnTheTargetCount) {
    const ConvertCase& c = GetParam();
    EXPECT_EQ(rows_of(convert_channels(channels_rows_block(c.source), c.target)), c.expected);
}

// One target channel averages all sources: the first frame of four_to_mono is (0.5 - 0.5 + 0.125 +
// 1) / 4 = 0.28125. A smaller target above one keeps the leading channels, a larger one repeats
// the last, and a target below one counts as mono.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertChannels,
    ::testing::Values(ConvertCase{"same", {L, R}, 2, {L, R}},
                      ConvertCase{"mono_to_three", {L}, 3, {L, L, L}},
                      ConvertCase{"stereo_to_mono", {L, R}, 1, {{0.0f, 0.25f, 0.5f}}},
                      ConvertCase{"four_to_mono", {L, R, C3, C4}, 1, {{0.28125f, 0.5f, 0.25f}}},
                      ConvertCase{"four_to_stereo", {L, R, C3, C4}, 2, {L, R}},
                      ConvertCase{"stereo_to_four", {L, R}, 4, {L, R, R, R}},
                      ConvertCase{"target_zero_is_mono", {L, R}, 0, {{0.0f, 0.25f, 0.5f}}},
                      ConvertCase{"target_negative_is_mono", {L}, -3, {L}},
                      ConvertCase{"no_channels_gives_silence", {}, 2, {{}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertChannels, MeanOfThreeIsADivisionNotAReciprocal) {
    const Block b = channels_rows_block({{1.0f}, {1.0f}, {1.0f}});
    EXPECT_EQ(convert_channels(b, 1).at(0, 0), 1.0f);
}

TEST(ConvertChannels, IntoAViewOfAnotherBlock) {
    const Block src = channels_rows_block({L, R});
    Block out = Block::zeros(3, 5);
    // The view covers frames 1 to 3 of 5, so the zeros expected in the outer columns show that
    // nothing is written outside it.
    convert_channels_into(src, out.view().sub(1, 3));
    EXPECT_EQ(rows_of(out), (Rows{{0, L[0], L[1], L[2], 0}, {0, R[0], R[1], R[2], 0}, {0, R[0], R[1], R[2], 0}}));
    // The full view has 5 frames against the source's 3, and a frame mismatch must throw.
    EXPECT_THROW(convert_channels_into(src, out.view()), std::invalid_argument);
}

TEST(ConvertChannels, LongBlocksAcrossTilesAverageEveryFrame) {
    const int64_t n = 5000;
    Block b(2, n);
    for (int64_t f = 0; f < n; ++f) {
        b.at(0, f) = static_cast<float>(f);
        // Each frame averages to (f - f + 2) / 2 = 1, while pairing samples from different frames
        // would give another value.
        b.at(1, f) = static_cast<float>(-f + 2);
    }
    const Block mono = convert_channels(b, 1);
    for (int64_t f = 0; f < n; ++f) ASSERT_EQ(mono.at(0, f), 1.0f) << f;
}

struct RouteCase {
    const char* name;
    Rows source;
    int64_t dst_channels;
    // Entry i names the destination of source channel i; nullopt means there is no mapping, which
    // differs from an empty one.
    std::optional<std::vector<int>> mapping;
    Rows expected;
};

class RouteChannels : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteChannels, SendsEachSourceToItsDestination) {
    const RouteCase& c = GetParam();
    EXPECT_EQ(rows_of(route_channels(channels_rows_block(c.source), c.dst_channels, c.mapping)), c.expected);
}

// Sources sharing a destination are added without scaling: 0.5 - 0.5 + 0.125 = 0.125 in
// three_summed_unscaled. A source is dropped when its entry is negative, past the last destination
// or absent.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteChannels,
    ::testing::Values(RouteCase{"swap", {L, R}, 2, std::vector<int>{1, 0}, {R, L}},
                      RouteCase{"both_into_left", {L, R}, 2, std::vector<int>{0, 0}, {{0.0f, 0.5f, 1.0f}, SILENT}},
                      RouteCase{"drop_left", {L, R}, 2, std::vector<int>{-1, 1}, {SILENT, R}},
                      RouteCase{"out_of_range_drops", {L, R}, 2, std::vector<int>{0, 2}, {L, SILENT}},
                      RouteCase{"extra_entries_ignored", {L, R}, 2, std::vector<int>{1, 0, 0}, {R, L}},
                      RouteCase{"short_mapping_drops_the_rest", {L, R, C3}, 2, std::vector<int>{1}, {SILENT, L}},
                      RouteCase{"mono_into_third_of_four", {L}, 4, std::vector<int>{2}, {SILENT, SILENT, L, SILENT}},
                      RouteCase{"three_summed_unscaled", {L, R, C3}, 1, std::vector<int>{0, 0, 0},
                                {{0.125f, 1.0f, 0.0f}}},
                      RouteCase{"no_mapping_converts", {L, R}, 4, std::nullopt, {L, R, R, R}},
                      RouteCase{"no_mapping_to_mono", {L, R}, 1, std::nullopt, {{0.0f, 0.25f, 0.5f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike conversion, where a target of 0 means mono, an explicit mapping with no destination
// channels is an error.
TEST(RouteChannels, AMappingNeedsADestination) {
    const Block src = channels_rows_block({L, R});
    EXPECT_THROW(route_channels(src, 0, std::vector<int>{0, 1}), std::invalid_argument);
}
