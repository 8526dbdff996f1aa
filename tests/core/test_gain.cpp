/*
 * Covers gain and bias values that are either one number for all channels or a list with an entry
 * per channel. A table drives the three combining functions through one test body, and further
 * tests check expansion to a channel count and the near-identity predicates. Missing list entries
 * take the neutral value: 1 for a gain, 0 for a bias.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sample_store/gain.h"

using namespace pellisar;

namespace {

struct ComposeCase {
    const char* name;
    // Plain function pointers let one table mix the combining functions, as they share a
    // signature.
    GainT (*op)(const GainT&, const GainT&);
    GainT a;
    GainT b;
    GainT expected;
};

class GainCompose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(GainCompose, CombinesEntryByEntry) {
    const ComposeCase& c = GetParam();
    const GainT got = c.op(c.a, c.b);
    // The form is compared first because number() and list() apply to different forms; two numbers
    // must not turn into a list.
    ASSERT_EQ(got.is_list(), c.expected.is_list());
    if (!got.is_list()) {
        EXPECT_DOUBLE_EQ(got.number(), c.expected.number());
        return;
    }
    ASSERT_EQ(got.list().size(), c.expected.list().size());
    for (size_t i = 0; i < got.list().size(); ++i) EXPECT_DOUBLE_EQ(got.list()[i], c.expected.list()[i]) << i;
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, GainCompose,
    ::testing::Values(
        ComposeCase{"gain_number_by_list", compose_gain, 0.5, GainT{2.0, 3.0}, GainT{1.0, 1.5}},
        ComposeCase{"gain_short_list_padded_with_one", compose_gain, GainT{2.0}, GainT{1.0, 4.0}, GainT{2.0, 4.0}},
        ComposeCase{"gain_two_numbers_stay_a_number", compose_gain, 2.0, 3.0, 6.0},
        ComposeCase{"gain_list_by_number", compose_gain, GainT{1.0, -1.0, 0.5}, 2.0, GainT{2.0, -2.0, 1.0}},
        ComposeCase{"bias_number_plus_list", compose_bias, 0.25, GainT{0.5, 0.75}, GainT{0.75, 1.0}},
        ComposeCase{"bias_short_list_padded_with_zero", compose_bias, GainT{0.5, 0.25}, GainT{0.125}, GainT{0.625, 0.25}},
        ComposeCase{"bias_two_numbers", compose_bias, 0.25, -0.5, -0.25},
        ComposeCase{"scale_list_by_number", scale_bias, GainT{0.5, 1.0}, 0.5, GainT{0.25, 0.5}},
        // The bias pads with 0 and the gain with 1: a channel without a bias stays at 0.
        ComposeCase{"scale_short_bias_by_long_gain", scale_bias, GainT{0.5}, GainT{2.0, 3.0}, GainT{1.0, 0.0}},
        ComposeCase{"scale_long_bias_by_short_gain", scale_bias, GainT{0.5, 0.5}, GainT{2.0}, GainT{1.0, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GainFactors, ExpandListsToTheChannelCount) {
    const ChannelFactors padded = gain_factor(GainT{2.0}, 3);
    EXPECT_FALSE(padded.single);
    EXPECT_EQ(padded.values, (std::vector<float>{2.0f, 1.0f, 1.0f}));

    // Entries beyond the channel count are dropped, here the 3.0.
    const ChannelFactors cut = gain_factor(GainT{1.0, 2.0, 3.0}, 2);
    EXPECT_EQ(cut.values, (std::vector<float>{1.0f, 2.0f}));

    const ChannelFactors bias = bias_factor(GainT{0.5}, 2);
    EXPECT_EQ(bias.values, (std::vector<float>{0.5f, 0.0f}));

    // A plain number stays a single stored value whatever the channel count, and indexing returns
    // it for channel 3 although values has size 1.
    const ChannelFactors number = gain_factor(0.25, 4);
    EXPECT_TRUE(number.single);
    EXPECT_EQ(number.values.size(), 1u);
    EXPECT_EQ(number[3], 0.25f);
}

TEST(GainIdentity, ToleranceAroundUnityAndZero) {
    // A deviation of 5e-7 still counts as unity while 1e-5 does not; for lists, one entry outside
    // the tolerance is enough to fail.
    EXPECT_TRUE(gain_is_unity(1.0000005));
    EXPECT_FALSE(gain_is_unity(1.00001));
    EXPECT_TRUE(gain_is_unity(GainT{1.0, 0.9999995}));
    EXPECT_FALSE(gain_is_unity(GainT{1.0, 0.5}));
    // The comparison is signed: −1 keeps the level but flips the polarity, so it cannot be skipped
    // as an identity.
    EXPECT_FALSE(gain_is_unity(-1.0));

    EXPECT_TRUE(bias_is_zero(0.0));
    EXPECT_TRUE(bias_is_zero(GainT{0.0, -0.0000005}));
    EXPECT_FALSE(bias_is_zero(GainT{0.0, 0.000002}));
    EXPECT_FALSE(bias_is_zero(0.01));
}

}  // namespace
