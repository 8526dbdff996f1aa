// The New Audio File choices: the defaults every key starts from and the sample format
// a set of labels makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "process_ui/declarations/new_audio_format.h"

namespace {

using namespace pellisar;

ProcessValues values_of(const char* rate, const char* depth, const char* channels) {
    ProcessValues values = ProcessValues::object();
    values[NEW_AUDIO_KEY_RATE] = rate;
    values[NEW_AUDIO_KEY_DEPTH] = depth;
    values[NEW_AUDIO_KEY_CHANNELS] = channels;
    return values;
}

TEST(NewAudioFormat, TheDefaultsAreAmongTheChoicesAndMakeA48kStereo24BitFile) {
    const ProcessValues defaults = new_audio_defaults();
    EXPECT_EQ(defaults.size(), 3u);
    const auto among = [](const auto& choices, const ProcessValues& value) {
        return std::any_of(choices.begin(), choices.end(),
                           [&](std::string_view choice) { return value.get<std::string>() == choice; });
    };
    EXPECT_TRUE(among(NEW_AUDIO_RATE_CHOICES, defaults[NEW_AUDIO_KEY_RATE]));
    EXPECT_TRUE(among(NEW_AUDIO_DEPTH_CHOICES, defaults[NEW_AUDIO_KEY_DEPTH]));
    EXPECT_TRUE(among(NEW_AUDIO_CHANNEL_CHOICES, defaults[NEW_AUDIO_KEY_CHANNELS]));
    EXPECT_EQ(new_audio_format(defaults), (NewAudioFormat{48000, 2, 24, false}));
}

TEST(NewAudioFormat, LabelsBecomeRateChannelsDepthAndTheFloatFlag) {
    struct Case {
        const char* rate;
        const char* depth;
        const char* channels;
        NewAudioFormat want;
    };
    const Case cases[] = {
        {"44100", "32-bit float", "Mono", {44100, 1, 32, true}},
        {"48000", "16-bit", "Stereo", {48000, 2, 16, false}},
        {"22050", "8-bit", "Mono", {22050, 1, 8, false}},
        {"192000", "24-bit", "Stereo", {192000, 2, 24, false}},
        // A depth label without a depth (Convert's "Keep") or an unknown one is 24-bit.
        {"48000", "Keep", "Stereo", {48000, 2, 24, false}},
        // Anything but exactly "Mono" is two channels.
        {"48000", "24-bit", "mono", {48000, 2, 24, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(new_audio_format(values_of(c.rate, c.depth, c.channels)), c.want)
            << c.rate << " " << c.depth << " " << c.channels;
    }
}

// Only a coerced map reaches it from the card; anything else still gives a format a blank
// document can be made in, never a rate of 0.
TEST(NewAudioFormat, MissingOrUnreadableValuesFallBackToTheDefaults) {
    EXPECT_EQ(new_audio_format(ProcessValues::object()), (NewAudioFormat{48000, 2, 24, false}));
    EXPECT_EQ(new_audio_format(ProcessValues::array()), (NewAudioFormat{48000, 2, 24, false}));
    ProcessValues odd = values_of("fast", "16-bit", "Mono");
    EXPECT_EQ(new_audio_format(odd).sample_rate, 48000);
    odd[NEW_AUDIO_KEY_RATE] = 44100;  // a number where a label belongs
    EXPECT_EQ(new_audio_format(odd).sample_rate, 48000);
    EXPECT_EQ(new_audio_format(values_of("-1", "16-bit", "Mono")).sample_rate, 48000);
}

}  // namespace
